#include "platform/toolkit/controls/PictureButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

PictureButton::PictureButton(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
}

PictureButton::~PictureButton()
{
    watchPointer(false);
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
    if (!isEnabled())
        return;
    if (m_state == State::Normal)
        setState(m_leftHeld ? State::Pressed : State::Hover);
    watchPointer(true);
}

void PictureButton::leaveEvent(QEvent*)
{
    // While the pointer is watched, its moves decide: the hover picture may
    // have a hole, and the pointer in that hole is still on the button.
    if (!m_watched && !m_leftHeld)
        setState(State::Normal);
}

void PictureButton::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    watchPointer(false);
    m_leftHeld = false;
    setState(State::Normal);
}

// The button notices the pointer leave its rectangle, not just its shape:
// it follows the pointer's moves over the whole window from the moment the
// pointer enters it until it leaves the rectangle or the window.
void PictureButton::watchPointer(bool on)
{
    QWindow* window = on && this->window() ? this->window()->windowHandle() : nullptr;
    if (window == m_watched)
        return;
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = window;
    if (m_watched)
        m_watched->installEventFilter(this);
}

bool PictureButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_watched || m_leftHeld)
        return false;
    if (event->type() == QEvent::MouseMove) {
        const auto* move = static_cast<QMouseEvent*>(event);
        const bool inside = rect().contains(mapFromGlobal(move->globalPosition().toPoint()));
        if (!inside) {
            watchPointer(false);
            setState(State::Normal);
        } else if (m_state == State::Normal && isEnabled()) {
            setState(State::Hover); // the first move after a click
        }
    } else if (event->type() == QEvent::Leave) {
        watchPointer(false);
        setState(State::Normal);
    }
    return false;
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
    setState(State::Normal);
    if (inside && isEnabled()) {
        // The pointer is still over the button: the next move shows the
        // hover picture again.
        watchPointer(true);
        emit clicked();
    } else {
        watchPointer(false);
    }
}

void PictureButton::click()
{
    if (isEnabled())
        emit clicked();
}
