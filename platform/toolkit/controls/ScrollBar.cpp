#include "platform/toolkit/controls/ScrollBar.h"

#include <QSignalBlocker>

ScrollBar::ScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::NoFocus);
    setTracking(true);
    connect(this, &QAbstractSlider::actionTriggered, this, &ScrollBar::onAction);
}

void ScrollBar::setPosition(int position)
{
    m_position = qBound(0, position, 32767);
    const QSignalBlocker blocker(this);
    setValue(m_position);
}

void ScrollBar::onAction(int)
{
    // Qt has already moved the slider position by the action and holds it
    // within the range; the value follows right after this slot.
    const int result = sliderPosition();
    if (result == m_position)
        return;
    m_position = result;
    emit positionChanged();
}

void ScrollBar::moveByUser(int position)
{
    const int result = qBound(minimum(), position, maximum());
    if (result == m_position)
        return;
    setPosition(result);
    emit positionChanged();
}
