#include "platform/toolkit/controls/Slider.h"

#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::StrongFocus);
    setTracking(true);
    connect(this, &QAbstractSlider::actionTriggered, this, &Slider::onAction);
    connect(this, &QAbstractSlider::sliderReleased, this, &Slider::positionChanged);
}

int Slider::keyState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ControlModifier ? 1 : 0) + (modifiers & Qt::ShiftModifier ? 2 : 0) +
           (modifiers & Qt::AltModifier ? 4 : 0);
}

void Slider::setPosition(int position)
{
    const QSignalBlocker blocker(this);
    setValue(qBound(0, position, 32767));
}

void Slider::setMaximumPosition(int maximum)
{
    m_maximum = qBound(0, maximum, 32767);
    applyRange();
}

void Slider::setMinimumPosition(int minimum)
{
    m_minimum = qBound(0, minimum, 32767);
    applyRange();
}

void Slider::applyRange()
{
    // Qt cannot hold a maximum below the minimum; the minimum gives way while
    // the maximum is smaller and comes back when it is not.
    const QSignalBlocker blocker(this);
    setRange(qMin(m_minimum, m_maximum), m_maximum);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    emit leftButtonDown(at.x(), at.y(), keyState(event->modifiers()));
    m_pressActions = 0;
    QSlider::mousePressEvent(event);
    if (m_pressActions > 0 || isSliderDown())
        return;
    // Qt steps toward a click on the channel only when the value under the
    // pointer differs from the position, which the handler above may just
    // have set to it, and ignores clicks while the range is empty. A click
    // on the channel always pages toward the pointer, so that every click
    // ends in one notice.
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    if (minimum() < maximum() && !handle.contains(at))
        triggerAction(at.x() < handle.center().x() ? SliderPageStepSub : SliderPageStepAdd);
    else
        emit positionChanged();
}

void Slider::onAction(int)
{
    ++m_pressActions;
    // Qt calls this before it stores the new position; store it first so the
    // handler reads what the user asked for.
    {
        const QSignalBlocker blocker(this);
        setValue(sliderPosition());
    }
    emit positionChanged();
}

void Slider::moveByUser(int position)
{
    setPosition(position);
    emit positionChanged();
}
