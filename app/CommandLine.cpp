/*
 * Turns one command-line option into a request to the player already running, and sets up the end
 * that answers such requests. RunCommandLine looks the option up in a table and passes its method
 * name to SendPlayerCommand. It returns -1 when the player is to start and an exit code after the
 * usage text, while a sent command ends the process from inside. In the running player,
 * StartCommandService binds the same four actions to the window toggle and the media controls.
 */
#include "app/CommandLine.h"

#include "app/MediaControls.h"
#include "app/PlayerApp.h"
#include "platform/desktop/dbus/CommandService.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "player/Player.h"

#include <QCoreApplication>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Option {
    const char* name;
    const char* method;
};

// A new row also needs a handler in StartCommandService and a line in Usage.
constexpr Option Options[] = {
    {"--toggle-window", "ToggleWindow"},
    {"--next", "Next"},
    {"--previous", "Previous"},
    {"--play-pause", "PlayPause"},
};

const char Usage[] = "Usage: qingyou-player [--toggle-window | --next | --previous | --play-pause]\n"
                     "Without an option the player starts. With one it tells the running player\n"
                     "to do this, and ends:\n"
                     "  --toggle-window  show or hide the window (as Alt+C)\n"
                     "  --next           play the next song (as Alt+X)\n"
                     "  --previous       play the previous song (as Alt+Z)\n"
                     "  --play-pause     pause the song, or go on playing it\n"
                     "  --help           show this text\n";

} // namespace

int RunCommandLine(int argc, char** argv)
{
    if (argc < 2)
        return -1;
    const char* arg = argv[1];
    if (argc == 2 && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    const Option* option = nullptr;
    for (const Option& candidate : Options)
        if (std::strcmp(arg, candidate.name) == 0)
            option = &candidate;
    // A second argument is refused even after a known option: "--next --previous" has argc 3 and
    // names "--previous" as the bad one, while "--foo" leaves option null and is named itself.
    if (!option || argc > 2) {
        const char* bad = option ? argv[2] : arg;
        std::fprintf(stderr, "qingyou-player: %s '%s'\n", option ? "one option at a time, not" : "unknown option",
                     bad);
        std::fputs(Usage, stderr);
        return 2;
    }

    // The session bus needs an application object; no display is opened.
    QCoreApplication app(argc, argv);
    QString error;
    const CommandOutcome outcome = SendPlayerCommand(QString::fromLatin1(option->method), &error);
    // Both failures below share this code; Done alone changes it.
    int code = 1;
    switch (outcome) {
    case CommandOutcome::Done:
        code = 0;
        break;
    case CommandOutcome::NoPlayer:
        std::fprintf(stderr, "qingyou-player: no player is running to take %s\n", option->name);
        break;
    case CommandOutcome::Failed:
        std::fprintf(stderr, "qingyou-player: the player did not carry out %s: %s\n", option->name,
                     qUtf8Printable(error));
        break;
    }
    // Ended here, without the usual shutdown: Qt's D-Bus thread may still be
    // handling a message from the bus when the program's statics are
    // destroyed, and then prints warnings about invalid types. Nothing of
    // this short run needs to be cleaned up.
    std::fflush(nullptr);
    // _Exit runs no destructors and need not flush stdio, hence the flush before it. Control does
    // not come back to the caller.
    std::_Exit(code);
}

std::unique_ptr<CommandService> StartCommandService(PlayerApp& app, MediaControls& mediaControls)
{
    // The QPointer turns null when the window is destroyed, and the toggle then does nothing. The
    // player and mediaControls are captured unguarded, so both must outlive the service.
    QPointer<MainWindow> window = app.window();
    Player* player = &app.player();
    CommandService::Handlers handlers;
    handlers.toggleWindow = [window, player] {
        if (window)
            player->ToggleMainWindow();
    };
    handlers.next = [&mediaControls] { mediaControls.next(); };
    handlers.previous = [&mediaControls] { mediaControls.previous(); };
    handlers.playPause = [&mediaControls] { mediaControls.playPause(); };
    auto service = std::make_unique<CommandService>(std::move(handlers));
    if (!service->start())
        return nullptr;
    return service;
}
