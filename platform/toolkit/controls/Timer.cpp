/*
 * Forwards a QTimer's timeouts as tick; changing the interval starts or stops it.
 */
#include "platform/toolkit/controls/Timer.h"

Timer::Timer(QObject* parent) : QObject(parent)
{
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::tick);
}

void Timer::setInterval(int milliseconds)
{
    if (milliseconds == m_interval)
        return;
    m_interval = milliseconds;
    // Going from 1000 to 500 mid-wait starts a fresh 500 ms wait.
    if (milliseconds > 0)
        m_timer.start(milliseconds);
    else
        m_timer.stop();
}
