/*
 * Carries one-word commands from a second process to the running player over D-Bus. CommandService
 * holds the receiving end: start claims the name and exports the slots, which pass each call to
 * its handler. SendPlayerCommand is the sending end and needs no CommandService object, only the
 * same name, path and interface.
 */
#include "platform/desktop/dbus/CommandService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace {

const QString ServiceName = QStringLiteral("cn.qingyou.Player");
const QString ObjectPath = QStringLiteral("/cn/qingyou/Player");
// Must equal the Q_CLASSINFO text in the header, under which Qt exports the slots; otherwise calls
// would not find their method.
const QString Interface = QStringLiteral("cn.qingyou.Player.Commands");
constexpr int CallTimeoutMs = 5000;

// An unset handler is skipped, and the sender still gets a normal reply.
void run(const std::function<void()>& handler)
{
    if (handler)
        handler();
}

} // namespace

CommandService::CommandService(Handlers handlers, QObject* parent)
    : QObject(parent), m_handlers(std::move(handlers)), m_bus(QString())
{
}

CommandService::~CommandService()
{
    // Without a successful start nothing is registered, and m_bus is still the unconnected
    // placeholder from the constructor.
    if (!m_started)
        return;
    m_bus.unregisterObject(ObjectPath);
    m_bus.unregisterService(ServiceName);
}

bool CommandService::start(QDBusConnection bus)
{
    if (m_started || !bus.isConnected())
        return false;
    // Not queued for the name: a second player leaves the commands to the
    // first, which the command line would reach anyway.
    QDBusConnectionInterface* names = bus.interface();
    if (!names)
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = names->registerService(
        ServiceName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return false;
    if (!bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        // Gives the name back, so that it does not stay taken by a process that answers no
        // commands.
        bus.unregisterService(ServiceName);
        return false;
    }
    m_bus = bus;
    m_started = true;
    return true;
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

CommandOutcome SendPlayerCommand(const QString& method, QString* error, QDBusConnection bus)
{
    if (!bus.isConnected())
        return CommandOutcome::NoPlayer;
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface, method);
    // A player is never started by the bus for a command.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return CommandOutcome::Done;
    const QString name = reply.errorName();
    // These two errors mean that nobody owns the name. Others, a timeout among them, count as
    // Failed, and only then is error written.
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return CommandOutcome::NoPlayer;
    if (error)
        *error = reply.errorMessage().isEmpty() ? name : reply.errorMessage();
    return CommandOutcome::Failed;
}
