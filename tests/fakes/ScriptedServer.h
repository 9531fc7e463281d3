#pragma once

#include "platform/media/HeardAccount.h"

#include <algorithm>
#include <cstdint>

// A sound server's answers about one stream, as the recorded traces show
// them (tests/media/traces), in a clock the test moves. The sink starts
// taking frames a little after the first write and takes them in real
// time; what it took sounds its latency later; once the stream ran dry it
// says the stream is not playing. PipeWire's sink leaves a few ms of the
// stream queued when it ran dry. A null sink that nobody records takes a
// second at a time and says it holds what is left of that second. A corked
// stream gets back what the sink took and had not sounded. A server can
// stop sounding at a given moment and answer no more (an outage). A sink
// whose monitor loses its last recorder while the stream plays goes on
// sounding in real time but takes from then on a second at a time, as the
// unrecorded null sink does (the pa-restart-norec trace).
struct ServerProfile {
    const char* name;
    int64_t startUs;     // from the first write to the sink's first take
    int64_t sinkUs;      // what a smooth sink holds before it sounds
    int64_t blockUs;     // a block sink takes this much at a time (0: smooth)
    int64_t remnant;     // frames left queued once the stream ran dry
    int64_t transportUs; // the answer's way back
};

// PulseAudio 16.1 and PipeWire 0.3.65 (pipewire-pulse) null sinks with a
// recorder on the monitor, and PulseAudio's with nobody recording.
inline constexpr ServerProfile kPulseAudio{"pulseaudio", 500, 4500, 0, 0, 150};
inline constexpr ServerProfile kPipeWire{"pipewire", 6000, 725, 0, 203, 70};
inline constexpr ServerProfile kPulseAudioUnheard{"pulseaudio-unheard", 500, 0, 1000000, 0, 250};

class ScriptedServer {
public:
    ScriptedServer(const ServerProfile& profile, long rate) : m_p(profile), m_rate(rate) {}

    void wrote(int64_t frames, int64_t us)
    {
        if (m_startUs < 0)
            m_startUs = us + m_p.startUs;
        m_written += frames;
    }

    void cork(int64_t us)
    {
        m_base = sounding(us);
        m_corkedAt = us;
    }

    // The sink takes again from what it gave back, and sounds it once it
    // has filled its latency again.
    void uncork(int64_t us)
    {
        m_startUs = us + m_p.startUs;
        m_corkedAt = -1;
    }

    void failAt(int64_t us) { m_failUs = us; }
    void unrecordedFrom(int64_t us) { m_unrecordedUs = us; }
    // Frames written to the stream since it was made or flushed.
    int64_t written() const { return m_written; }
    bool answers(int64_t us) const { return m_failUs < 0 || us < m_failUs; }

    // Frames taken since the run began by us: what the sink holds queued
    // is what was written less this.
    int64_t taken(int64_t us) const
    {
        if (m_corkedAt >= 0)
            return m_base;
        const int64_t since = sinceStart(us);
        if (since < 0)
            return m_base;
        int64_t frames = m_base + framesIn(m_p.blockUs == 0 ? since : (since / m_p.blockUs + 1) * m_p.blockUs);
        if (m_unrecordedUs >= 0 && us >= m_unrecordedUs && m_p.blockUs == 0) {
            const int64_t from = std::max(m_unrecordedUs, m_startUs);
            frames = m_base + framesIn(from - m_startUs) +
                     framesIn(((us - from) / kUnrecordedBlockUs + 1) * kUnrecordedBlockUs);
        }
        frames = std::min(frames, m_written);
        if (m_p.remnant > 0 && frames > m_written - m_p.remnant)
            frames = std::max<int64_t>(0, m_written - m_p.remnant);
        return frames;
    }

    // The frame that sounds at us: what was really heard.
    int64_t sounding(int64_t us) const
    {
        if (m_corkedAt >= 0)
            return m_base;
        const int64_t at = m_failUs < 0 ? us : std::min(us, m_failUs);
        const int64_t since = sinceStart(at) - (m_p.blockUs == 0 ? m_p.sinkUs : 0);
        return std::clamp<int64_t>(m_base + framesIn(since), m_base, std::min(taken(at), m_written));
    }

    StreamTiming timing(int64_t us) const
    {
        StreamTiming t;
        t.takenAtUs = us;
        t.transportUs = m_p.transportUs;
        const int64_t took = taken(us);
        t.queued = m_written - took;
        t.playing = m_corkedAt < 0 && sinceStart(us) >= 0 && took < m_written - m_p.remnant;
        if (m_unrecordedUs >= 0 && us >= m_unrecordedUs && m_p.blockUs == 0 && t.playing) {
            t.sinkUs = (took - sounding(us)) * 1000000 / m_rate;
        } else if (m_p.blockUs == 0) {
            t.sinkUs = m_p.sinkUs;
        } else {
            const int64_t since = std::max<int64_t>(0, sinceStart(us));
            t.sinkUs = (since / m_p.blockUs + 1) * m_p.blockUs - since;
        }
        return t;
    }

private:
    int64_t sinceStart(int64_t us) const { return m_startUs < 0 ? -1 : us - m_startUs; }
    int64_t framesIn(int64_t us) const { return us * m_rate / 1000000; }

    ServerProfile m_p;
    long m_rate;
    int64_t m_written = 0;
    int64_t m_startUs = -1; // when the sink first takes, since the last uncork
    int64_t m_base = 0;     // frames sounded before the last cork
    int64_t m_corkedAt = -1;
    int64_t m_failUs = -1;
    int64_t m_unrecordedUs = -1; // the monitor's last recorder left
    static constexpr int64_t kUnrecordedBlockUs = 1000000;
};
