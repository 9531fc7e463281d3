#include "platform/media/OutputPolicy.h"

OutputPolicy::Next OutputPolicy::started(bool outputThere)
{
    m_wanted = true;
    if (outputThere)
        return {};
    return {.notice = tellOnce(m_kind == Kind::ServerStream ? Notice::NoServer : Notice::NoDevice)};
}

OutputPolicy::Next OutputPolicy::stopped()
{
    m_wanted = false;
    return stopNow();
}

OutputPolicy::Next OutputPolicy::ready()
{
    m_out = false;
    m_told = false;
    return {};
}

// A stream that went while the server stayed is made again soon; a server
// that went is reached again soon, whether or not sound is wanted, so that
// the next press plays at once. An SDL device is opened again only for
// sound that is wanted.
OutputPolicy::Next OutputPolicy::lost(bool serverThere)
{
    if (!m_out)
        m_told = false;
    m_out = true;
    if (m_kind == Kind::Device)
        return {.now = Act::Close, .later = Act::Reconnect, .afterMs = retryMs()};
    Next next{.later = serverThere ? Act::Retry : Act::Reconnect, .afterMs = retryMs()};
    // The server is still there: only a refusal of the new stream is news.
    if (!serverThere && m_wanted)
        next.notice = tellOnce(Notice::ServerGone);
    return next;
}

OutputPolicy::Next OutputPolicy::refused()
{
    if (!m_out)
        m_told = false;
    m_out = true;
    return {.later = Act::Retry,
            .afterMs = retryMs(),
            .notice = tellOnce(m_kind == Kind::ServerStream ? Notice::StreamRefused : Notice::NoDevice)};
}

OutputPolicy::Next OutputPolicy::heardToEnd()
{
    if (!m_wanted)
        return {};
    m_wanted = false;
    return stopNow();
}

OutputPolicy::Next OutputPolicy::timerCame(Act armed)
{
    switch (armed) {
    case Act::Close: return {.now = m_wanted ? Act::Nothing : Act::Close};
    case Act::Reconnect:
        if (m_kind == Kind::Device && !m_wanted)
            return {};
        return {.now = m_out ? Act::Reconnect : Act::Nothing};
    case Act::Retry: return {.now = m_wanted ? Act::Retry : Act::Nothing};
    default: return {};
    }
}

// A server's stream is corked and closed a while later; a device is closed
// at once.
OutputPolicy::Next OutputPolicy::stopNow()
{
    if (idleCloseMs() == 0)
        return {.now = Act::Close};
    return {.now = Act::Stop, .later = Act::Close, .afterMs = idleCloseMs()};
}

OutputPolicy::Notice OutputPolicy::tellOnce(Notice notice)
{
    if (m_told)
        return Notice::None;
    m_told = true;
    return notice;
}
