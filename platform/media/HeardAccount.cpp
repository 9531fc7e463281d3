#include "platform/media/HeardAccount.h"

#include <algorithm>

namespace {

// The most a sink that ran dry leaves queued of a stream.
constexpr int64_t kRemnantUs = 50000;

} // namespace

void HeardAccount::beginRun(long rate, bool realTime, int64_t nowUs)
{
    *this = HeardAccount();
    m_rate = rate;
    m_realTime = realTime;
    m_freshAfterUs = nowUs;
    m_lastAnswerUs = nowUs;
}

// The first frames of a run, or the first after it ran dry, begin to play
// when they are written, not before.
void HeardAccount::wrote(int64_t frames, int64_t nowUs)
{
    if (frames <= 0)
        return;
    if (m_realTime && m_state == State::Playing) {
        if (!m_stretching) {
            m_stretching = true;
            m_stretchUs = nowUs;
        } else if (ceiling(nowUs) >= m_written) {
            m_couldBefore = m_written;
            m_stretchUs = nowUs;
        }
    }
    m_written += frames;
    m_tookWhole = false;
}

// An answer says which frame sounded when the server took it: the frames
// the sink has taken, less what it holds before they sound. While the sink
// takes frames the place moves on from there in real time; once it ran dry,
// only up to the last frame it took. An answer taken after the sink ran dry
// says less than one taken before, when the sink was still sounding what
// it held: the earlier line is kept, stopped at the last frame taken.
void HeardAccount::timing(const StreamTiming& timing, int64_t nowUs)
{
    if (m_state != State::Playing || timing.takenAtUs < m_freshAfterUs)
        return;
    m_lastAnswerUs = std::max(m_lastAnswerUs, std::min(timing.takenAtUs, nowUs));
    int64_t taken = m_written - timing.queued;
    // A sink that ran dry may keep less than one of its periods queued,
    // which it sounds no sooner than more comes (PipeWire's does): all it
    // would take has been taken.
    if (!timing.playing && taken > 0 && timing.queued <= framesIn(kRemnantUs))
        taken = m_written;
    if (timing.playing)
        m_seenPlaying = true;
    // The sink took all of the run before any answer saw it playing: it
    // took the run in one go, with silence after it, and its latency counts
    // all it took (a null sink that nobody records takes a second at a
    // time). The run then sounds in real time from when it began to play.
    if (m_realTime && !timing.playing && !m_seenPlaying && m_written > 0 && taken >= m_written) {
        m_tookWhole = true;
        return;
    }
    const int64_t sounding = taken - framesIn(timing.sinkUs - timing.transportUs);
    if (!timing.playing && m_anchored && estimate(timing.takenAtUs) >= sounding) {
        m_cap = std::min(m_cap, taken);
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
    if (m_state != State::Playing)
        return;
    m_held = heard(nowUs);
    if (m_realTime) {
        m_couldBefore = std::min(m_written, ceiling(nowUs));
        m_stretching = false;
    }
    m_state = State::Corked;
    m_freshAfterUs = nowUs;
    m_anchored = false;
    m_tookWhole = false;
}

void HeardAccount::uncorked(int64_t nowUs)
{
    if (m_state != State::Corked)
        return;
    m_state = State::Playing;
    m_freshAfterUs = nowUs;
    if (m_realTime && m_written > m_couldBefore) {
        m_stretching = true;
        m_stretchUs = nowUs;
    }
}

void HeardAccount::lost(int64_t nowUs)
{
    if (m_state == State::Playing)
        m_held = heard(std::min(nowUs, m_lastAnswerUs));
    m_state = State::Lost;
    m_anchored = false;
}

int64_t HeardAccount::heard(int64_t nowUs) const
{
    int64_t frame = m_held;
    if (m_state == State::Playing && m_tookWhole)
        frame = m_written;
    else if (m_state == State::Playing && m_anchored)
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
    if (!m_stretching)
        return m_couldBefore;
    return m_couldBefore + framesIn(nowUs - m_stretchUs);
}
