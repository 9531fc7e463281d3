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
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstring>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
// A watcher busy starting its session (Plasma's, inside kded5, loading its
// other modules) can take half a minute to answer. A question it leaves
// unanswered this long is asked again, first after a short pause, then
// after longer ones, so a watcher that never answers costs next to nothing.
constexpr int AnswerTimeoutMs = 10000;
constexpr int FirstPauseMs = 1000;
constexpr int LongestPauseMs = 16000;

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent)
    , m_overBus(QGuiApplication::platformName() != QLatin1String("xcb"))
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
    m_askAgain = new QTimer(this);
    m_askAgain->setSingleShot(true);
    connect(m_askAgain, &QTimer::timeout, this, &TrayIcon::askForHost);
    auto* watcher = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // Gone, or replaced: a new watcher knows nothing of the
                // icon, which is made again once it has a host.
                setHostReady(false);
                m_pauseMs = 0;
                if (owner.isEmpty()) {
                    ++m_question;
                    m_askAgain->stop();
                    return;
                }
                askForHost();
            });
    // Any signal of the watcher may follow a change of its hosts; a watcher
    // that counted a host before the program asked sends no signal for it,
    // so the answer to the question is what counts.
    for (const QString& signal :
         {QStringLiteral("StatusNotifierHostRegistered"), QStringLiteral("StatusNotifierHostUnregistered"),
          QStringLiteral("StatusNotifierItemRegistered"), QStringLiteral("StatusNotifierItemUnregistered")})
        bus.connect(WatcherService, WatcherPath, WatcherService, signal, this, SLOT(onHostRegistered(QDBusMessage)));
    askForHost();
}

void TrayIcon::onHostRegistered(const QDBusMessage&)
{
    askForHost();
}

void TrayIcon::askForHost()
{
    m_askAgain->stop();
    const int question = ++m_question;
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asking must not start a watcher that the bus could start on demand.
    get.setAutoStartService(false);
    auto* pending = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get, AnswerTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, question](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (question != m_question)
            return;
        // No answer, or an error: the watcher has not said whether a host
        // is there, so what was known stays, and it is asked again.
        if (reply.isError()) {
            askAgainLater();
            return;
        }
        m_pauseMs = 0;
        setHostReady(reply.value().variant().toBool());
    });
}

void TrayIcon::askAgainLater()
{
    m_pauseMs = m_pauseMs == 0 ? FirstPauseMs : std::min(2 * m_pauseMs, LongestPauseMs);
    m_askAgain->start(m_pauseMs);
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
    case QSystemTrayIcon::Trigger: emit trayIconEvent(1); break;
    case QSystemTrayIcon::DoubleClick:
        // Qt turns the second click of a double click into this notice
        // alone, without its own Trigger: report that click too.
        emit trayIconEvent(2);
        emit trayIconEvent(1);
        break;
    case QSystemTrayIcon::Context: emit trayIconEvent(3); break;
    default: break;
    }
}
