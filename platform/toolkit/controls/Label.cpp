#include "platform/toolkit/controls/Label.h"

#include "platform/toolkit/controls/Accessibility.h"

#include <QPainter>

Label::Label(QWidget* parent) : QFrame(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
}

void Label::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
    SendNameChanged(this);
}

void Label::setAlignment(Qt::Alignment horizontal)
{
    m_alignment = horizontal;
    update();
}

void Label::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void Label::RaiseFeedback(int first, int second)
{
    emit feedback(first, second);
}

void Label::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        const QRect client = contentsRect();
        painter.setClipRect(client);
        if (m_picture.isNull()) {
            painter.fillRect(client, palette().color(QPalette::Button));
        } else {
            // Tiles from the client area's top-left corner at the picture's own
            // size; a picture larger than the area shows once, cut at the edges.
            for (int y = client.top(); y <= client.bottom(); y += m_picture.height())
                for (int x = client.left(); x <= client.right(); x += m_picture.width())
                    painter.drawImage(QPoint(x, y), m_picture);
        }
        painter.setPen(Qt::black);
        painter.setFont(font());
        painter.drawText(client, int(m_alignment | Qt::AlignVCenter | Qt::TextSingleLine), m_caption);
    }
    QFrame::paintEvent(event); // the frame, on top of the background
}
