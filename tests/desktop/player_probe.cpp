// The player's real window with the system's real services (hotkeys, tray,
// dialogs, sound), in a process that says what the window shows, so the
// desktop tests can see what a key or a click changed. Unlike the program it
// reads its settings file from the path given on the command line.
//
//   player_probe SETTINGS-FILE [--media-controls]
//
// With --media-controls it also offers the desktop's media controls on the
// session bus, as the program does.
//
// Prints "ids <Alt+C> <Alt+X> <Alt+Z>" once the window is created, then
// "state sel=<selection> song=<song label> visible=<0|1> winstate=<state>"
// at the start and whenever one of them changes.
#include "app/MediaControls.h"
#include "app/PlayerApp.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "platform/toolkit/controls/TransparentLabel.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qingyou-player"));
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        say(QStringLiteral("usage: player_probe SETTINGS-FILE [--media-controls]"));
        return 2;
    }
    const QString settings = QString::fromLocal8Bit(argv[1]);

    PlayerApp::Options options = PlayerApp::systemOptions();
    options.settingsFile = [settings] { return settings; };
    PlayerApp player(std::move(options));
    if (!player.build()) {
        say(QStringLiteral("build-failed %1").arg(player.error()));
        return 1;
    }
    QObject::connect(player.window(), &QObject::destroyed, &app, &QCoreApplication::quit);
    player.start();
    std::unique_ptr<MediaControls> mediaControls;
    if (argc > 2 && std::strcmp(argv[2], "--media-controls") == 0)
        mediaControls = std::make_unique<MediaControls>(player);
    const Player& p = player.player();
    say(QStringLiteral("ids %1 %2 %3").arg(p.HotkeyIdMinimise).arg(p.HotkeyIdNext).arg(p.HotkeyIdPrevious));

    auto* list = player.built().control<ListBox>(QStringLiteral("列表框1"));
    auto* song = player.built().control<TransparentLabel>(QStringLiteral("透明标签_歌曲名称"));
    QString last;
    // Polled rather than hooked: the probe must not add a handler of its own
    // to the events it watches.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        MainWindow* window = player.window();
        if (!window)
            return;
        const QString now = QStringLiteral("state sel=%1 song=%2 visible=%3 winstate=%4")
                                .arg(list->selection())
                                .arg(song->caption())
                                .arg(window->isVisible() ? 1 : 0)
                                .arg(int(window->state()));
        if (now != last)
            say(now);
        last = now;
    });
    poll.start(10);
    return app.exec();
}
