#pragma once

#include "platform/media/AudioOutput.h"
#include "platform/media/DeviceCloser.h"
#include "platform/media/SdlLibrary.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

// The output through SDL2's audio, where no sound server answers (and the
// disk driver for tests). One device plays every song at its rate. It is
// closed whenever nothing is heard, because an open SDL device keeps waking
// up to write silence even while paused. SDL cannot drop a buffer it has
// handed to the system, so a switch is heard one device buffer late.
class SdlOutput final : public AudioOutput, private SdlLibrary {
public:
    explicit SdlOutput(AudioFeed& feed);
    ~SdlOutput() override;

    bool start(long rate) override;
    void stop() override;
    bool keepsQueue() const override { return false; }
    size_t framesAhead() const override;
    void withFeedLocked(const std::function<void()>& change, bool flush) override;
    int64_t unheardFrames() override;
    bool allHeard() override;
    void setVolume(int left, int right) override;
    void poll() override;

private:
    bool openDevice();
    void closeDevice();
    static void SDLCALL callback(void* self, Uint8* stream, int bytes);

    using Clock = std::chrono::steady_clock;

    AudioFeed& m_feed;

    // GUI thread only.
    bool m_audioReady = false;
    std::string m_error;
    SDL_AudioDeviceID m_device = 0;
    long m_deviceRate = 0;
    int64_t m_bufferFrames = 0;
    long m_wantedRate = 0;  // the rate start asked for; 0 when stopped
    bool m_failing = false; // the last open failed and was reported
    Clock::time_point m_nextTry; // no new open is tried before this
    std::unique_ptr<DeviceCloser> m_closer;

    // Written by the callback, reset by the GUI thread while the device is
    // closed: silent frames written since the feed last gave any.
    std::atomic<int64_t> m_silentFrames {0};
    // Written by the GUI thread, read by the callback.
    std::atomic<int> m_gainLeft;
    std::atomic<int> m_gainRight;
};
