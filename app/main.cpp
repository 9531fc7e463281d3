#include "app/CommandLine.h"
#include "app/MediaControls.h"
#include "app/PlayerApp.h"
#include "app/Signals.h"
#include "platform/desktop/Display.h"
#include "platform/desktop/dbus/CommandService.h"
#include "platform/files/ProgramFolder.h"
#include "platform/toolkit/controls/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char** argv)
{
    // Commands for the running player, and the usage, need no display.
    if (const int code = RunCommandLine(argc, argv); code >= 0)
        return code;
    // Qt aborts when it cannot open a display; say so in one line instead.
    if (QString why; !DisplayReachable(&why)) {
        std::fprintf(stderr, "qingyou-player: %s\n", qUtf8Printable(why));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qingyou-player"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("cn.qingyou.Player"));
    // The program ends when its window is destroyed, not when the last
    // visible window closes: the window may be hidden to the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    QDir::setCurrent(GetProgramFolder());

    PlayerApp player(PlayerApp::systemOptions());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&player] { player.player().ReleaseGlobals(); });

    if (!player.build()) {
        QMessageBox::critical(nullptr, QStringLiteral("错误"), QStringLiteral("载入启动窗口失败"));
        return 1;
    }
    QObject::connect(player.window(), &QObject::destroyed, &app, &QCoreApplication::quit);
    player.start();
    ExitOnTerminationSignals([&player] { if (player.window()) player.player().ExitPlayer(); });
    // The desktop's media keys and panels, where there is a session bus.
    MediaControls mediaControls(player);
    // qingyou-player --next and the other commands, from a second start.
    const std::unique_ptr<CommandService> commands = StartCommandService(player, mediaControls);
    return app.exec();
}
