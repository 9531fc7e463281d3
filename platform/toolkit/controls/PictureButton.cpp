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
    if (isEnabled())
        setState(m_leftHeld ? State::Pressed : State::Hover);
}

void PictureButton::leaveEvent(QEvent*)
{
    setState(State::Normal);
}

void PictureButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    m_leftHeld = true;
    setState(State::Pressed);
}

void PictureButton::mouseMoveEvent(QMouseEvent* event)
{
    // While the button is held Qt keeps sending moves here (the press grabs
    // the mouse), so leaving and re-entering the rectangle is seen.
    if (!m_leftHeld)
        return;
    const bool inside = rect().contains(event->position().toPoint());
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
    if (inside && isEnabled()) {
        setState(State::Normal);
        emit clicked();
    } else {
        setState(State::Normal);
    }
}
