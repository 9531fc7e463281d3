// A stand-in for the desktop services a Wayland session offers on the
// session bus, for the tests: the global shortcuts portal and a
// StatusNotifier watcher with its host. It prints what clients ask of it,
// one line each, and acts as the desktop when a test tells it to.
//
//   fake_desktop [--shortcuts answer|partial|refuse|silent|without] [--tray]
//
// --shortcuts: own org.freedesktop.portal.Desktop. "answer" grants every
//   session and binds every shortcut asked for; "refuse" grants the session
//   and refuses the binding (response 1); "silent" never answers a
//   request; "without" offers the portal without the GlobalShortcuts
//   interface, as a desktop whose portal lacks it.
// --tray: own org.kde.StatusNotifierWatcher, with a host registered.
//
// Printed: "ready" once the names are taken; "CreateSession <options>";
// "BindShortcuts <session> <parent window>" followed by one line
// "shortcut <id> description=<text> preferred_trigger=<trigger>" for each
// shortcut; "CloseSession <session>"; "item <service> <path>" for each
// StatusNotifier item registered.
//
// Told over the bus (name cn.qingyou.Test.FakeDesktop, object /, interface
// cn.qingyou.Test.FakeDesktop): Activate(s id) sends Activated for that
// shortcut of the last session; ItemActivate(), ItemContextMenu() and
// ItemSecondaryActivate() call that method of the last item (at 0, 0).
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QTimer>

#include <cstdio>

namespace {

const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString Shortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString WatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString ControlName = QStringLiteral("cn.qingyou.Test.FakeDesktop");
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& a, const Shortcut& s)
{
    a.beginStructure();
    a << s.id << s.properties;
    a.endStructure();
    return a;
}

const QDBusArgument& operator>>(const QDBusArgument& a, Shortcut& s)
{
    a.beginStructure();
    a >> s.id >> s.properties;
    a.endStructure();
    return a;
}

} // namespace

Q_DECLARE_METATYPE(Shortcut)

namespace {

QString describe(const QVariantMap& map)
{
    QStringList parts;
    for (auto it = map.begin(); it != map.end(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value().toString();
    return parts.join(QLatin1Char(' '));
}

const char* WatcherXml = R"(  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
)";

class FakeDesktop : public QDBusVirtualObject {
public:
    QString shortcutsMode;
    bool tray = false;

    QString introspect(const QString& path) const override
    {
        if (path == QLatin1String("/StatusNotifierWatcher"))
            return QString::fromLatin1(WatcherXml);
        return QString();
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        m_bus = connection;
        const QString interface = message.interface();
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (interface == QLatin1String("org.freedesktop.DBus.Introspectable")) {
            reply(message, {QStringLiteral("<node>\n%1</node>\n").arg(introspect(message.path()))});
            return true;
        }
        if (message.path() == QLatin1String("/StatusNotifierWatcher"))
            return watcher(message, member, args);
        if (message.path() == QLatin1String("/") && interface == ControlName)
            return control(message, member, args);
        if (message.path() == PortalPath && interface == Properties && member == QLatin1String("Get")) {
            if (shortcutsMode == QLatin1String("without") || args.value(0).toString() != Shortcuts)
                return replyError(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
            reply(message, {QVariant::fromValue(QDBusVariant(QVariant(1u)))});
            return true;
        }
        if (message.path().startsWith(PortalPath + QStringLiteral("/session/")) && member == QLatin1String("Close")) {
            say(QStringLiteral("CloseSession %1").arg(message.path()));
            reply(message, {});
            return true;
        }
        if (message.path() != PortalPath || interface != Shortcuts || shortcutsMode == QLatin1String("without"))
            return replyError(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
        if (member == QLatin1String("CreateSession"))
            return createSession(message, args);
        if (member == QLatin1String("BindShortcuts"))
            return bindShortcuts(message, args);
        return replyError(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    }

private:
    void reply(const QDBusMessage& message, const QList<QVariant>& values)
    {
        QDBusMessage r = message.createReply(values);
        m_bus.send(r);
    }

    bool replyError(const QDBusMessage& message, const QString& name)
    {
        m_bus.send(message.createErrorReply(name, QStringLiteral("not here")));
        return true;
    }

    QString senderPart(const QDBusMessage& message) const
    {
        QString s = message.service();
        if (s.startsWith(QLatin1Char(':')))
            s.remove(0, 1);
        return s.replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    // Answers a request a moment after its reply, as a portal does.
    void respond(const QString& request, uint code, const QVariantMap& results)
    {
        if (shortcutsMode == QLatin1String("silent"))
            return;
        QTimer::singleShot(20, [this, request, code, results] {
            QDBusMessage signal =
                QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << code << results;
            m_bus.send(signal);
        });
    }

    bool createSession(const QDBusMessage& message, const QList<QVariant>& args)
    {
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
        say(QStringLiteral("CreateSession %1").arg(describe(options)));
        const QString request = PortalPath + QStringLiteral("/request/") + senderPart(message) + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token"), QStringLiteral("t1")).toString();
        m_session = PortalPath + QStringLiteral("/session/") + senderPart(message) + QLatin1Char('/') +
                    options.value(QStringLiteral("session_handle_token"), QStringLiteral("s1")).toString();
        reply(message, {QVariant::fromValue(QDBusObjectPath(request))});
        respond(request, 0, {{QStringLiteral("session_handle"), m_session}});
        return true;
    }

    bool bindShortcuts(const QDBusMessage& message, const QList<QVariant>& args)
    {
        const QString session = args.value(0).value<QDBusObjectPath>().path();
        const QList<Shortcut> shortcuts = qdbus_cast<QList<Shortcut>>(args.value(1));
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
        say(QStringLiteral("BindShortcuts %1 '%2'").arg(session, args.value(2).toString()));
        QList<Shortcut> bound;
        for (const Shortcut& s : shortcuts) {
            say(QStringLiteral("shortcut %1 %2").arg(s.id, describe(s.properties)));
            if (shortcutsMode == QLatin1String("partial") && &s == &shortcuts.at(1))
                continue;
            bound.push_back({s.id,
                             {{QStringLiteral("description"), s.properties.value(QStringLiteral("description"))},
                              {QStringLiteral("trigger_description"),
                               s.properties.value(QStringLiteral("preferred_trigger"))}}});
        }
        const QString request = PortalPath + QStringLiteral("/request/") + senderPart(message) + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token"), QStringLiteral("t2")).toString();
        reply(message, {QVariant::fromValue(QDBusObjectPath(request))});
        if (shortcutsMode == QLatin1String("refuse"))
            respond(request, 1, {});
        else
            respond(request, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(bound)}});
        return true;
    }

    bool watcher(const QDBusMessage& message, const QString& member, const QList<QVariant>& args)
    {
        if (member == QLatin1String("RegisterStatusNotifierItem")) {
            QString service = args.value(0).toString();
            QString path = QStringLiteral("/StatusNotifierItem");
            if (service.startsWith(QLatin1Char('/'))) {
                path = service;
                service = message.service();
            }
            m_itemService = service;
            m_itemPath = path;
            m_items << service;
            say(QStringLiteral("item %1 %2").arg(service, path));
            reply(message, {});
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"), WatcherName,
                                                             QStringLiteral("StatusNotifierItemRegistered"));
            signal << service;
            m_bus.send(signal);
            return true;
        }
        if (member == QLatin1String("RegisterStatusNotifierHost")) {
            reply(message, {});
            return true;
        }
        if (message.interface() == Properties) {
            const QString name = args.value(1).toString();
            QVariant value;
            if (name == QLatin1String("IsStatusNotifierHostRegistered"))
                value = true;
            else if (name == QLatin1String("ProtocolVersion"))
                value = 0;
            else if (name == QLatin1String("RegisteredStatusNotifierItems"))
                value = m_items;
            if (member == QLatin1String("GetAll")) {
                reply(message, {QVariantMap{{QStringLiteral("IsStatusNotifierHostRegistered"), true},
                                            {QStringLiteral("ProtocolVersion"), 0},
                                            {QStringLiteral("RegisteredStatusNotifierItems"), m_items}}});
                return true;
            }
            if (!value.isValid())
                return replyError(message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
            reply(message, {QVariant::fromValue(QDBusVariant(value))});
            return true;
        }
        return replyError(message, QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"));
    }

    bool control(const QDBusMessage& message, const QString& member, const QList<QVariant>& args)
    {
        if (member == QLatin1String("Activate")) {
            if (m_session.isEmpty())
                return replyError(message, QStringLiteral("org.freedesktop.DBus.Error.Failed"));
            QDBusMessage signal = QDBusMessage::createSignal(PortalPath, Shortcuts, QStringLiteral("Activated"));
            signal << QVariant::fromValue(QDBusObjectPath(m_session)) << args.value(0).toString()
                   << quint64(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
            m_bus.send(signal);
            reply(message, {});
            return true;
        }
        const QString method = member == QLatin1String("ItemActivate")          ? QStringLiteral("Activate")
                               : member == QLatin1String("ItemContextMenu")     ? QStringLiteral("ContextMenu")
                               : member == QLatin1String("ItemSecondaryActivate") ? QStringLiteral("SecondaryActivate")
                                                                                  : QString();
        if (method.isEmpty() || m_itemService.isEmpty())
            return replyError(message, QStringLiteral("org.freedesktop.DBus.Error.Failed"));
        QDBusMessage call = QDBusMessage::createMethodCall(m_itemService, m_itemPath,
                                                           QStringLiteral("org.kde.StatusNotifierItem"), method);
        call << 0 << 0;
        const QDBusMessage result = m_bus.call(call, QDBus::Block, 5000);
        if (result.type() == QDBusMessage::ErrorMessage)
            return replyError(message, result.errorName());
        reply(message, {});
        return true;
    }

    QDBusConnection m_bus{QString()};
    QString m_session;
    QString m_itemService;
    QString m_itemPath;
    QStringList m_items;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    FakeDesktop desktop;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--shortcuts") && i + 1 < args.size())
            desktop.shortcutsMode = args[++i];
        else if (args[i] == QLatin1String("--tray"))
            desktop.tray = true;
        else {
            say(QStringLiteral("usage: fake_desktop [--shortcuts answer|partial|refuse|silent|without] [--tray]"));
            return 2;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        say(QStringLiteral("no session bus"));
        return 1;
    }
    auto take = [&bus](const QString& name) {
        if (!bus.registerService(name)) {
            say(QStringLiteral("cannot take %1").arg(name));
            std::exit(1);
        }
    };
    bus.registerVirtualObject(QStringLiteral("/"), &desktop, QDBusConnection::SubPath);
    take(ControlName);
    if (!desktop.shortcutsMode.isEmpty())
        take(QStringLiteral("org.freedesktop.portal.Desktop"));
    if (desktop.tray)
        take(WatcherName);
    say(QStringLiteral("ready"));
    return app.exec();
}
