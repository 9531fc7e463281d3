#pragma once

#include <QObject>
#include <QTimer>

// A timer with no visible form: it ticks every interval milliseconds while
// the interval is above 0. Writing the interval it already has does not
// restart it.
class Timer : public QObject {
    Q_OBJECT
public:
    explicit Timer(QObject* parent = nullptr);

    int interval() const { return m_interval; }
    void setInterval(int milliseconds);
    bool isTicking() const { return m_timer.isActive(); }

signals:
    void tick();

private:
    QTimer m_timer;
    int m_interval = 0;
};
