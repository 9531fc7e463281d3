/*
 * Models a song as a position and a length in milliseconds, with no clock behind them: time passes
 * only when a test calls advance or setPosition. Open, Play, TogglePause and SetVolume log the
 * call before checking it, so refused calls show up too. A song counts as playing only while its
 * position is short of its length.
 */
#include "tests/fakes/FakeMediaPlaybackService.h"

#include <algorithm>

bool FakeMediaPlaybackService::Open(const std::string& path)
{
    opened.push_back(path);
    // The song before is closed even when the new path fails. m_paused stays as it was until the
    // next Play.
    m_open = false;
    m_playing = false;
    m_path.clear();
    // A path that ends in a separator names a folder, never a song.
    if (unopenablePaths.count(path) > 0 || (!path.empty() && path.back() == '/'))
        return false;
    m_open = true;
    m_path = path;
    m_positionMs = 0;
    const auto it = lengths.find(path);
    m_lengthMs = it != lengths.end() ? it->second : defaultLengthMs;
    return true;
}

bool FakeMediaPlaybackService::Play(int startMs)
{
    plays.push_back(startMs);
    m_paused = false;
    // -1 goes on from the current position. With a length of 180000, a start at 180000 is accepted
    // but leaves nothing playing, and 180001 is refused.
    if (!m_open || startMs < -1 || startMs > m_lengthMs)
        return false;
    if (startMs >= 0)
        m_positionMs = startMs;
    m_playing = m_positionMs < m_lengthMs;
    return true;
}

int FakeMediaPlaybackService::GetPosition()
{
    return m_open ? m_positionMs : -1;
}

int FakeMediaPlaybackService::GetLength()
{
    return m_open ? m_lengthMs : 0;
}

bool FakeMediaPlaybackService::TogglePause()
{
    ++togglePauses;
    m_paused = !m_paused;
    if (!m_open)
        return false;
    m_playing = !m_paused && m_positionMs < m_lengthMs;
    return true;
}

bool FakeMediaPlaybackService::SetVolume(int left, int right)
{
    volumeCalls.emplace_back(left, right);
    if (!m_open)
        return false;
    // Each side is judged alone: (50, 101) sets the left to 50, keeps the right and returns false.
    const bool leftOk = left >= 0 && left <= 100;
    const bool rightOk = right >= 0 && right <= 100;
    if (leftOk)
        m_left = left;
    if (rightOk)
        m_right = right;
    return leftOk && rightOk;
}

bool FakeMediaPlaybackService::GetVolume(int& left, int& right)
{
    left = m_open ? m_left : 0;
    right = m_open ? m_right : 0;
    return m_open;
}

void FakeMediaPlaybackService::advance(int ms)
{
    if (!m_open || !m_playing)
        return;
    // At 179900 of 180000, advance(500) stops at 180000 and playing ends.
    m_positionMs = std::min(m_positionMs + ms, m_lengthMs);
    m_playing = m_positionMs < m_lengthMs;
}

void FakeMediaPlaybackService::setPosition(int ms)
{
    m_positionMs = std::clamp(ms, 0, m_lengthMs);
    m_playing = m_playing && m_positionMs < m_lengthMs;
}
