#pragma once

#include <memory>
#include <string>

// The one media-playback control of the main window. It plays one file at a
// time and raises no events: the player notices the end of a song only by
// polling GetPosition and GetLength from its timer.
//
// Times are milliseconds, volumes 0 to 100 per channel. Every operation runs
// on the GUI thread and returns at once.
class MediaPlaybackService {
public:
    virtual ~MediaPlaybackService() = default;

    // Closes whatever is open, then opens the file without playing it. The
    // path is the file name's bytes as the file system holds them. False, and
    // nothing open, when the file cannot be opened.
    virtual bool Open(const std::string& path) = 0;

    // Plays from startMs, or with -1 on from where the song stands (its start
    // right after Open). Clears the paused flag. False with nothing open.
    virtual bool Play(int startMs) = 0;

    // Milliseconds heard so far; -1 with nothing open. At the end of the file
    // it stays equal to GetLength until the next Open or Play.
    virtual int GetPosition() = 0;

    // Length of the open song; 0 with nothing open. A file without a length
    // header is measured on another thread after Open; until then (a few
    // hundred ms for hours of sound) this is a guess from the file's size,
    // always past the position, so the end of the song is never seen early.
    virtual int GetLength() = 0;

    // Pauses when the paused flag is clear, else resumes. The flag flips even
    // when the command fails. False with nothing open.
    virtual bool TogglePause() = 0;

    // Applies each channel whose value is 0 to 100; true only if both were.
    virtual bool SetVolume(int left, int right) = 0;

    // Both channels as last applied; false with both 0 when nothing is open.
    virtual bool GetVolume(int& left, int& right) = 0;

    // True while the paused flag is set: from a TogglePause that set it
    // until the next Play or TogglePause. The desktop's media controls
    // report it.
    virtual bool IsPaused() const = 0;

    // The path the open song was opened with; empty with nothing open. The
    // desktop's media controls name and read the song by it.
    virtual const std::string& OpenPath() const = 0;
};

// The engine of this system: libmpg123 decoding, played through the sound
// server (PulseAudio or PipeWire), or SDL2 audio where none answers.
std::unique_ptr<MediaPlaybackService> createMediaPlaybackService();
