#pragma once

// The rules every output follows, in one place: when to stop a stream that
// was heard to its end, when to close one that was stopped, when to try
// again after a loss or a refusal, when a stream must be made anew, and the
// one line a user is told about the output. A driver reports what happened
// and carries out the answer, arming the timer it names; it decides nothing
// itself. It has no clock and no lock of its own: the driver calls it under
// the lock that guards the driver's own state.
class OutputPolicy {
public:
    // How an output is kept. A sound server's stream can be corked, and a
    // corked stream keeps what it holds, so it is kept a while in case the
    // user goes on. An open SDL device writes silence while paused, waking
    // the machine for nothing, so it is closed at once.
    enum class Kind { ServerStream, Device };

    // What the driver does next.
    enum class Act {
        Nothing,
        Stop,      // cork the stream (or close the device)
        Close,     // drop the stream: what it held unheard goes back to the song
        Reconnect, // reach the server (or open a device) again
        Retry,     // the server is there: make a new stream
    };

    // The one line a user is told: once when the output cannot be had, and
    // not again until a stream has played.
    enum class Notice { None, NoServer, ServerGone, StreamRefused, NoDevice };

    // Done at once, then the timer to arm (none when later is Nothing), and
    // the line to tell.
    struct Next {
        Act now = Act::Nothing;
        Act later = Act::Nothing;
        int afterMs = 0;
        Notice notice = Notice::None;
    };

    explicit OutputPolicy(Kind kind) : m_kind(kind) {}

    // The engine asks for sound (outputThere: a server or device is there
    // to take a stream) or for none.
    Next started(bool outputThere);
    Next stopped();
    // A stream or device now plays: any outage is over.
    Next ready();
    // The stream or device went away. serverThere: the server is still
    // connected and only the stream ended.
    Next lost(bool serverThere);
    // The server would not take a new stream.
    Next refused();
    // At a timing answer: the feed said it has no more, and the account says
    // every frame written was heard. A wanted stream stops, so a song heard
    // to its end costs nothing however the player goes on.
    Next heardToEnd();
    // The timer armed for a later act came.
    Next timerCame(Act armed);

    // A stream plays at one rate; another rate needs a stream of its own.
    static bool needsNewStream(long streamRate, long rate) { return streamRate != rate; }

    bool wanted() const { return m_wanted; }
    Kind kind() const { return m_kind; }

    // Between attempts to reach an output that went away or refused.
    int retryMs() const { return m_kind == Kind::ServerStream ? 100 : 500; }
    // How long a stopped output is kept before it is closed.
    int idleCloseMs() const { return m_kind == Kind::ServerStream ? 3000 : 0; }

private:
    Next stopNow();
    Notice tellOnce(Notice notice);

    Kind m_kind;
    bool m_wanted = false; // the engine asked for sound and no stop came since
    bool m_told = false;   // the line of this outage was told
    bool m_out = false;    // lost or refused, and no stream has played since
};
