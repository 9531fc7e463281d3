#include "platform/toolkit/TrayIcon.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstring>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), m_overBus(QGuiApplication::platformName() != QLatin1String("xcb"))
{
}

TrayIcon::~TrayIcon()
{
    SetIcon(QIcon());
}

void TrayIcon::SetIcon(const QIcon& icon)
{
    m_picture = icon;
    if (icon.isNull()) {
        dropIcon();
        return;
    }
    if (m_overBus) {
        // Qt looks for the watcher the first time an icon is made, and
        // keeps that answer: an icon made before a host is there would
        // never be shown, and Qt would fall back on its X11 icon, which
        // does not work here.
        watchForHost();
        if (!m_hostReady)
            return;
    }
    if (!m_icon)
        makeIcon();
    m_icon->setIcon(icon);
    m_icon->show();
}

bool TrayIcon::isShown() const
{
    return !m_picture.isNull();
}

bool TrayIcon::isSystemTrayAvailable() const
{
    if (m_overBus)
        return m_hostReady;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::makeIcon()
{
    // In an X11 notification area Qt reports a click when the button goes
    // down; the icon's clicks are taken from its mouse events instead, so
    // that they count when the button is released over it.
    if (!m_overBus)
        QCoreApplication::instance()->installEventFilter(this);
    // No context menu is ever set, so a right click shows none; no tool tip
    // either.
    m_icon = new QSystemTrayIcon(this);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onActivated(reason); });
}

void TrayIcon::dropIcon()
{
    if (m_icon && !m_overBus)
        QCoreApplication::instance()->removeEventFilter(this);
    delete m_icon;
    m_icon = nullptr;
    m_leftDown = m_rightDown = false;
}

void TrayIcon::watchForHost()
{
    if (m_watching)
        return;
    m_watching = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto* watcher = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // Gone, or replaced: a new watcher knows nothing of the
                // icon, which is made again once it has a host.
                ++m_watcherGeneration;
                setHostReady(false);
                if (!owner.isEmpty())
                    askForHost();
            });
    for (const QString& signal : {QStringLiteral("StatusNotifierHostRegistered"),
                                  QStringLiteral("StatusNotifierHostUnregistered")})
        bus.connect(WatcherService, WatcherPath, WatcherService, signal, this, SLOT(onHostRegistered(QDBusMessage)));
    askForHost();
}

void TrayIcon::onHostRegistered(const QDBusMessage&)
{
    askForHost();
}

void TrayIcon::askForHost()
{
    QDBusMessage get = QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asking must not start a watcher that the bus could start on demand.
    get.setAutoStartService(false);
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, generation = m_watcherGeneration](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (generation != m_watcherGeneration)
                    return;
                setHostReady(!reply.isError() && reply.value().variant().toBool());
            });
}

void TrayIcon::setHostReady(bool ready)
{
    if (ready == m_hostReady)
        return;
    m_hostReady = ready;
    dropIcon();
    if (ready && !m_picture.isNull())
        SetIcon(m_picture);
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
