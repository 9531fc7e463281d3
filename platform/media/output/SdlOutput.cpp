#include "platform/media/output/SdlOutput.h"

#include "platform/media/VolumeCurve.h"

#include <algorithm>
#include <cstdio>

namespace {

// Frames per device buffer: about 190 ms, a power of two as SDL wants. The
// sound server wakes once per buffer too, so small buffers cost it dearly.
Uint16 bufferFrames(long rate)
{
    Uint16 frames = 256;
    while (frames < 8192 && frames < rate * 180 / 1000)
        frames *= 2;
    return frames;
}

inline int16_t scaled(int16_t sample, int gainQ15)
{
    return static_cast<int16_t>((sample * gainQ15 + (1 << 14)) >> 15);
}

} // namespace

SdlOutput::SdlOutput(AudioFeed& feed, HeardAccount& account)
    : m_feed(feed)
    , m_account(account)
    , m_gainLeft(gainQ15ForVolume(100))
    , m_gainRight(gainQ15ForVolume(100))
    , m_closer(std::make_unique<DeviceCloser>([this] { watch(); }))
{
    if (!Load(m_error))
        return;
    // The player handles its own signals; SDL's handlers would swallow
    // SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "青柚MP3播放器");
    m_audioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!m_audioReady)
        m_error = SDL_GetError();
}

SdlOutput::~SdlOutput()
{
    {
        std::lock_guard lock(m_mutex);
        m_quitting = true;
        closeDevice();
    }
    m_closer.reset();
    if (m_audioReady)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// About six seconds at 44.1 kHz. SDL's test driver writing to a file
// without delay drains a song at some 200 times real time, so a ring of a
// few device buffers would run dry; the decoder wakes once every three
// seconds of playback to refill half of it.
size_t SdlOutput::framesAhead() const
{
    return size_t(1) << 18;
}

bool SdlOutput::start(long rate)
{
    std::lock_guard lock(m_mutex);
    m_wantedRate = rate;
    carry(m_policy.started(true));
    if (m_device != 0 && OutputPolicy::needsNewStream(m_deviceRate, rate))
        closeDevice();
    if (m_device == 0 && !openDevice())
        return false;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SdlOutput::stop()
{
    std::lock_guard lock(m_mutex);
    carry(m_policy.stopped());
}

void SdlOutput::change(const std::function<void()>& change)
{
    withDeviceLocked(change, false);
}

void SdlOutput::changeAndFlush(const std::function<void()>& change)
{
    withDeviceLocked(change, true);
}

void SdlOutput::withDeviceLocked(const std::function<void()>& change, bool flush)
{
    std::lock_guard lock(m_mutex);
    if (m_device == 0) {
        change();
        return;
    }
    SDL_LockAudioDevice(m_device);
    change();
    // What the device already took of the old state is still heard, but
    // it is no part of the new run.
    if (flush)
        m_account.beginRun(m_deviceRate, false, nowUs());
    m_heardToEnd = false;
    SDL_UnlockAudioDevice(m_device);
}

void SdlOutput::inspect(const std::function<void()>& look)
{
    std::lock_guard lock(m_mutex);
    if (m_device == 0) {
        look();
        return;
    }
    SDL_LockAudioDevice(m_device);
    look();
    SDL_UnlockAudioDevice(m_device);
}

void SdlOutput::setVolume(int left, int right)
{
    m_gainLeft.store(gainQ15ForVolume(left), std::memory_order_relaxed);
    m_gainRight.store(gainQ15ForVolume(right), std::memory_order_relaxed);
}

bool SdlOutput::openDevice()
{
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(m_wantedRate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = bufferFrames(m_wantedRate);
    want.callback = &SdlOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    m_deviceRate = m_wantedRate;
    m_account.beginRun(m_deviceRate, false, nowUs());
    m_heardToEnd = false;
    // No format changes allowed: SDL converts to what the hardware takes.
    if (m_audioReady)
        m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        if (m_audioReady)
            m_error = SDL_GetError();
        carry(m_policy.refused());
        return false;
    }
    carry(m_policy.ready());
    m_closer->setWatching(true);
    return true;
}

// What the device held unheard goes back to the feed, so that the next
// device plays it first.
void SdlOutput::closeDevice()
{
    if (m_device == 0)
        return;
    SDL_LockAudioDevice(m_device);
    m_feed.outputLost(m_account.lost(nowUs()));
    SDL_UnlockAudioDevice(m_device);
    // The closer pauses the device first, so its callback runs no more.
    m_closer->close(m_device);
    m_device = 0;
}

// Carries out what the policy answered: closes or opens the device, tells
// the line, and arms the one timer the closer thread's watch looks at.
void SdlOutput::carry(const OutputPolicy::Next& next)
{
    if (next.notice == OutputPolicy::Notice::NoDevice)
        std::fprintf(stderr, "qingyou-player: no audio output (%s); waiting for one\n", m_error.c_str());
    switch (next.now) {
    case OutputPolicy::Act::Stop:
    case OutputPolicy::Act::Close: closeDevice(); break;
    case OutputPolicy::Act::Reconnect:
    case OutputPolicy::Act::Retry:
        if (m_device == 0 && openDevice())
            SDL_PauseAudioDevice(m_device, 0);
        break;
    default: break;
    }
    if (next.later != OutputPolicy::Act::Nothing) {
        m_armed = next.later;
        m_due = Clock::now() + std::chrono::milliseconds(next.afterMs);
    }
    m_closer->setWatching(m_device != 0 || m_armed != OutputPolicy::Act::Nothing);
}

// The closer thread, a few times a second while a device is open or a
// timer is armed.
void SdlOutput::watch()
{
    std::lock_guard lock(m_mutex);
    if (m_quitting)
        return;
    if (m_device != 0 && SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED) {
        // SDL stops a device it can no longer write to.
        carry(m_policy.lost(false));
        return;
    }
    if (m_device != 0 && m_heardToEnd.exchange(false)) {
        carry(m_policy.heardToEnd());
        return;
    }
    if (m_armed != OutputPolicy::Act::Nothing && Clock::now() >= m_due) {
        const OutputPolicy::Act armed = m_armed;
        m_armed = OutputPolicy::Act::Nothing;
        carry(m_policy.timerCame(armed));
        return;
    }
    m_closer->setWatching(m_device != 0 || m_armed != OutputPolicy::Act::Nothing);
}

void SDLCALL SdlOutput::callback(void* self, Uint8* stream, int bytes)
{
    auto* output = static_cast<SdlOutput*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    const size_t frames = static_cast<size_t>(bytes) / 4;
    bool more = true;
    const int64_t now = monotonicUs();
    StreamTiming timing;
    timing.takenAtUs = now;
    timing.playing = true;
    output->m_account.timing(timing, now);
    const size_t given = output->m_feed.feed(out, frames, output->m_deviceRate, more);
    output->m_account.wrote(static_cast<int64_t>(given), now);
    if (!more && given == 0 && output->m_account.playedOut(now))
        output->m_heardToEnd.store(true, std::memory_order_relaxed);
    const int gainLeft = output->m_gainLeft.load(std::memory_order_relaxed);
    const int gainRight = output->m_gainRight.load(std::memory_order_relaxed);
    for (size_t i = 0; i < given; ++i) {
        out[2 * i] = scaled(out[2 * i], gainLeft);
        out[2 * i + 1] = scaled(out[2 * i + 1], gainRight);
    }
    std::fill(out + 2 * given, out + 2 * frames, int16_t(0));
}
