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
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger: emit trayIconEvent(1); break;
            case QSystemTrayIcon::DoubleClick: emit trayIconEvent(2); break;
            case QSystemTrayIcon::Context: emit trayIconEvent(3); break;
            default: break;
            }
        });
    }
    m_icon->setIcon(icon);
    m_icon->show();
}

bool TrayIcon::isShown() const
{
    return m_icon && m_icon->isVisible();
}
