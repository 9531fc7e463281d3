#include "platform/media/MediaEngine.h"

#include "platform/media/VolumeCurve.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>

namespace {

// Frames per device buffer: about 190 ms, a power of two as SDL wants. The
// sound server wakes once per buffer too, so small buffers cost it dearly
// (with 90 ms it spent nearly three times what it spends for mpg123). Pause
// and seek still take effect at once, as both put the song on a fresh
// device; only a volume change waits for the buffers already handed out.
Uint16 bufferFrames(long rate)
{
    Uint16 frames = 256;
    while (frames < 8192 && frames < rate * 180 / 1000)
        frames *= 2;
    return frames;
}

} // namespace

MediaEngine::MediaEngine()
    : m_gainLeft(gainQ15ForVolume(100))
    , m_gainRight(gainQ15ForVolume(100))
{
    // The player handles its own signals; SDL's handlers would swallow
    // SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "青柚MP3播放器");
    m_audioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!m_audioReady)
        m_audioError = SDL_GetError();
    m_closer = std::make_unique<DeviceCloser>();
}

MediaEngine::~MediaEngine()
{
    closeSong();
    m_closer.reset();
    if (m_audioReady)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool MediaEngine::Open(const std::string& path)
{
    closeSong();
    m_song = SongStream::open(path);
    if (!m_song)
        return false;
    if (!openDevice()) {
        std::fprintf(stderr, "qingyou-player: no audio output: %s\n", m_audioError.c_str());
        m_song.reset();
        return false;
    }
    return true;
}

bool MediaEngine::Play(int startMs)
{
    m_paused = false;
    if (!m_song || startMs < -1 || startMs > GetLength())
        return false;
    if (startMs >= 0) {
        // A sounding device would play on what it holds from the old place.
        if (m_running)
            closeDevice();
        m_song->seek(int64_t(startMs) * m_song->rate() / 1000);
    }
    m_running = true;
    return startSound();
}

int MediaEngine::GetPosition()
{
    if (!m_song)
        return -1;
    closeDeviceIfDrained();
    return toMs(heardFrame());
}

int MediaEngine::GetLength()
{
    if (!m_song)
        return 0;
    closeDeviceIfDrained();
    return toMs(m_song->lengthFrames());
}

bool MediaEngine::TogglePause()
{
    m_paused = !m_paused;
    if (!m_song)
        return false;
    if (!m_paused) {
        m_running = true;
        return startSound();
    }
    // What the device still holds is dropped with it; after the pause it
    // plays again from the frame last heard.
    const bool rewind = m_running && !drained();
    const int64_t heard = rewind ? heardFrame() : 0;
    closeDevice();
    if (rewind)
        m_song->seek(heard);
    m_running = false;
    return true;
}

bool MediaEngine::SetVolume(int left, int right)
{
    if (!m_song)
        return false;
    const bool leftApplies = left >= 0 && left <= 100;
    const bool rightApplies = right >= 0 && right <= 100;
    if (leftApplies) {
        m_left = left;
        m_gainLeft.store(gainQ15ForVolume(left), std::memory_order_relaxed);
    }
    if (rightApplies) {
        m_right = right;
        m_gainRight.store(gainQ15ForVolume(right), std::memory_order_relaxed);
    }
    return leftApplies && rightApplies;
}

bool MediaEngine::GetVolume(int& left, int& right)
{
    left = m_song ? m_left : 0;
    right = m_song ? m_right : 0;
    return m_song != nullptr;
}

void MediaEngine::closeSong()
{
    closeDevice();
    m_song.reset();
    m_running = false;
}

bool MediaEngine::openDevice()
{
    if (!m_audioReady)
        return false;
    SDL_AudioSpec want {};
    want.freq = static_cast<int>(m_song->rate());
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = bufferFrames(m_song->rate());
    want.callback = &MediaEngine::audioCallback;
    want.userdata = this;
    SDL_AudioSpec have {};
    // No format changes allowed: SDL converts to what the hardware takes.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        m_audioError = SDL_GetError();
        return false;
    }
    m_latencyFrames = have.samples;
    return true;
}

void MediaEngine::closeDevice()
{
    if (m_device != 0)
        m_closer->close(m_device);
    m_device = 0;
}

bool MediaEngine::startSound()
{
    if (drained())
        return true;
    if (m_device == 0 && !openDevice())
        return false;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void MediaEngine::closeDeviceIfDrained()
{
    if (m_device != 0 && m_running && drained())
        closeDevice();
}

bool MediaEngine::drained() const
{
    return drained(m_song->progress());
}

// Drained: the last frame was handed out and a device buffer of silence
// after it, so the last frame has been heard.
bool MediaEngine::drained(const SongStream::Progress& p) const
{
    return p.drained && p.pastEnd >= m_latencyFrames;
}

// The callback hands out a buffer before it is heard: the frame heard now
// is about one device buffer behind the cursor.
int64_t MediaEngine::heardFrame() const
{
    const int64_t length = m_song->lengthFrames();
    const SongStream::Progress p = m_song->progress();
    if (drained(p))
        return length;
    if (!m_running)
        return std::min(p.cursor, length);
    // Never before the frame this run started from: the device's first
    // buffer is still to be heard.
    return std::clamp(p.cursor + p.pastEnd - m_latencyFrames, std::min(p.start, length), length);
}

int MediaEngine::toMs(int64_t frames) const
{
    return static_cast<int>(frames * 1000 / m_song->rate());
}

void SDLCALL MediaEngine::audioCallback(void* self, Uint8* stream, int bytes)
{
    auto* engine = static_cast<MediaEngine*>(self);
    engine->m_song->fill(reinterpret_cast<int16_t*>(stream), bytes / 4,
                         engine->m_gainLeft.load(std::memory_order_relaxed),
                         engine->m_gainRight.load(std::memory_order_relaxed));
}

std::unique_ptr<MediaPlaybackService> createMediaPlaybackService()
{
    return std::make_unique<MediaEngine>();
}
