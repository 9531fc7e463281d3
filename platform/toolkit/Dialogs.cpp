#include "platform/toolkit/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace {

class QtDialogs final : public Dialogs {
public:
    QString BrowseForFolder(QWidget* parent, const QString& title) override
    {
        // Qt's own dialog: it always has a path field the user can type in.
        const QString path = QFileDialog::getExistingDirectory(
            parent, title, QString(), QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        if (path.isEmpty())
            return {};
        QString clean = QDir::cleanPath(QDir(path).absolutePath());
        return clean;
    }

    void ShowMessageBox(QWidget* parent, const QString& text, int /*flags*/, const QString& caption) override
    {
        // Flags 0 is the only style the player asks for: one OK button, no icon.
        QMessageBox box(QMessageBox::NoIcon, caption.isEmpty() ? QStringLiteral("信息：") : caption, text,
                        QMessageBox::Ok, parent);
        box.exec();
    }
};

} // namespace

std::unique_ptr<Dialogs> createDialogs()
{
    return std::make_unique<QtDialogs>();
}
