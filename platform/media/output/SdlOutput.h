#pragma once

#include "platform/media/output/AudioOutput.h"
#include "platform/media/output/DeviceCloser.h"
#include "platform/media/output/SdlLibrary.h"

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
    SdlOutput(AudioFeed& feed, HeardAccount& account);
    ~SdlOutput() override;

    bool start(long rate) override;
    void stop() override;
    bool keepsQueue() const override { return false; }
    size_t framesAhead() const override;
    size_t framesBeforeSound() const override { return framesAhead(); }
    void withFeedLocked(const std::function<void()>& change, bool flush) override;
    void inspect(const std::function<void()>& look) override;
    int64_t nowUs() const override { return monotonicUs(); }
    void setVolume(int left, int right) override;
    void poll() override;

private:
    bool openDevice();
    void closeDevice();
    static void SDLCALL callback(void* self, Uint8* stream, int bytes);

    using Clock = std::chrono::steady_clock;

    AudioFeed& m_feed;
    // Written by the callback under SDL's device lock, and by the GUI thread
    // under that lock or while no device is open. The device's callbacks are
    // its clock: each one says that everything handed out before it was
    // heard.
    HeardAccount& m_account;

    // GUI thread only.
    bool m_audioReady = false;
    std::string m_error;
    SDL_AudioDeviceID m_device = 0;
    long m_deviceRate = 0;
    long m_wantedRate = 0;  // the rate start asked for; 0 when stopped
    bool m_failing = false; // the last open failed and was reported
    Clock::time_point m_nextTry; // no new open is tried before this
    std::unique_ptr<DeviceCloser> m_closer;

    // Written by the GUI thread, read by the callback.
    std::atomic<int> m_gainLeft;
    std::atomic<int> m_gainRight;
};
