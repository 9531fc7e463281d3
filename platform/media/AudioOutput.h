#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

// What an output plays: decoded 16-bit stereo frames, pulled on the
// output's own thread while the output's feed lock is held. Implementations
// only copy samples there: no allocation, no I/O, no waiting, no logging.
class AudioFeed {
public:
    virtual ~AudioFeed() = default;

    // Copies up to frames frames into out and returns how many it gave.
    // more is false when nothing will follow until the engine changes what
    // it plays (the song was handed out to its end, or nothing plays); the
    // output then stops asking until it is kicked by withFeedLocked.
    virtual size_t feed(int16_t* out, size_t frames, bool& more) = 0;

    // The output went away with unheard frames handed out that nobody
    // heard. Called under the feed lock; the output asks for frames again,
    // from wherever the feed then stands, once it is back.
    virtual void outputLost(int64_t unheard) = 0;
};

// One long-lived output stream. Everything but the feed runs on the GUI
// thread and returns at once; the stream is reopened only when the rate
// changes or the output was lost.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Plays the feed at this rate. False while there is no output (one line
    // on stderr says so); the output keeps trying and plays once it can.
    virtual bool start(long rate) = 0;

    // Nothing more is heard. keepsQueue tells whether what was handed out
    // and not yet heard is kept for the next start (a corked stream) or
    // dropped (a closed device).
    virtual void stop() = 0;
    virtual bool keepsQueue() const = 0;

    // How many decoded frames a song keeps ready for this output, a power
    // of two: enough for the largest request the output makes at once, with
    // time to spare while the decoder refills.
    virtual size_t framesAhead() const = 0;

    // Runs change with the feed locked out, so the feed sees either the old
    // state or the new one. With flush, what the output holds from before
    // is dropped, so the next sound heard is the new state's.
    virtual void withFeedLocked(const std::function<void()>& change, bool flush) = 0;

    // Frames handed out by the feed and not yet heard; -1 while the output
    // cannot tell (right after a flush, before it has heard from the sound
    // server).
    virtual int64_t unheardFrames() = 0;

    // True when everything handed out has been heard and the feed has had
    // nothing more to give since.
    virtual bool allHeard() = 0;

    // Volumes 0 to 100 per channel, applied to what is heard from now on.
    virtual void setVolume(int left, int right) = 0;

    // GUI thread, from the engine's regular calls: lets an output that has
    // no thread of its own notice a lost device and try to open one again.
    virtual void poll() = 0;
};

// The output of this system: the PulseAudio (or PipeWire) server where one
// answers, else SDL2's audio; SDL2 also when SDL_AUDIODRIVER names its disk
// or dummy driver, which tests use to read what would be heard.
std::unique_ptr<AudioOutput> createAudioOutput(AudioFeed& feed);
