/*
 * Turns the program's arguments into either a finished run or a list of songs to open, and holds
 * both ends of the talk between a later start and the player already running. RunCommandLine
 * parses first, then prints the usage, sends a command and ends the process, or resolves the paths
 * into targets and returns -1 so the caller goes on. HandToRunningPlayer offers those targets over
 * the session bus, and PlayerCommandHandlers supplies the callbacks with which the running player
 * acts on them. Paths pass through TakeSongArguments at both ends.
 */
#include "app/CommandLine.h"

#include "app/MediaControls.h"
#include "app/PlayerApp.h"
#include "platform/desktop/dbus/CommandService.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "player/Player.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Pairs an option's spelling with the method name sent over the bus for it. The name goes out as
// written, so it must match what the running player's service answers to.
struct Option {
    const char* name;
    const char* method;
};

// ParseCommandLine searches this table, so a new row is parsed without further change; the usage
// text and the handlers are kept apart from it and need their own entry.
constexpr Option Options[] = {
    {"--toggle-window", "ToggleWindow"},
    {"--next", "Next"},
    {"--previous", "Previous"},
    {"--play-pause", "PlayPause"},
};

const char Usage[] = "Usage: qingyou-player [PATH...]\n"
                     "       qingyou-player [--toggle-window | --next | --previous | --play-pause]\n"
                     "With PATHs (.mp3 files, folders or file:// URIs) the player lists each folder\n"
                     "named and the folder of each file named, and plays the first file named. A\n"
                     "player already running takes them and comes to the front; a new start with\n"
                     "no PATH just brings it to the front. Put -- before a PATH that starts with '-'.\n"
                     "With an option it tells the running player to do this, and ends:\n"
                     "  --toggle-window  show or hide the window (as Alt+C)\n"
                     "  --next           play the next song (as Alt+X)\n"
                     "  --previous       play the previous song (as Alt+Z)\n"
                     "  --play-pause     pause the song, or go on playing it\n"
                     "  --help           show this text\n";

// Starts from a fresh CommandLine, so paths or an option gathered before the mistake are dropped
// and cannot be acted on.
CommandLine usage(QString problem)
{
    CommandLine line;
    line.action = CommandLine::Action::Usage;
    line.problem = std::move(problem);
    return line;
}

int runCommand(const CommandLine& line, int argc, char** argv)
{
    // The session bus needs an application object; no display is opened.
    QCoreApplication app(argc, argv);
    QString error;
    const CommandOutcome outcome = SendPlayerCommand(line.method, &error);
    switch (outcome) {
    case CommandOutcome::Done: return 0;
    case CommandOutcome::NoPlayer:
        std::fprintf(stderr, "qingyou-player: no player is running to take %s\n", qUtf8Printable(line.option));
        break;
    case CommandOutcome::Failed:
        std::fprintf(stderr, "qingyou-player: the player did not carry out %s: %s\n", qUtf8Printable(line.option),
                     qUtf8Printable(error));
        break;
    }
    return 1;
}

QByteArray workingFolder()
{
    // The shell's working folder as it named it (PWD), where that is this
    // folder; getcwd gives the path with its links resolved.
    const QByteArray pwd = qgetenv("PWD");
    struct stat here, named;
    // PWD is just an environment variable and may be stale, unset or relative. stat follows links,
    // so equal device and inode numbers prove that both names lead to the same folder, even where
    // PWD goes through a link.
    if (pwd.startsWith('/') && ::stat(".", &here) == 0 && ::stat(pwd.constData(), &named) == 0 &&
        here.st_dev == named.st_dev && here.st_ino == named.st_ino)
        return pwd;
    return QFile::encodeName(QDir::currentPath());
}

} // namespace

CommandLine ParseCommandLine(const QByteArrayList& arguments)
{
    CommandLine line;
    bool optionsEnded = false;
    for (const QByteArray& argument : arguments) {
        // The size test makes a lone "-" and an empty argument count as paths. Once "--" was seen,
        // a second "--" is a path as well.
        if (optionsEnded || argument.size() < 2 || !argument.startsWith('-')) {
            line.paths.append(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::Help;
            continue;
        }
        const Option* option = nullptr;
        for (const Option& candidate : Options)
            if (argument == candidate.name)
                option = &candidate;
        if (!option)
            return usage(QStringLiteral("unknown option '%1'").arg(ShownArgument(argument)));
        // Repeating the same option is refused too: with "--next --next" the second one finds the
        // action already set to Command.
        if (line.action == CommandLine::Action::Command)
            return usage(QStringLiteral("one option at a time, not '%1'").arg(ShownArgument(argument)));
        line.action = CommandLine::Action::Command;
        line.option = QString::fromLatin1(option->name);
        line.method = QString::fromLatin1(option->method);
    }
    // Counts the arguments rather than the paths, so "--help song.mp3" and "--help --help" are
    // both refused.
    if (line.action == CommandLine::Action::Help && (arguments.size() > 1))
        return usage(QStringLiteral("--help comes alone"));
    // Checked after the loop because a path may stand on either side of the option: "--next a.mp3"
    // and "a.mp3 --next" give the same message.
    if (line.action == CommandLine::Action::Command && !line.paths.isEmpty())
        return usage(QStringLiteral("%1 takes no path, not '%2'").arg(line.option, ShownArgument(line.paths.first())));
    return line;
}

int RunCommandLine(int argc, char** argv, std::vector<SongTarget>& songs)
{
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const CommandLine line = ParseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help: std::fputs(Usage, stdout); return 0;
    case CommandLine::Action::Usage:
        std::fprintf(stderr, "qingyou-player: %s\n", qUtf8Printable(line.problem));
        std::fputs(Usage, stderr);
        return 2;
    // EndShortRun does not return, so control cannot fall into the next case.
    case CommandLine::Action::Command: EndShortRun(runCommand(line, argc, argv));
    case CommandLine::Action::Start: break;
    }
    // Relative paths must be resolved here, while the working folder is still the caller's: main
    // later changes it to the program's folder.
    songs = TakeSongArguments(line.paths, workingFolder());
    // One good path is enough to go on: of three paths with one bad, two songs are taken and -1 is
    // returned; with all three bad the run ends with 1. No path at all is no failure.
    if (!line.paths.isEmpty() && songs.empty())
        return 1;
    return -1;
}

std::vector<SongTarget> TakeSongArguments(const QByteArrayList& paths, const QByteArray& workingFolder)
{
    std::vector<SongTarget> songs;
    songs.reserve(size_t(paths.size()));
    FolderVerdicts verdicts;
    for (const QByteArray& path : paths) {
        const SongArgument argument = ResolveSongArgument(path, workingFolder, &verdicts);
        if (argument.taken())
            songs.push_back(argument.target);
        else
            std::fprintf(stderr, "qingyou-player: cannot open '%s': %s\n", qUtf8Printable(ShownArgument(path)),
                         qUtf8Printable(argument.problem));
    }
    return songs;
}

void EndShortRun(int code)
{
    // Without the usual shutdown: Qt's D-Bus thread may still be handling a
    // message from the bus when the program's statics are destroyed, and
    // then prints warnings about invalid types. Nothing of such a run needs
    // to be cleaned up.
    std::fflush(nullptr);
    // _Exit runs no static destructors or atexit handlers and need not write out stdio buffers,
    // hence the flush before it.
    std::_Exit(code);
}

int HandToRunningPlayer(const std::vector<SongTarget>& songs)
{
    // An empty list is sent all the same, as it asks the running player to come to the front. The
    // paths and the token go in the order in which the open handler takes them.
    QByteArrayList paths;
    for (const SongTarget& song : songs)
        paths.append(song.path());
    QString error;
    const CommandOutcome outcome =
        SendPlayerCommand(QStringLiteral("Open"), &error, QDBusConnection::sessionBus(),
                          {QVariant::fromValue(paths), qEnvironmentVariable("XDG_ACTIVATION_TOKEN")});
    switch (outcome) {
    case CommandOutcome::Done: return 0;
    case CommandOutcome::NoPlayer: return -1;
    case CommandOutcome::Failed: break;
    }
    std::fprintf(stderr, "qingyou-player: the running player did not take %s: %s\n",
                 songs.empty() ? "the request to come to the front" : "the paths", qUtf8Printable(error));
    return 1;
}

CommandService::Handlers PlayerCommandHandlers(PlayerApp& app, MediaControls& mediaControls)
{
    // The QPointer copies in the handlers turn null when the window is destroyed. The Player
    // pointer and the MediaControls reference have no such guard, so both objects must outlive the
    // handlers.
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
    handlers.open = [window, player, &mediaControls](const QByteArrayList& paths, const QString& token) {
        if (!window)
            return;
        // Qt's Wayland platform hands the launcher's token to the compositor
        // with the next activation, so the window may come forward.
        if (!token.isEmpty())
            qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
        // Comes after the token is set, since raising asks for the activation, and before the
        // paths are resolved, so the window comes forward even when none of them can be taken.
        mediaControls.raise();
        // The paths come absolute; checked again, as anyone on the bus may
        // send them.
        player->OpenSongTargets(TakeSongArguments(paths, QByteArrayLiteral("/")));
    };
    return handlers;
}
