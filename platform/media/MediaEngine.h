#pragma once

#include "platform/media/DeviceCloser.h"
#include "platform/media/MediaPlaybackService.h"
#include "platform/media/SongStream.h"

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// The media-playback service on libmpg123 and SDL2 audio. Each song gets its
// own output device, opened by Open and closed whenever nothing is heard
// (paused, or past the end), because a paused SDL device keeps waking up to
// write silence. Everything here runs on the GUI thread except the audio
// callback, which only copies decoded frames out of the song's stream.
class MediaEngine final : public MediaPlaybackService {
public:
    MediaEngine();
    ~MediaEngine() override;

    bool Open(const std::string& path) override;
    bool Play(int startMs) override;
    int GetPosition() override;
    int GetLength() override;
    bool TogglePause() override;
    bool SetVolume(int left, int right) override;
    bool GetVolume(int& left, int& right) override;
    bool IsPaused() const override { return m_paused; }

private:
    void closeSong();
    bool openDevice();
    void closeDevice();
    bool startSound();
    void closeDeviceIfDrained();
    bool drained() const;
    bool drained(const SongStream::Progress& p) const;
    int64_t heardFrame() const;
    int toMs(int64_t frames) const;
    static void SDLCALL audioCallback(void* self, Uint8* stream, int bytes);

    // GUI thread only.
    bool m_audioReady = false;
    std::string m_audioError;
    SDL_AudioDeviceID m_device = 0;
    int64_t m_latencyFrames = 0;
    bool m_running = false;   // the song should be sounding now
    bool m_paused = false;    // the documented paused flag
    int m_left = 100;         // volume last applied, kept across songs
    int m_right = 100;

    // Set and reset by the GUI thread only while no device is open or every
    // open one is paused for good, so the callback always sees the song it
    // was opened for.
    std::unique_ptr<SongStream> m_song;

    // GUI thread only; gone before the audio subsystem is shut down.
    std::unique_ptr<DeviceCloser> m_closer;

    // Written by the GUI thread, read by the audio callback.
    std::atomic<int> m_gainLeft;
    std::atomic<int> m_gainRight;
};
