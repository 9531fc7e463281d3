#pragma once

#include "platform/media/output/SdlLibrary.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// Closes SDL audio devices off the GUI thread. SDL_CloseAudioDevice waits
// for the device's thread, which first sleeps two buffers' time to let the
// sound drain: some 190 ms that the player's operations must not wait.
// A device handed over has been paused, so its callback never runs again.
class DeviceCloser : private SdlLibrary {
public:
    DeviceCloser();
    // Closes whatever is still waiting before returning.
    ~DeviceCloser();

    DeviceCloser(const DeviceCloser&) = delete;
    DeviceCloser& operator=(const DeviceCloser&) = delete;

    // GUI thread: pauses the device at once and closes it soon.
    void close(SDL_AudioDeviceID device);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<SDL_AudioDeviceID> m_pending; // guarded by m_mutex
    bool m_quit = false;                      // guarded by m_mutex
    std::thread m_thread;
};
