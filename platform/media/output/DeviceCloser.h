#pragma once

#include "platform/media/output/SdlLibrary.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Closes SDL audio devices off the GUI thread, and watches the open one.
// SDL_CloseAudioDevice waits for the device's thread, which first sleeps two
// buffers' time to let the sound drain: some 190 ms that the player's
// operations must not wait. A device handed over has been paused, so its
// callback never runs again. While watching is on, the thread also calls
// watch every quarter of a second, so the output notices a lost device, a
// song heard to its end or a retry that is due without a call from the
// engine; while it is off the thread sleeps until it has a device to close.
class DeviceCloser : private SdlLibrary {
public:
    explicit DeviceCloser(std::function<void()> watch);
    // Closes whatever is still waiting before returning; watch is not
    // called again once this begins.
    ~DeviceCloser();

    DeviceCloser(const DeviceCloser&) = delete;
    DeviceCloser& operator=(const DeviceCloser&) = delete;

    // Pauses the device at once and closes it soon. Never called with the
    // device's own lock held.
    void close(SDL_AudioDeviceID device);
    void setWatching(bool on);

    static constexpr std::chrono::milliseconds kWatchEvery{250};

private:
    void run();

    std::function<void()> m_watch;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<SDL_AudioDeviceID> m_pending; // guarded by m_mutex
    bool m_watching = false;                  // guarded by m_mutex
    bool m_quit = false;                      // guarded by m_mutex
    std::thread m_thread;
};
