#include "app/Signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The self-pipe: the handler may only make async-signal-safe calls, so it
// writes one byte, and the GUI thread's event loop sees the pipe readable.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already has a wake-up pending.
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

void ExitOnTerminationSignals(std::function<void()> exitProgram)
{
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Lives as long as the process: a signal can come at any time.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [exitProgram = std::move(exitProgram)] {
        char bytes[64];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {}
        exitProgram();
    });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Calls the signal interrupts (a settings write) go on where they were.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
