#include "platform/media/output/DeviceCloser.h"

DeviceCloser::DeviceCloser()
    : m_thread(&DeviceCloser::run, this)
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

void DeviceCloser::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || !m_pending.empty(); });
        if (m_pending.empty())
            return;
        std::vector<SDL_AudioDeviceID> devices;
        devices.swap(m_pending);
        lock.unlock();
        for (SDL_AudioDeviceID device : devices)
            SDL_CloseAudioDevice(device);
        lock.lock();
    }
}
