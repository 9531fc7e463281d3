// A stand-in for the desktop services a Wayland session offers on the
// session bus, for the tests: the global shortcuts portal and a
// StatusNotifier watcher with its host. It prints what clients ask of it,
// one line each, and acts as the desktop when a test tells it to.
//
//   fake_desktop [--shortcuts MODE] [--answer-after MS] [--tray] [--host-after MS] [--watcher-answers HOW]
//
// --shortcuts: own org.freedesktop.portal.Desktop. MODE is one of
//   answer   the standard portal: BindShortcuts binds every shortcut asked
//            for; ListShortcuts answers those the session has bound
//   partial  as answer, but the second shortcut asked for is not bound
//   other    as answer, but binds the second shortcut on CTRL+n, leaves
//            out the third and adds one nobody asked for, volume-up
//   refuse   grants the session and refuses the binding (response 1)
//   silent   never answers a request
//   late     answers each request 6 s after it, past the player's time-out
//   vanish   answers CreateSession, then leaves the bus at the next request
//            without answering it
//   without  offers the portal without the GlobalShortcuts interface
//   plasma5  as Plasma 5.27's portal: the shortcuts in CreateSession's
//            options are registered in a component named after the session
//            token (the app id of a program outside a sandbox is empty),
//            each on its preferred trigger unless another component holds
//            that trigger, and kept while the fake runs; a component seen
//            before keeps its triggers. CreateSession's and ListShortcuts'
//            answers list the session's shortcuts, each described by the
//            trigger asked for ("Alt+X"), as Plasma's does even where the
//            component did not get it. BindShortcuts ignores its list,
//            opens the shortcut settings (printed) and answers the
//            session's shortcuts.
// --answer-after MS: the portal is busy for MS milliseconds from the first
//   question about shortcuts made of it: each call made before then is
//   answered only then.
// --tray: own org.kde.StatusNotifierWatcher, with a host registered;
//   --host-after MS: the host registers only MS milliseconds after start.
//   --watcher-answers HOW: how the watcher answers the question whether a
//   host is registered (a Get of IsStatusNotifierHostRegistered): after:MS
//   as a watcher busy for its first MS milliseconds, each question asked
//   before then answered only then; never: not at all; errors:N: the first
//   N questions with an error, then as usual.
//
// Printed: "ready" once the names are taken; "CreateSession <options>";
// "ListShortcuts <session>"; "BindShortcuts <session> <parent window>"
// followed by one line "shortcut <id> description=<text>
// preferred_trigger=<trigger>" for each shortcut; in plasma5 mode
// "component <name> <id>=<trigger>..." after each CreateSession and
// "systemsettings kcm_keys <component>" for each BindShortcuts;
// "CloseSession <session>"; "responded <request> <code>" as each request is
// answered; "vanish" before leaving; "host" when the host
// registers late; "item <service> <path>" for each StatusNotifier item
// registered; "asked <ms>" for each question whether a host is registered,
// with the milliseconds since the start.
//
// Told over the bus (name cn.qingyou.Test.FakeDesktop, object /, interface
// cn.qingyou.Test.FakeDesktop): Activate(s id) sends Activated for that
// shortcut of the last session; Press(s trigger), in plasma5 mode, sends
// Activated for the shortcut on that trigger ("Alt+X") to the last session
// of the component that holds it, as a real key press would;
// ItemActivate(), ItemContextMenu() and ItemSecondaryActivate() call that
// method of the last item (at 0, 0); OtherItem() sends the watcher's
// StatusNotifierItemRegistered signal, as for an item of another program.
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
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

// A trigger as Plasma 5.27 describes it: "ALT+x" is "Alt+X".
QString plasmaTrigger(const QString& asked)
{
    QStringList parts = asked.split(QLatin1Char('+'));
    for (QString& part : parts)
        part = part.size() == 1 ? part.toUpper() : part.left(1).toUpper() + part.mid(1).toLower();
    return parts.join(QLatin1Char('+'));
}

class FakeDesktop : public QDBusVirtualObject {
public:
    QString shortcutsMode;
    bool tray = false;
    bool hostRegistered = true;
    // How the host question is answered (--watcher-answers).
    QString watcherAnswers;
    int watcherBusyMs = 0;
    int watcherErrors = 0;
    QElapsedTimer sinceStart;
    int portalBusyMs = 0;
    // Plasma 5.27's shortcut components, by name: each shortcut's trigger
    // by id, in the order registered.
    QMap<QString, QList<QPair<QString, QString>>> components;

    void registerHost()
    {
        hostRegistered = true;
        say(QStringLiteral("host"));
        m_bus.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"), WatcherName,
                                              QStringLiteral("StatusNotifierHostRegistered")));
    }

    void setBus(const QDBusConnection& bus) { m_bus = bus; }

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
        if (message.path().startsWith(PortalPath) && portalBusyMs > 0) {
            // Counted from the first question about shortcuts: other clients
            // (a GTK bar reading the desktop's settings) may ask first.
            if (!m_portalAsked.isValid() && (interface == Shortcuts || args.value(0).toString() == Shortcuts))
                m_portalAsked.start();
            if (m_portalAsked.isValid() && m_portalAsked.elapsed() < portalBusyMs) {
                message.setDelayedReply(true);
                QTimer::singleShot(int(portalBusyMs - m_portalAsked.elapsed()),
                                   [this, message] { handleMessage(message, m_bus); });
                return true;
            }
        }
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
        if (member == QLatin1String("ListShortcuts"))
            return listShortcuts(message, args);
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
        QTimer::singleShot(shortcutsMode == QLatin1String("late") ? 6000 : 20, [this, request, code, results] {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << code << results;
            say(QStringLiteral("responded %1 %2").arg(request).arg(code));
            m_bus.send(signal);
        });
    }

    QString requestPath(const QDBusMessage& message, const QVariantMap& options, const QString& fallback) const
    {
        return PortalPath + QStringLiteral("/request/") + senderPart(message) + QLatin1Char('/') +
               options.value(QStringLiteral("handle_token"), fallback).toString();
    }

    // A portal that leaves the bus in the middle of a request.
    void vanishIfAsked()
    {
        if (shortcutsMode != QLatin1String("vanish"))
            return;
        say(QStringLiteral("vanish"));
        std::exit(0);
    }

    bool createSession(const QDBusMessage& message, const QList<QVariant>& args)
    {
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
        say(QStringLiteral("CreateSession %1").arg(describe(options)));
        const QString request = requestPath(message, options, QStringLiteral("t1"));
        const QString token = options.value(QStringLiteral("session_handle_token"), QStringLiteral("s1")).toString();
        m_session = PortalPath + QStringLiteral("/session/") + senderPart(message) + QLatin1Char('/') + token;
        m_sessionBound.clear();
        reply(message, {QVariant::fromValue(QDBusObjectPath(request))});
        QVariantMap results{{QStringLiteral("session_handle"), m_session}};
        if (shortcutsMode == QLatin1String("plasma5")) {
            m_component = token;
            m_componentSessions[token] = m_session;
            registerInComponent(qdbus_cast<QList<Shortcut>>(options.value(QStringLiteral("shortcuts"))));
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(sessionShortcuts()));
        }
        respond(request, 0, results);
        return true;
    }

    // Plasma 5.27: the session's shortcuts are those its creation named,
    // kept in its component with the triggers the component holds.
    void registerInComponent(const QList<Shortcut>& shortcuts)
    {
        QList<QPair<QString, QString>>& component = components[m_component];
        QStringList line;
        for (const Shortcut& s : shortcuts) {
            const QString trigger = plasmaTrigger(s.properties.value(QStringLiteral("preferred_trigger")).toString());
            m_triggers[s.id] = trigger;
            auto known = std::find_if(component.begin(), component.end(),
                                      [&s](const QPair<QString, QString>& p) { return p.first == s.id; });
            if (known == component.end()) {
                component.push_back({s.id, holder(trigger).isEmpty() ? trigger : QString()});
                known = component.end() - 1;
            }
            m_sessionBound << s.id;
            line << known->first + QLatin1Char('=') + known->second;
        }
        say(QStringLiteral("component %1 %2").arg(m_component, line.join(QLatin1Char(' '))));
    }

    // The component that holds a trigger, if any.
    QString holder(const QString& trigger) const
    {
        for (auto it = components.begin(); it != components.end(); ++it)
            for (const auto& [id, held] : it.value())
                if (!trigger.isEmpty() && held == trigger)
                    return it.key();
        return QString();
    }

    QList<Shortcut> sessionShortcuts() const
    {
        QList<Shortcut> list;
        if (shortcutsMode == QLatin1String("plasma5")) {
            for (const auto& entry : components.value(m_component))
                if (m_sessionBound.contains(entry.first))
                    list.push_back({entry.first,
                                    {{QStringLiteral("description"), entry.first},
                                     {QStringLiteral("trigger_description"), m_triggers.value(entry.first)}}});
            return list;
        }
        for (const QString& id : m_sessionBound)
            list.push_back({id, {{QStringLiteral("trigger_description"), m_triggers.value(id)}}});
        return list;
    }

    bool listShortcuts(const QDBusMessage& message, const QList<QVariant>& args)
    {
        say(QStringLiteral("ListShortcuts %1").arg(args.value(0).value<QDBusObjectPath>().path()));
        vanishIfAsked();
        const QString request = requestPath(message, qdbus_cast<QVariantMap>(args.value(1)), QStringLiteral("t3"));
        reply(message, {QVariant::fromValue(QDBusObjectPath(request))});
        respond(request, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(sessionShortcuts())}});
        return true;
    }

    bool bindShortcuts(const QDBusMessage& message, const QList<QVariant>& args)
    {
        const QString session = args.value(0).value<QDBusObjectPath>().path();
        const QList<Shortcut> shortcuts = qdbus_cast<QList<Shortcut>>(args.value(1));
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
        say(QStringLiteral("BindShortcuts %1 '%2'").arg(session, args.value(2).toString()));
        for (const Shortcut& s : shortcuts)
            say(QStringLiteral("shortcut %1 %2").arg(s.id, describe(s.properties)));
        vanishIfAsked();
        const QString request = requestPath(message, options, QStringLiteral("t2"));
        reply(message, {QVariant::fromValue(QDBusObjectPath(request))});
        if (shortcutsMode == QLatin1String("plasma5")) {
            say(QStringLiteral("systemsettings kcm_keys %1").arg(m_component));
            respond(request, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(sessionShortcuts())}});
            return true;
        }
        if (shortcutsMode == QLatin1String("refuse")) {
            respond(request, 1, {});
            return true;
        }
        const bool other = shortcutsMode == QLatin1String("other");
        for (int i = 0; i < shortcuts.size(); ++i) {
            const Shortcut& s = shortcuts.at(i);
            if ((shortcutsMode == QLatin1String("partial") && i == 1) || (other && i == 2))
                continue;
            m_sessionBound << s.id;
            m_triggers[s.id] = other && i == 1 ? QStringLiteral("CTRL+n")
                                               : s.properties.value(QStringLiteral("preferred_trigger")).toString();
        }
        if (other) {
            m_sessionBound << QStringLiteral("volume-up");
            m_triggers[QStringLiteral("volume-up")] = QStringLiteral("ALT+u");
        }
        respond(request, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(sessionShortcuts())}});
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
        if (message.interface() == Properties && member == QLatin1String("Get") &&
            args.value(1).toString() == QLatin1String("IsStatusNotifierHostRegistered")) {
            const qint64 now = sinceStart.elapsed();
            say(QStringLiteral("asked %1").arg(now));
            if (watcherAnswers == QLatin1String("never")) {
                message.setDelayedReply(true);
                m_unanswered << message;
                return true;
            }
            if (watcherAnswers == QLatin1String("errors") && watcherErrors > 0) {
                --watcherErrors;
                return replyError(message, QStringLiteral("org.freedesktop.DBus.Error.Failed"));
            }
            if (watcherAnswers == QLatin1String("after") && now < watcherBusyMs) {
                message.setDelayedReply(true);
                QTimer::singleShot(int(watcherBusyMs - now), [this, message] {
                    reply(message, {QVariant::fromValue(QDBusVariant(QVariant(hostRegistered)))});
                });
                return true;
            }
        }
        if (message.interface() == Properties) {
            const QString name = args.value(1).toString();
            QVariant value;
            if (name == QLatin1String("IsStatusNotifierHostRegistered"))
                value = hostRegistered;
            else if (name == QLatin1String("ProtocolVersion"))
                value = 0;
            else if (name == QLatin1String("RegisteredStatusNotifierItems"))
                value = m_items;
            if (member == QLatin1String("GetAll")) {
                reply(message, {QVariantMap{{QStringLiteral("IsStatusNotifierHostRegistered"), hostRegistered},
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
        if (member == QLatin1String("OtherItem")) {
            QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"), WatcherName,
                                                             QStringLiteral("StatusNotifierItemRegistered"));
            signal << QStringLiteral(":1.999/StatusNotifierItem");
            m_bus.send(signal);
            reply(message, {});
            return true;
        }
        if (member == QLatin1String("Activate") || member == QLatin1String("Press")) {
            QString session = m_session;
            QString id = args.value(0).toString();
            if (member == QLatin1String("Press")) {
                // The key goes to the component that holds it, whether or
                // not its program still runs.
                const QString component = holder(id);
                session = m_componentSessions.value(component);
                id.clear();
                for (const auto& [shortcut, trigger] : components.value(component))
                    if (trigger == args.value(0).toString())
                        id = shortcut;
                say(QStringLiteral("press %1 %2 %3").arg(args.value(0).toString(), component, id));
            }
            if (session.isEmpty() || id.isEmpty())
                return replyError(message, QStringLiteral("org.freedesktop.DBus.Error.Failed"));
            QDBusMessage signal = QDBusMessage::createSignal(PortalPath, Shortcuts, QStringLiteral("Activated"));
            signal << QVariant::fromValue(QDBusObjectPath(session)) << id
                   << quint64(QDateTime::currentMSecsSinceEpoch()) << QVariantMap();
            m_bus.send(signal);
            reply(message, {});
            return true;
        }
        const QString method = member == QLatin1String("ItemActivate")            ? QStringLiteral("Activate")
                               : member == QLatin1String("ItemContextMenu")       ? QStringLiteral("ContextMenu")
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
    // The shortcuts bound in the last session, and their triggers as
    // described.
    QStringList m_sessionBound;
    QMap<QString, QString> m_triggers;
    // Plasma 5.27: the last session's component, and each component's last
    // session.
    QString m_component;
    QMap<QString, QString> m_componentSessions;
    QString m_itemService;
    QString m_itemPath;
    QStringList m_items;
    // Since the first call of the portal (--answer-after).
    QElapsedTimer m_portalAsked;
    // Questions never answered, kept so that their callers wait.
    QList<QDBusMessage> m_unanswered;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    FakeDesktop desktop;
    desktop.sinceStart.start();
    const QStringList args = app.arguments();
    const QStringList modes{QStringLiteral("answer"), QStringLiteral("partial"), QStringLiteral("other"),
                            QStringLiteral("refuse"), QStringLiteral("silent"),  QStringLiteral("late"),
                            QStringLiteral("vanish"), QStringLiteral("without"), QStringLiteral("plasma5")};
    int hostAfter = -1;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--shortcuts") && i + 1 < args.size() && modes.contains(args[i + 1]))
            desktop.shortcutsMode = args[++i];
        else if (args[i] == QLatin1String("--answer-after") && i + 1 < args.size())
            desktop.portalBusyMs = args[++i].toInt();
        else if (args[i] == QLatin1String("--tray"))
            desktop.tray = true;
        else if (args[i] == QLatin1String("--host-after") && i + 1 < args.size())
            hostAfter = args[++i].toInt();
        else if (args[i] == QLatin1String("--watcher-answers") && i + 1 < args.size()) {
            const QStringList how = args[++i].split(QLatin1Char(':'));
            desktop.watcherAnswers = how.value(0);
            desktop.watcherBusyMs = desktop.watcherErrors = how.value(1).toInt();
        } else {
            say(QStringLiteral("usage: fake_desktop [--shortcuts %1] [--answer-after MS] [--tray] [--host-after MS] "
                               "[--watcher-answers after:MS|never|errors:N]")
                    .arg(modes.join(QLatin1Char('|'))));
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
    desktop.setBus(bus);
    if (desktop.tray) {
        desktop.hostRegistered = hostAfter < 0;
        take(WatcherName);
        if (hostAfter >= 0)
            QTimer::singleShot(hostAfter, [&desktop] { desktop.registerHost(); });
    }
    say(QStringLiteral("ready"));
    return app.exec();
}
