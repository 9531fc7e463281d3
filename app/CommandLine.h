#pragma once

#include <memory>

class CommandService;
class MediaControls;
class PlayerApp;

// The program's command line, handled before any window exists, so that it
// works without a display:
//   qingyou-player                   starts the player
//   qingyou-player --toggle-window   (or --next, --previous, --play-pause)
//                                    has the running player do that, exit 0;
//                                    1 when no player runs or it failed
//   qingyou-player --help            the usage, exit 0
// Anything else prints the usage and gives exit code 2.
//
// Returns -1 when the player is to start (no argument), else the exit code
// for the usage; a command ends the program itself, with its exit code.
int RunCommandLine(int argc, char** argv);

// The running player's end of those commands: Alt+C's show-or-hide for
// --toggle-window, and the media controls' next, previous and play-pause
// (the window's buttons) for the others. Null without a session bus or
// when another player takes the commands.
std::unique_ptr<CommandService> StartCommandService(PlayerApp& app, MediaControls& mediaControls);
