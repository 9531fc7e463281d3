#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// What the desktop's media controls (MprisService) drive and read. The
// application implements it on the player's own handlers, so a media key or
// a media panel does exactly what the window's buttons and menu do.
//
// Every call comes on the GUI thread, from a D-Bus request or from the
// service's poll, and must return at once: no waiting on audio, no dialog.
class MediaControlsTarget {
public:
    enum class Playback { Stopped, Playing, Paused };
    enum class Loop { None, Track, Playlist };

    // What the player shows and plays at one moment. The service compares
    // two snapshots to tell the desktop what changed, so every field must
    // come from the player's real state, never from a copy of its own.
    struct State {
        // Stopped: nothing open, or the open song stands at its end.
        Playback playback = Playback::Stopped;
        // The song that is open: the file (empty when nothing is open), its
        // title (the title its tags give, else the song label's text, as
        // the window shows it) and its length. These and the fields below
        // are only reported while a file is open.
        QString filePath;
        QString title;
        qint64 lengthMs = 0;
        // What the song's tags say, each empty (0) where they say nothing;
        // they may come a moment after the song opened. artUrl is the
        // file:// URL of its cover.
        QStringList artists;
        QString album;
        int trackNumber = 0;
        QString artUrl;
        // Where the open song stands; 0 with nothing open.
        qint64 positionMs = 0;
        // The volume bar's level, 0 to 100 (a stored level above 100 may
        // show up here as it stands).
        int volume = 0;
        Loop loop = Loop::None;
        // Whether next(), previous() and play() would start a song: with an
        // empty list none of them can, and play() needs a playing or paused
        // song or a selected one.
        bool canGoNext = false;
        bool canGoPrevious = false;
        bool canPlay = false;

        bool operator==(const State&) const = default;
    };

    virtual ~MediaControlsTarget() = default;

    // Not const: a read is when the target catches up with the song that
    // plays (the player's starts reading a newly opened song's tags then).
    virtual State state() = 0;

    // The next and the previous song, as the window's buttons.
    virtual void next() = 0;
    virtual void previous() = 0;
    // Pauses a playing song, resumes a paused one.
    virtual void playPause() = 0;
    // Nothing while a song plays; resumes a paused one; otherwise starts the
    // selected song.
    virtual void play() = 0;
    // Pauses a playing song; nothing otherwise.
    virtual void pause() = 0;
    // Pauses and goes back to the start of the song.
    virtual void stop() = 0;
    // Plays the open song from positionMs (0 to its length), as a seek with
    // the progress slider does.
    virtual void seekTo(qint64 positionMs) = 0;
    // Sets the volume bar to level (0 to 100) as if the user had moved it.
    virtual void setVolume(int level) = 0;
    // Chooses the play mode from the menu: Track single-song loop, Playlist
    // list loop, None sequential play.
    virtual void setLoop(Loop loop) = 0;
    // Shows the window when it is hidden and brings it to the front.
    virtual void raise() = 0;
    // Opens a file:// URI of an .mp3 file or a folder as the command line
    // opens a path. Empty when it was taken; else why not, one line.
    virtual QString openUri(const QString& uri) = 0;
    // Ends the player as its exit button does.
    virtual void quit() = 0;
};
