#include "app/CommandLine.h"
#include "app/MediaControls.h"
#include "app/PlayerApp.h"
#include "app/Signals.h"
#include "platform/desktop/Display.h"
#include "platform/desktop/dbus/CommandService.h"
#include "platform/files/ProgramFolder.h"
#include "platform/toolkit/FontConfiguration.h"
#include "platform/toolkit/VisualStyle.h"
#include "platform/toolkit/controls/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>
#include <future>
#include <memory>
#include <malloc.h>

int main(int argc, char** argv)
{
    // Two heaps. The thread that reads the font configuration at start (the
    // first thread beside the GUI's) takes the second for itself: it and the
    // GUI thread building the application both allocate all the time then,
    // and on one heap each waited for the other's lock, which put the window
    // off by over a millisecond. The threads started later (the bus's, the
    // display's event reader, the decoder, the sound server's loop) allocate
    // little and seldom and share these two, as an arena of its own for each
    // would keep pages that a shared one shares.
    mallopt(M_ARENA_MAX, 2);
    // Commands for the running player, the usage and the paths' checks
    // need no display.
    std::vector<SongTarget> songs;
    if (const int code = RunCommandLine(argc, argv, songs); code >= 0)
        return code;
    // Qt aborts when it cannot open a display; a player running in this
    // session may take the paths all the same, else say so in one line.
    if (QString why; !DisplayReachable(&why)) {
        QCoreApplication bus(argc, argv);
        const int code = HandToRunningPlayer(songs);
        if (code < 0)
            std::fprintf(stderr, "qingyou-player: %s\n", qUtf8Printable(why));
        EndShortRun(code < 0 ? 1 : code);
    }

    LoadFontConfigurationAhead();
    // On X11 the window's pixels go to the server over the connection, not
    // through shared memory: with shared memory Qt waits for a round trip to
    // the server before it paints again where the server may still read,
    // which wakes the player and its display thread once more at every
    // tick of the clock. The price is memory: the image then lives twice,
    // in the process's heap and in a pixmap of the server's, about 0.65 MiB
    // more in all for this window than one segment both share. Left alone
    // where the user set it.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    // The menu bar is drawn in the window, never handed to a desktop's
    // global menu, so Qt need not ask the session bus for one at start.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qingyou-player"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
    QGuiApplication::setDesktopFileName(QStringLiteral("cn.qingyou.Player"));
    // The program ends when its window is destroyed, not when the last
    // visible window closes: the window may be hidden to the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    // One player per session: a later start hands its paths to the first.
    // Without a session bus each start runs alone, as nothing could reach it.
    // The name is asked for on a thread of its own while the window is
    // built, and the window starts (lists the folder, takes the hotkeys,
    // shows) only once the answer is in, so a second start never shows a
    // window of its own.
    std::unique_ptr<CommandService> commands = std::make_unique<CommandService>();
    std::future<CommandService::Claim> firstClaim =
        std::async(std::launch::async, [service = commands.get()] { return service->claim(); });
    QDir::setCurrent(GetProgramFolder());
    InstallLazyIconStyle();

    PlayerApp player(PlayerApp::systemOptions());
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&player] { player.player().ReleaseGlobals(); });

    const bool built = player.build();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const CommandService::Claim claim = attempt == 0 ? firstClaim.get() : commands->claim();
        if (claim == CommandService::Claim::NoBus)
            commands.reset();
        if (claim != CommandService::Claim::HeldByAnother)
            break;
        // The player may end between the claim and the hand-over; then
        // this start tries the claim once more.
        if (const int code = HandToRunningPlayer(songs); code >= 0)
            EndShortRun(code);
    }
    if (!built) {
        QMessageBox::critical(nullptr, QStringLiteral("错误"), QStringLiteral("载入启动窗口失败"));
        return 1;
    }
    QObject::connect(player.window(), &QObject::destroyed, &app, &QCoreApplication::quit);
    player.start();
    ExitOnTerminationSignals([&player] {
        if (player.window())
            player.player().ExitPlayer();
    });
    player.player().OpenSongTargets(songs);
    // The desktop's media keys and panels, where there is a session bus, and
    // qingyou-player --next and the other commands, and the paths of a later
    // start: offered once the window has been drawn, as they take bus round
    // trips the first picture need not wait for. A command sent before is
    // refused as sent to no such object, and its sender tries again; the
    // media controls report the state they find.
    std::unique_ptr<MediaControls> mediaControls;
    QObject::connect(player.window(), &MainWindow::firstFrameDrawn, &app, [&player, &mediaControls, &commands] {
        mediaControls = std::make_unique<MediaControls>(player);
        if (commands)
            commands->serve(PlayerCommandHandlers(player, *mediaControls));
    });
    return app.exec();
}
