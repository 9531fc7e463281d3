#include "platform/media/HeardAccount.h"

#include <algorithm>

void HeardAccount::beginRun(long rate, bool realTime, int64_t nowUs)
{
    HeardWitness* const witness = m_witness;
    if (witness)
        witness->run(rate, nowUs);
    *this = HeardAccount();
    m_witness = witness;
    m_rate = rate;
    m_realTime = realTime;
    m_freshAfterUs = nowUs;
    m_lastAnswerUs = nowUs;
}

// The first frames of a run, or the first after it ran dry, begin to play
// when they are written, not before.
void HeardAccount::wrote(int64_t frames, int64_t nowUs)
{
    if (m_witness)
        m_witness->wrote(frames, nowUs);
    if (frames <= 0)
        return;
    if (m_realTime && m_state == State::Playing) {
        if (!m_inStretch) {
            m_inStretch = true;
            m_stretchUs = nowUs;
        } else if (ceiling(nowUs) >= m_written) {
            m_soundableBefore = m_written;
            m_stretchUs = nowUs;
        }
    }
    m_written += frames;
}

// An answer says which frame sounded when the server took it: the frames
// the sink has taken, less what it holds before they sound. While the sink
// takes frames the place moves on from there in real time; once it ran dry,
// only up to the last frame it took. An answer taken after the sink ran dry
// says less than one taken before, when the sink was still sounding what
// it held: the earlier line is kept, stopped at the last frame taken.
void HeardAccount::timing(const StreamTiming& timing, int64_t nowUs)
{
    if (m_witness)
        m_witness->timing(timing, nowUs);
    if (m_state != State::Playing || timing.takenAtUs < m_freshAfterUs)
        return;
    m_lastAnswerUs = std::max(m_lastAnswerUs, std::min(timing.takenAtUs, nowUs));
    const int64_t taken = m_written - timing.queued;
    const int64_t sounding = taken - framesIn(timing.sinkUs - timing.transportUs);
    if (!timing.playing && m_anchored && estimate(timing.takenAtUs) >= sounding) {
        // What the sink took only grows: one that took a whole short song
        // in one go after the first answer (a null sink nobody records takes
        // a second at a time) lets the earlier line run on to its end.
        m_cap = taken;
        return;
    }
    m_anchored = true;
    m_anchor = sounding;
    m_anchorUs = timing.takenAtUs;
    m_cap = timing.playing ? INT64_MAX : taken;
}

// A corked stream sounds nothing more; what it had taken and not sounded
// the server gives back to it, to sound after the uncork.
void HeardAccount::corked(int64_t nowUs)
{
    if (m_witness)
        m_witness->corked(nowUs);
    if (m_state != State::Playing)
        return;
    m_held = heard(nowUs);
    if (m_realTime) {
        m_soundableBefore = std::min(m_written, ceiling(nowUs));
        m_inStretch = false;
    }
    m_state = State::Corked;
    m_freshAfterUs = nowUs;
    m_anchored = false;
}

void HeardAccount::uncorked(int64_t nowUs)
{
    if (m_witness)
        m_witness->uncorked(nowUs);
    if (m_state != State::Corked)
        return;
    m_state = State::Playing;
    m_freshAfterUs = nowUs;
    if (m_realTime && m_written > m_soundableBefore) {
        m_inStretch = true;
        m_stretchUs = nowUs;
    }
}

int64_t HeardAccount::lost(int64_t nowUs)
{
    const int64_t heardFrames = m_state == State::Playing ? heard(std::min(nowUs, m_lastAnswerUs)) : heard(nowUs);
    const int64_t unheard = m_written - heardFrames;
    if (m_witness)
        m_witness->lost(nowUs, unheard);
    beginRun(m_rate, m_realTime, nowUs);
    return unheard;
}

int64_t HeardAccount::heard(int64_t nowUs) const
{
    int64_t frame = m_held;
    if (m_state == State::Playing && m_anchored)
        frame = std::max(frame, estimate(nowUs));
    if (m_realTime)
        frame = std::min(frame, ceiling(nowUs));
    return std::clamp<int64_t>(frame, 0, m_written);
}

int64_t HeardAccount::framesIn(int64_t us) const
{
    return us * m_rate / 1000000;
}

int64_t HeardAccount::estimate(int64_t nowUs) const
{
    const int64_t frame = m_anchor + (m_realTime ? framesIn(nowUs - m_anchorUs) : 0);
    return std::min(frame, m_cap);
}

int64_t HeardAccount::ceiling(int64_t nowUs) const
{
    if (!m_inStretch)
        return m_soundableBefore;
    return m_soundableBefore + framesIn(nowUs - m_stretchUs);
}
