#pragma once

#include "platform/media/output/AudioOutput.h"
#include "platform/media/MediaPlaybackService.h"
#include "platform/media/SongStream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The media-playback service on libmpg123 and one long-lived output
// stream. A new song, a seek and the end of a song switch what the stream
// plays inside the engine, and the output drops what it held of the old
// place, so one place sounds at a time. The output stops a song heard to
// its end by itself, so no rule here waits on a call the player happens to
// make. Everything here runs on the GUI thread except feed and outputLost,
// which the output calls with the feed locked out of the other thread.
class MediaEngine final : public MediaPlaybackService, private AudioFeed {
public:
    using OutputMaker = std::function<std::unique_ptr<AudioOutput>(AudioFeed&, HeardAccount&)>;

    // The output is made at the first Open, by makeOutput where given (the
    // tests' scripted output), else by createAudioOutput.
    explicit MediaEngine(OutputMaker makeOutput = {});
    ~MediaEngine() override;

    bool Open(const std::string& path) override;
    bool Play(int startMs) override;
    int GetPosition() override;
    int GetLength() override;
    bool TogglePause() override;
    bool SetVolume(int left, int right) override;
    bool GetVolume(int& left, int& right) override;
    bool IsPaused() const override { return m_paused; }
    const std::string& OpenPath() const override { return m_path; }

private:
    size_t feed(int16_t* out, size_t frames, long rate, bool& more) override;
    void outputLost(int64_t unheard) override;

    AudioOutput& output();
    void replaceSong(std::unique_ptr<SongStream> song);
    void startSound();
    bool heardToEnd();
    int64_t heardFrame();
    int toMs(int64_t frames) const;

    // GUI thread only.
    OutputMaker m_makeOutput;
    std::unique_ptr<AudioOutput> m_output; // made at the first Open
    bool m_paused = false;                 // flipped by TogglePause, cleared by Play
    int m_left = 100;                      // volume last applied, kept across songs
    int m_right = 100;
    std::string m_path; // what the open song was opened with

    // Written by the output under its feed lock; read by the GUI thread
    // under the same lock (AudioOutput::inspect).
    HeardAccount m_account;
    // Replaced and read by the feed only under the output's feed lock.
    std::unique_ptr<SongStream> m_song;
    bool m_feeding = false; // the feed hands out the song's frames
};
