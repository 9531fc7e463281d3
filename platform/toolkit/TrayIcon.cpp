#include "platform/toolkit/TrayIcon.h"

#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon()
{
    SetIcon(QIcon());
}

void TrayIcon::SetIcon(const QIcon& icon)
{
    if (icon.isNull()) {
        delete m_icon;
        m_icon = nullptr;
        return;
    }
    if (!m_icon) {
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
