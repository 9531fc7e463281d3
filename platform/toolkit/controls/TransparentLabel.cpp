#include "platform/toolkit/controls/TransparentLabel.h"

#include "platform/toolkit/controls/Accessibility.h"

#include <QPainter>

TransparentLabel::TransparentLabel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void TransparentLabel::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    // The widget is not opaque, so Qt repaints the parent and the siblings
    // beneath the area before the new caption is drawn.
    update();
    SendNameChanged(this);
}

void TransparentLabel::setAlignment(Qt::Alignment horizontal)
{
    m_alignment = horizontal;
    update();
}

void TransparentLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setFont(font());
    painter.drawText(rect(), int(m_alignment | Qt::AlignVCenter | Qt::TextSingleLine), m_caption);
}
