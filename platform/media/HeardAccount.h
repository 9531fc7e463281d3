#pragma once

#include <cstdint>

// What a sound server said of its stream at one moment.
struct StreamTiming {
    int64_t queued = 0;      // frames written that the sink has not yet taken
    int64_t sinkUs = 0;      // how long the sink holds what it took before it sounds
    int64_t transportUs = 0; // how long the answer took to come back
    int64_t takenAtUs = 0;   // when the server took it, on the output's clock
    bool playing = false;    // the sink was taking frames (not run dry, not corked)
};

// Told every event as the account is told it, on the same thread and under
// the same lock, before the account takes it: the trace recorder writes
// them down, so the traces the tests replay come from the real drivers.
class HeardWitness {
public:
    virtual ~HeardWitness() = default;
    virtual void run(long rate, int64_t nowUs) = 0;
    virtual void wrote(int64_t frames, int64_t nowUs) = 0;
    virtual void timing(const StreamTiming& timing, int64_t nowUs) = 0;
    virtual void corked(int64_t nowUs) = 0;
    virtual void uncorked(int64_t nowUs) = 0;
    // With what the loss left unheard.
    virtual void lost(int64_t nowUs, int64_t unheard) = 0;
};

// The one account of what was heard of an output's stream, shared by every
// output. A run is what one stream plays from when it was made or flushed;
// the output reports what happened to it (frames written, each timing
// answer, corked, lost) and the account says which frame of the run is
// heard at a given moment, whether all of it was heard, and what a loss
// left unheard. It has no clock and no lock of its own: times are passed
// in (microseconds on the output's monotonic clock), and the output calls
// it under the lock that also guards its feed.
class HeardAccount {
public:
    // A new stream, or the old one flushed: nothing of this run is written
    // or heard yet. With realTime the output sounds its frames in real time,
    // so the place moves on between answers and never runs ahead of the time
    // since the run began to play; without it (an output whose own
    // callbacks are its clock, such as SDL's test driver) only answers move
    // the place.
    void beginRun(long rate, bool realTime, int64_t nowUs);
    void wrote(int64_t frames, int64_t nowUs);
    void timing(const StreamTiming& timing, int64_t nowUs);
    void corked(int64_t nowUs);
    void uncorked(int64_t nowUs);
    // The stream or its server went away, or the stream was closed: returns
    // the frames written that were never heard, and a new run begins at the
    // same rate. What a playing stream played is counted only up to when
    // the server took its last answer. A server can stop playing a while
    // before its connection closes, and what it then says, or asks for, may
    // be of a sink that no longer sounds: counting too little only plays a
    // moment again, counting too much loses it.
    int64_t lost(int64_t nowUs);

    int64_t written() const { return m_written; }
    // Set before the output is made; none by default.
    void setWitness(HeardWitness* witness) { m_witness = witness; }
    // Frames of the run heard by nowUs, 0 to written().
    int64_t heard(int64_t nowUs) const;
    bool allHeard(int64_t nowUs) const { return heard(nowUs) >= m_written; }
    // Something was written in this run and all of it was heard: the stream
    // played what it was given to its end. A run with nothing written yet
    // (a song opened and not yet played) has not, and is not stopped: a cork
    // and an uncork at once around a flush can leave a sink that took a
    // second ahead giving back frames from before the flush.
    bool playedOut(int64_t nowUs) const { return m_written > 0 && allHeard(nowUs); }
    int64_t unheard(int64_t nowUs) const { return m_written - heard(nowUs); }

private:
    enum class State { Playing, Corked };

    int64_t framesIn(int64_t us) const;
    int64_t estimate(int64_t nowUs) const;
    int64_t ceiling(int64_t nowUs) const;

    HeardWitness* m_witness = nullptr;
    long m_rate = 0;
    bool m_realTime = true;
    State m_state = State::Playing;
    int64_t m_written = 0;
    // Heard when the run was last corked; the place holds there until an
    // answer taken since says more.
    int64_t m_held = 0;
    // Answers taken before this moment (the last start, flush, cork or
    // uncork) speak of another state of the stream and are not used.
    int64_t m_freshAfterUs = 0;
    int64_t m_lastAnswerUs = 0; // when the server took its last answer
    // The latest usable answer as a line: frame m_anchor sounds at
    // m_anchorUs, later frames one a frame's time after another, up to
    // m_cap (what the sink had taken when it ran dry).
    bool m_anchored = false;
    int64_t m_anchor = 0;
    int64_t m_anchorUs = 0;
    int64_t m_cap = INT64_MAX;
    // The real-time ceiling: frames that could have sounded before the
    // current stretch of playing, and when that stretch began, if it has
    // (nothing written since the run began or went on, it has not).
    int64_t m_soundableBefore = 0;
    bool m_inStretch = false;
    int64_t m_stretchUs = 0;
};
