#include "platform/toolkit/Pictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

// Writes the program icon's images as the PNG files of an icon theme, with
// the same decoder the program uses for its window, so the desktop shows
// exactly the icon the window carries.
//
// Usage: qy-extract-icons ICO-FILE THEME-FOLDER ICON-NAME SIZE...
// Each size must be one of the icon's images; its PNG goes to
// THEME-FOLDER/<size>x<size>/apps/ICON-NAME.png.
int main(int argc, char** argv)
{
    // Pixmaps need a GUI application, not a screen. A build has no runtime
    // folder, and Qt's remark about it would only clutter the build's output.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!text.startsWith(QLatin1String("QStandardPaths:")))
            qt_message_output(type, context, text);
    });
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        err << "usage: " << args.value(0) << " ICO-FILE THEME-FOLDER ICON-NAME SIZE...\n";
        return 2;
    }
    QFile ico(args[1]);
    if (!ico.open(QIODevice::ReadOnly)) {
        err << args[1] << ": " << ico.errorString() << "\n";
        return 1;
    }
    const QIcon icon = IconFromIco(ico.readAll());
    const QList<QSize> available = icon.availableSizes();
    for (const QString& text : args.mid(4)) {
        const int size = text.toInt();
        if (!available.contains(QSize(size, size))) {
            err << args[1] << " has no " << size << "x" << size << " image\n";
            return 1;
        }
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        if (image.size() != QSize(size, size)) {
            err << args[1] << ": the " << size << "x" << size << " image came out " << image.width() << "x"
                << image.height() << "\n";
            return 1;
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(args[2]).arg(size);
        const QString file = folder + QLatin1Char('/') + args[3] + QStringLiteral(".png");
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            err << "cannot write " << file << "\n";
            return 1;
        }
    }
    return 0;
}
