#pragma once

#include "platform/media/OutputPolicy.h"
#include "platform/media/output/AudioOutput.h"
#include "platform/media/output/DeviceCloser.h"
#include "platform/media/output/SdlLibrary.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

// The output through SDL2's audio, where no sound server answers (and the
// disk driver for tests). One device plays every song at its rate. It is
// closed whenever nothing is heard, because an open SDL device keeps waking
// up to write silence even while paused; what it held unheard goes back to
// the feed, so a pause plays on from the frame heard. SDL cannot drop a
// buffer it has handed to the system, so a switch is heard one device
// buffer late. The closer thread watches the open device: it closes it once
// the song was heard to its end, notices a lost one and opens one again
// when the policy says.
class SdlOutput final : public AudioOutput, private SdlLibrary {
public:
    SdlOutput(AudioFeed& feed, HeardAccount& account);
    ~SdlOutput() override;

    bool start(long rate) override;
    void stop() override;
    size_t framesAhead() const override;
    size_t framesBeforeSound() const override { return framesAhead(); }
    void change(const std::function<void()>& change) override;
    void changeAndFlush(const std::function<void()>& change) override;
    void inspect(const std::function<void()>& look) override;
    int64_t nowUs() const override { return monotonicUs(); }
    void setVolume(int left, int right) override;

private:
    using Clock = std::chrono::steady_clock;

    bool openDevice();
    void closeDevice();
    void carry(const OutputPolicy::Next& next);
    void watch();
    void withDeviceLocked(const std::function<void()>& change, bool flush);
    static void SDLCALL callback(void* self, Uint8* stream, int bytes);

    AudioFeed& m_feed;

    // Guarded by m_mutex, which the GUI thread's calls and the closer
    // thread's watch take; the callback never takes it.
    std::mutex m_mutex;
    bool m_audioReady = false;
    std::string m_error;
    SDL_AudioDeviceID m_device = 0;
    long m_wantedRate = 0; // the rate start last asked for
    OutputPolicy m_policy{OutputPolicy::Kind::Device};
    OutputPolicy::Act m_armed = OutputPolicy::Act::Nothing; // the timer armed, due at m_due
    Clock::time_point m_due;
    bool m_quitting = false;

    // Written under m_mutex while no device is open, read by the callback
    // of the device opened at that rate.
    long m_deviceRate = 0;
    // Written by the callback under SDL's device lock, and by the other
    // threads under m_mutex and that lock, or while no device is open. The
    // device's callbacks are its clock: each one says that everything
    // handed out before it was heard.
    HeardAccount& m_account;
    // Set by the callback once the feed had no more and all it gave was
    // heard; taken by the closer thread's watch.
    std::atomic<bool> m_heardToEnd{false};

    // Written by the GUI thread, read by the callback.
    std::atomic<int> m_gainLeft;
    std::atomic<int> m_gainRight;

    // Last: its thread calls watch, which uses everything above.
    std::unique_ptr<DeviceCloser> m_closer;
};
