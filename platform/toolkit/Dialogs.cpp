#include "platform/toolkit/Dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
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
        // Wide enough for the window manager to show the caption in full
        // beside its buttons, even for a text of three short lines.
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
            grid->addItem(new QSpacerItem(220, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                          grid->columnCount());
        box.exec();
    }
};

} // namespace

std::unique_ptr<Dialogs> createDialogs()
{
    return std::make_unique<QtDialogs>();
}
