#pragma once

#include "platform/media/HeardAccount.h"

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

    // Copies up to frames frames, for a stream at rate, into out and
    // returns how many it gave: none while what plays is at another rate.
    // more is false when nothing will follow until the engine changes what
    // it plays (the song was handed out to its end, or nothing plays); the
    // output then stops asking until a change comes (change or
    // changeAndFlush).
    virtual size_t feed(int16_t* out, size_t frames, long rate, bool& more) = 0;

    // The output's stream went away, or was closed, with the last unheard
    // frames handed out never heard. Called on the output's thread or the
    // GUI thread with the feed locked out of the other (the output's lock);
    // the output asks for frames again, from wherever the feed then stands,
    // once it is back.
    virtual void outputLost(int64_t unheard) = 0;
};

// One long-lived output stream: a driver that makes, corks, flushes and
// writes it, reports what happened to the engine's HeardAccount and to its
// OutputPolicy, and carries out what the policy answers on its own thread:
// it stops a stream heard to its end, closes one stopped for a while and
// tries again after a loss, with no call from the engine. Everything but
// the feed runs on the GUI thread and returns at once; the stream is
// reopened only when the rate changes or the output was lost.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Plays the feed at this rate; a stream at another rate is replaced
    // before anything more is written. False while there is no output (one
    // line on stderr says so); the output keeps trying and plays once it can.
    virtual bool start(long rate) = 0;

    // Nothing more is heard. What was handed out and not yet heard plays
    // first at the next start: a corked stream keeps it, a closed device
    // gives it back to the feed.
    virtual void stop() = 0;

    // How many decoded frames a song keeps ready for this output, a power
    // of two: enough for the largest request the output makes at once, with
    // time to spare while the decoder refills.
    virtual size_t framesAhead() const = 0;

    // How many of those a new or moved song decodes before it sounds: enough
    // that the output's first requests do not run the ring dry while the
    // decoder goes on.
    virtual size_t framesBeforeSound() const = 0;

    // Runs change with the feed locked out, so the feed sees either the old
    // state or the new one, and asks the feed again.
    virtual void change(const std::function<void()>& change) = 0;
    // The same, and what the output holds from before is dropped, so the
    // next sound heard is the new state's.
    virtual void changeAndFlush(const std::function<void()>& change) = 0;

    // Runs look with the output's thread locked out, so that the feed and
    // the account hold still while the engine reads them.
    virtual void inspect(const std::function<void()>& look) = 0;

    // The clock the output reports its events in, in microseconds.
    virtual int64_t nowUs() const = 0;

    // Volumes 0 to 100 per channel, applied to what is heard from now on.
    virtual void setVolume(int left, int right) = 0;
};

// The output of this system: the PulseAudio (or PipeWire) server where one
// answers, else SDL2's audio; SDL2 also when SDL_AUDIODRIVER names its disk
// or dummy driver, which tests use to read what would be heard.
// It reports what it plays to account, which the engine owns.
std::unique_ptr<AudioOutput> createAudioOutput(AudioFeed& feed, HeardAccount& account);

// CLOCK_MONOTONIC in microseconds, the clock of the real outputs.
int64_t monotonicUs();
