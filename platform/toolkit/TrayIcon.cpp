#include "platform/toolkit/TrayIcon.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstring>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon()
{
    SetIcon(QIcon());
}

void TrayIcon::SetIcon(const QIcon& icon)
{
    if (icon.isNull()) {
        if (m_icon)
            QCoreApplication::instance()->removeEventFilter(this);
        delete m_icon;
        m_icon = nullptr;
        m_leftDown = m_rightDown = false;
        return;
    }
    if (!m_icon) {
        // In an X11 notification area Qt reports a click when the button
        // goes down; the icon's clicks are taken from its mouse events
        // instead, so that they count when the button is released over it.
        QCoreApplication::instance()->installEventFilter(this);
        // No context menu is ever set, so a right click shows none; no tool
        // tip either.
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            onActivated(reason);
        });
    }
    m_icon->setIcon(icon);
    m_icon->show();
}

bool TrayIcon::isShown() const
{
    return m_icon && m_icon->isVisible();
}

bool TrayIcon::isSystemTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    // The widget Qt embeds in an X11 notification area. Icons shown by a
    // desktop's own panel over D-Bus have none; their clicks arrive as Qt's
    // activation reasons, in onActivated.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || std::strcmp(widget->metaObject()->className(), "QSystemTrayIconSys") != 0)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::MouseButton button = mouse->button();
    if (button != Qt::LeftButton && button != Qt::RightButton)
        return false;
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        (button == Qt::LeftButton ? m_leftDown : m_rightDown) = true;
        if (type == QEvent::MouseButtonDblClick && button == Qt::LeftButton)
            emit trayIconEvent(2);
        return true;
    }
    bool& down = button == Qt::LeftButton ? m_leftDown : m_rightDown;
    const bool wasDown = down;
    down = false;
    // The button may have been pressed over the icon and released elsewhere.
    if (wasDown && widget->rect().contains(mouse->position().toPoint()))
        emit trayIconEvent(button == Qt::LeftButton ? 1 : 3);
    return true;
}

void TrayIcon::onActivated(int reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        emit trayIconEvent(1);
        break;
    case QSystemTrayIcon::DoubleClick:
        // Qt turns the second click of a double click into this notice
        // alone, without its own Trigger: report that click too.
        emit trayIconEvent(2);
        emit trayIconEvent(1);
        break;
    case QSystemTrayIcon::Context:
        emit trayIconEvent(3);
        break;
    default:
        break;
    }
}
