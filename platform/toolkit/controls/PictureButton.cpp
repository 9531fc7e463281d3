#include "platform/toolkit/controls/PictureButton.h"

#include <QMouseEvent>
#include <QPainter>

PictureButton::PictureButton(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

void PictureButton::setPictures(const QImage& normal, const QImage& hover, const QImage& pressed)
{
    m_normal = normal.convertToFormat(QImage::Format_RGB32);
    m_hover = hover.convertToFormat(QImage::Format_RGB32);
    m_pressed = pressed.convertToFormat(QImage::Format_RGB32);
    setState(m_state);
}

const QImage& PictureButton::currentPicture() const
{
    // A missing picture falls back to the normal one.
    if (m_state == State::Hover && !m_hover.isNull())
        return m_hover;
    if (m_state == State::Pressed && !m_pressed.isNull())
        return m_pressed;
    return m_normal;
}

QRegion PictureButton::shapeOf(const QImage& bitmap)
{
    const QImage image = bitmap.convertToFormat(QImage::Format_RGB32);
    QRegion region;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && (row[x] & 0xFFFFFF) == 0xFFFFFF)
                ++x;
            const int start = x;
            while (x < image.width() && (row[x] & 0xFFFFFF) != 0xFFFFFF)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    return region;
}

void PictureButton::setState(State state)
{
    m_state = state;
    m_shape = shapeOf(currentPicture());
    // An empty mask would mean "no mask" to Qt; a picture that is all white
    // gets a shape no pixel of the button is in.
    setMask(m_shape.isEmpty() ? QRegion(-1, -1, 1, 1) : m_shape);
    update();
}

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(QPoint(0, 0), currentPicture());
}

void PictureButton::enterEvent(QEnterEvent*)
{
    if (!isEnabled() || m_state != State::Normal)
        return;
    setState(m_leftHeld ? State::Pressed : State::Hover);
    // The button captures the mouse while the pointer is over it, so that it
    // sees the pointer leave its rectangle: a hole in the hover picture's
    // shape must not flip it back to normal and on again at every move.
    if (!m_leftHeld)
        captureMouse(true);
}

void PictureButton::leaveEvent(QEvent*)
{
    if (!m_captured && !m_leftHeld)
        setState(State::Normal);
}

void PictureButton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    captureMouse(false);
    m_leftHeld = false;
    setState(State::Normal);
}

void PictureButton::captureMouse(bool on)
{
    if (on == m_captured)
        return;
    m_captured = on;
    if (on)
        grabMouse();
    else
        releaseMouse();
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    // A press outside the rectangle while captured cannot happen: the first
    // move out of it ends the capture. Within it, the press is the button's.
    m_leftHeld = true;
    setState(State::Pressed);
}

void PictureButton::mouseMoveEvent(QMouseEvent* event)
{
    // While the button is held or captures the mouse Qt keeps sending moves
    // here, so leaving and re-entering the rectangle is seen.
    const bool inside = rect().contains(event->position().toPoint());
    if (!m_leftHeld) {
        if (m_captured && !inside) {
            captureMouse(false);
            setState(State::Normal);
        } else if (m_captured && m_state == State::Normal) {
            setState(State::Hover); // the first move after a click
        }
        return;
    }
    const State wanted = inside ? State::Pressed : State::Normal;
    if (wanted != m_state)
        setState(wanted);
}

void PictureButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_leftHeld)
        return;
    m_leftHeld = false;
    const bool inside = rect().contains(event->position().toPoint());
    setState(State::Normal);
    if (inside && isEnabled()) {
        // The pointer is still over the button: it captures the mouse again
        // and the next move shows the hover picture.
        captureMouse(true);
        emit clicked();
    } else {
        captureMouse(false);
    }
}
