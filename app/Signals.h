#pragma once

#include <functional>

// Makes SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in a terminal, a closed
// terminal) run exitProgram on the GUI thread, in place of ending the
// process on the spot. Call once, after the window is built.
void ExitOnTerminationSignals(std::function<void()> exitProgram);
