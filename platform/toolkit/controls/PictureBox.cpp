/*
 * Keeps a child widget fitted to the area inside a sunken frame.
 */
#include "platform/toolkit/controls/PictureBox.h"

PictureBox::PictureBox(QWidget* parent) : QFrame(parent), m_client(new QWidget(this))
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFocusPolicy(Qt::NoFocus);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setGeometry(contentsRect());
}

void PictureBox::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // The 2-pixel edge comes off each side: a 100 by 50 box leaves 96 by 46.
    m_client->setGeometry(contentsRect());
}
