/*
 * Hands the commands of a second start to the running player over D-Bus. claim() has to win the
 * bus name before serve() will export the object, and handlers are reachable only from then on. In
 * between, a sender finds the name but no object, a gap SendPlayerCommand bridges by asking again.
 */
#include "platform/desktop/dbus/CommandService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace {

const QString ServiceName = QStringLiteral("cn.qingyou.Player");
const QString ObjectPath = QStringLiteral("/cn/qingyou/Player");
const QString Interface = QStringLiteral("cn.qingyou.Player.Commands");
constexpr int CallTimeoutMs = 5000;

// An unset handler makes its command do nothing, and the caller still gets a normal reply.
void run(const std::function<void()>& handler)
{
    if (handler)
        handler();
}

} // namespace

// m_bus starts as an unconnected placeholder; claim() puts the real connection in once the name is
// won.
CommandService::CommandService(QObject* parent) : QObject(parent), m_bus(QString())
{
    qDBusRegisterMetaType<QByteArrayList>();
}

CommandService::~CommandService()
{
    // Only what was really taken is given back, so an instance that lost the claim leaves the
    // holder's name alone.
    if (m_serving)
        m_bus.unregisterObject(ObjectPath);
    if (m_claimed)
        m_bus.unregisterService(ServiceName);
}

CommandService::Claim CommandService::claim(QDBusConnection bus)
{
    if (m_claimed)
        return Claim::Taken;
    QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr;
    if (!names)
        return Claim::NoBus;
    // Not queued for the name: a second player hands its work to the first.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = names->registerService(
        ServiceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Claim::NoBus;
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return Claim::HeldByAnother;
    m_bus = bus;
    m_claimed = true;
    return Claim::Taken;
}

bool CommandService::serve(Handlers handlers)
{
    if (!m_claimed || m_serving)
        return false;
    // Stored before the export, so no command can arrive ahead of its handler.
    m_handlers = std::move(handlers);
    m_serving = m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots);
    return m_serving;
}

void CommandService::ToggleWindow()
{
    run(m_handlers.toggleWindow);
}

void CommandService::Next()
{
    run(m_handlers.next);
}

void CommandService::Previous()
{
    run(m_handlers.previous);
}

void CommandService::PlayPause()
{
    run(m_handlers.playPause);
}

void CommandService::Open(const QByteArrayList& paths, const QString& activationToken)
{
    // Queued, so the caller's reply does not wait for the opening; Done therefore means accepted,
    // not opened. With this as context, the call is dropped if the service is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, paths, activationToken] {
            if (m_handlers.open)
                m_handlers.open(paths, activationToken);
        },
        Qt::QueuedConnection);
}

CommandOutcome SendPlayerCommand(const QString& method, QString* error, QDBusConnection bus,
                                 const QVariantList& arguments)
{
    if (!bus.isConnected())
        return CommandOutcome::NoPlayer;
    qDBusRegisterMetaType<QByteArrayList>();
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface, method);
    call.setArguments(arguments);
    // A player is never started by the bus for a command.
    call.setAutoStartService(false);
    const QDeadlineTimer deadline(CallTimeoutMs);
    QDBusMessage reply;
    for (;;) {
        // All attempts share one deadline: after 1200 ms of retries the next call may take 3800
        // ms. The floor of 1 keeps the timeout positive once time is up.
        reply = bus.call(call, QDBus::Block, int(std::max<qint64>(deadline.remainingTime(), 1)));
        // A player that has just taken the name offers its commands once
        // its window is drawn, a moment later.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownObject") || deadline.hasExpired())
            break;
        QThread::msleep(50);
    }
    if (reply.type() == QDBusMessage::ReplyMessage)
        return CommandOutcome::Done;
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return CommandOutcome::NoPlayer;
    // error may be null, and is left untouched for Done and NoPlayer.
    if (error)
        *error = reply.errorMessage().isEmpty() ? name : reply.errorMessage();
    return CommandOutcome::Failed;
}
