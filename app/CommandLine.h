#pragma once

#include "platform/files/SongPaths.h"
#include "platform/desktop/dbus/CommandService.h"

#include <QByteArrayList>
#include <QString>
#include <vector>

class MediaControls;
class PlayerApp;

// What the program's command line asks for:
//   qingyou-player [--] [PATH...]        starts the player, or hands the
//                                        paths to the one running
//   qingyou-player --toggle-window       (or --next, --previous,
//                                        --play-pause) has the running
//                                        player do that
//   qingyou-player --help                the usage
// A PATH is a file, a folder or a file:// URI; after "--" every argument
// is a path, even one that starts with '-'.
struct CommandLine {
    enum class Action { Start, Help, Command, Usage };
    Action action = Action::Start;
    // Command: the option as given and the method of the running player.
    QString option;
    QString method;
    // Start: the paths as given, in order.
    QByteArrayList paths;
    // Usage: what is wrong with the command line, in one line.
    QString problem;

    bool operator==(const CommandLine&) const = default;
};

// The arguments without the program's name.
CommandLine ParseCommandLine(const QByteArrayList& arguments);

// Handles the command line before any window exists, so that it works
// without a display. Returns -1 when the player is to start (or to hand
// over to the one running) with the songs taken; else the exit code: 0
// after the usage, 2 for a command line it does not know (after the usage
// on stderr), 1 when paths were given and none could be taken. A command
// ends the program itself: 0 when the running player did it, 1 when no
// player runs or it failed.
int RunCommandLine(int argc, char** argv, std::vector<SongTarget>& songs);

// Each path resolved against workingFolder; a path that cannot be taken is
// left out, with one line on stderr naming it and why.
std::vector<SongTarget> TakeSongArguments(const QByteArrayList& paths, const QByteArray& workingFolder);

// Hands the songs to the player running in this session, which lists them
// and shows and raises its window; the launcher's activation token goes
// with them. Returns the exit code for this start (0 when the player took
// them, 1 when it failed, said on stderr), or -1 when no player runs.
int HandToRunningPlayer(const std::vector<SongTarget>& songs);

// Ends a run that only talked to the running player, at once.
[[noreturn]] void EndShortRun(int code);

// The running player's end of the commands: Alt+C's show-or-hide for
// --toggle-window, the media controls' next, previous and play-pause (the
// window's buttons) for the others, and for a later start's paths the
// songs listed and the window shown and raised.
CommandService::Handlers PlayerCommandHandlers(PlayerApp& app, MediaControls& mediaControls);
