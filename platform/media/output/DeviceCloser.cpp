/*
 * Callers queue paused devices and set flags under one mutex; a single worker thread takes the
 * queue in batches and runs the slow closes and the watch call with the mutex released.
 */
#include "platform/media/output/DeviceCloser.h"

// m_thread is declared last, so run starts with the other members already built.
DeviceCloser::DeviceCloser(std::function<void()> watch) : m_watch(std::move(watch)), m_thread(&DeviceCloser::run, this)
{
}

DeviceCloser::~DeviceCloser()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DeviceCloser::close(SDL_AudioDeviceID device)
{
    // Pausing takes the device lock, which the callback holds while it runs:
    // once this returns the callback has finished for good.
    SDL_PauseAudioDevice(device, 1);
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(device);
    }
    m_wake.notify_one();
}

void DeviceCloser::setWatching(bool on)
{
    std::lock_guard lock(m_mutex);
    if (m_watching == on)
        return;
    m_watching = on;
    m_wake.notify_one();
}

void DeviceCloser::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const auto ready = [this] { return m_quit || !m_pending.empty(); };
        if (m_watching)
            m_wake.wait_for(lock, kWatchEvery, ready);
        else
            m_wake.wait(lock, [&] { return ready() || m_watching; });
        std::vector<SDL_AudioDeviceID> devices;
        devices.swap(m_pending);
        const bool quit = m_quit;
        // Read after the wait, so switching off during the 250 ms skips the call.
        const bool watching = m_watching;
        lock.unlock();
        for (SDL_AudioDeviceID device : devices)
            SDL_CloseAudioDevice(device);
        // Tested after the closes, so devices queued before quitting are still closed.
        if (quit)
            return;
        if (watching)
            m_watch();
        lock.lock();
    }
}
