#include "platform/desktop/hotkeys/HotkeysPortal.h"

#include "platform/desktop/hotkeys/Hotkeys.h"
#include "platform/desktop/hotkeys/HotkeysMatch.h"
#include "platform/toolkit/FeedbackReceiver.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// The session's name, the same at every start. Plasma 5.27 keeps the keys
// of a program without an app id (any program not in a sandbox) under the
// session's name: a new name at each start would make a new set of
// shortcuts each time, and the keys would stay with the first.
const QString SessionToken = QStringLiteral("qingyou_player");
constexpr int AnswerTimeoutMs = 5000;
constexpr int FirstHotkeyId = 33001;

// One element of the portal's shortcut lists: an id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// The trigger as the XDG shortcuts standard writes it ("ALT+c"): the
// modifiers, then the key's xkb keysym name; empty for keys that cannot be
// registered.
QString triggerFor(int keys, int keyCode)
{
    const std::uint32_t keysym = HotkeysMatch::keysymForKeyCode(keyCode);
    if (HotkeysMatch::modifiersForKeys(keys) <= 0 || keysym == 0)
        return QString();
    QStringList parts;
    if (keys & HotkeyCtrl)
        parts << QStringLiteral("CTRL");
    if (keys & HotkeyShift)
        parts << QStringLiteral("SHIFT");
    if (keys & HotkeyAlt)
        parts << QStringLiteral("ALT");
    // Letters and digits have keysyms equal to their lower-case ASCII code,
    // and names of that one character.
    parts << QString(QChar(char16_t(keysym)));
    return parts.join(QLatin1Char('+'));
}

// The keys as the help names them ("Alt+X").
QString keysText(int keys, int keyCode)
{
    QString text;
    if (keys & HotkeyCtrl)
        text += QStringLiteral("Ctrl+");
    if (keys & HotkeyShift)
        text += QStringLiteral("Shift+");
    if (keys & HotkeyAlt)
        text += QStringLiteral("Alt+");
    return text + QChar(char16_t(keyCode));
}

// Whether the desktop's description of a trigger names the keys asked for:
// "Alt+X" is "ALT+x", whatever the case and spaces.
bool sameTrigger(QString described, QString asked)
{
    described.remove(QLatin1Char(' '));
    asked.remove(QLatin1Char(' '));
    return described.compare(asked, Qt::CaseInsensitive) == 0;
}

// A session handle in an answer: specified as a string, sent as an object
// path by some desktops.
QString pathText(const QVariant& value)
{
    if (value.canConvert<QDBusObjectPath>() && value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

class PortalHotkeys final : public QObject, public HotkeyService {
    Q_OBJECT
public:
    explicit PortalHotkeys(std::vector<PlannedHotkey> planned) : m_planned(std::move(planned))
    {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] { endExchange(Outcome::NoAnswer); });
    }

    ~PortalHotkeys() override { closeSession(); }

    int RegisterHotkey(QWidget* owner, FeedbackReceiver* receiver, int keys, int keyCode) override
    {
        // Every call takes the next id, as on X11.
        const int id = m_nextId++;
        if (!m_watching) {
            m_watching = true;
            watchPortal();
        }
        if (!receiver || !m_bus.isConnected())
            return 0;
        for (const PlannedHotkey& planned : m_planned) {
            if (planned.keys != keys || planned.keyCode != keyCode)
                continue;
            if (triggerFor(keys, keyCode).isEmpty() || planned.name.isEmpty() || taken(planned.name))
                return 0;
            m_registrations.push_back({id, planned.name, owner, receiver});
            if (owner)
                connect(owner, &QObject::destroyed, this, &PortalHotkeys::dropOwner, Qt::UniqueConnection);
            return id;
        }
        return 0;
    }

private slots:
    void onResponse(const QDBusMessage& message)
    {
        if (m_waitingFor.isEmpty() || message.path() != m_waitingFor || m_answered)
            return;
        const QList<QVariant> args = message.arguments();
        m_answered = true;
        m_answerCode = args.value(0).toUInt();
        m_answerResults = qdbus_cast<QVariantMap>(args.value(1));
        if (m_replied)
            endRequest(m_answerCode == 0 ? Outcome::Answered : Outcome::Refused);
    }

    void onActivated(const QDBusMessage& message)
    {
        const QList<QVariant> args = message.arguments();
        if (m_session.isEmpty() || pathText(args.value(0)) != m_session)
            return;
        const QString name = args.value(1).toString();
        if (m_bound.value(name).isEmpty())
            return;
        for (const Registration& registration : m_registrations) {
            if (registration.name != name)
                continue;
            // Copied out: the handler may end the owner, which changes the
            // list.
            const int id = registration.id;
            FeedbackReceiver* receiver = registration.receiver;
            receiver->RaiseFeedback(id, 0);
            return;
        }
    }

    void dropOwner(QObject* gone)
    {
        m_registrations.erase(std::remove_if(m_registrations.begin(), m_registrations.end(),
                                             [gone](const Registration& r) { return r.owner == gone; }),
                              m_registrations.end());
        // Nobody left to hear the keys: give them back to the desktop.
        if (m_registrations.empty()) {
            if (m_exchanging)
                stopExchange();
            closeSession();
        }
    }

    // The portal left the bus, came, or was replaced. A request waited for
    // gets no answer, and a session it held is gone with it; a portal that
    // comes (again) is asked for the keys, under the same session name, so
    // a desktop that kept them binds them without asking the user.
    void onPortalOwner(const QString&, const QString& oldOwner, const QString& newOwner)
    {
        if (!oldOwner.isEmpty()) {
            if (m_exchanging) {
                endExchange(Outcome::Gone);
            } else if (!m_session.isEmpty()) {
                m_session.clear();
                m_bound.clear();
                say(QStringLiteral("the desktop's shortcut portal went away; the hotkeys are off"));
            }
        }
        // A portal the bus starts for the first question comes while that
        // question waits; it answers it.
        if (!newOwner.isEmpty() && !m_registrations.empty() && !m_exchanging) {
            m_session.clear();
            m_bound.clear();
            // A portal started again finds the desktop's back end still
            // holding the session its predecessor made for this connection,
            // under the same handle, and refuses to make it again (Plasma
            // 5.27's does). A connection of its own gives the session a new
            // handle under the same name, so the desktop keeps its keys.
            const QString name = QStringLiteral("qingyou-portal-%1").arg(++m_connections);
            const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            if (!bus.isConnected())
                return;
            useConnection(bus);
            setUp();
        }
    }

private:
    struct Registration {
        int id = 0;
        QString name;
        QObject* owner = nullptr;
        FeedbackReceiver* receiver = nullptr;
    };

    enum class Outcome { Answered, Missing, Refused, NoAnswer, Gone };
    using Then = std::function<void(Outcome)>;

    bool taken(const QString& name) const
    {
        return std::any_of(m_registrations.begin(), m_registrations.end(),
                           [&name](const Registration& r) { return r.name == name; });
    }

    void say(const QString& what) const
    {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(QCoreApplication::applicationName()), qUtf8Printable(what));
        std::fflush(stderr);
    }

    QList<PortalShortcut> plannedShortcuts() const
    {
        QList<PortalShortcut> shortcuts;
        for (const PlannedHotkey& planned : m_planned) {
            const QString trigger = triggerFor(planned.keys, planned.keyCode);
            if (trigger.isEmpty() || planned.name.isEmpty())
                continue;
            shortcuts.push_back({planned.name,
                                 {{QStringLiteral("description"), planned.description},
                                  {QStringLiteral("preferred_trigger"), trigger}}});
        }
        return shortcuts;
    }

    // The set-up starts at once, and again whenever the portal's name gets
    // an owner.
    void watchPortal()
    {
        if (plannedShortcuts().empty())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        useConnection(bus);
        auto* watcher = new QDBusServiceWatcher(PortalService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &PortalHotkeys::onPortalOwner);
        // Started once the registrations that follow this first one are
        // made, so that a portal's answer finds them all.
        QTimer::singleShot(0, this, [this] {
            if (!m_registrations.empty() && !m_exchanging && m_session.isEmpty())
                setUp();
        });
    }

    // Every answer comes as a Response signal on a request object; the
    // subscription covers them all, before any request is made.
    void useConnection(const QDBusConnection& bus)
    {
        if (m_bus.isConnected()) {
            m_bus.disconnect(PortalService, QString(), RequestInterface, QStringLiteral("Response"), this,
                             SLOT(onResponse(QDBusMessage)));
            m_bus.disconnect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                             SLOT(onActivated(QDBusMessage)));
            if (m_bus.name() != QDBusConnection::sessionBus().name())
                QDBusConnection::disconnectFromBus(m_bus.name());
        }
        m_bus = bus;
        m_bus.connect(PortalService, QString(), RequestInterface, QStringLiteral("Response"), this,
                      SLOT(onResponse(QDBusMessage)));
        m_bus.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                      SLOT(onActivated(QDBusMessage)));
    }

    // One session for all planned shortcuts, within one deadline for the
    // whole exchange; nothing of it waits: each step runs when the portal
    // answers the one before. The shortcuts go with the session's creation,
    // where Plasma 5.27 takes them (and lists them in its answer); a desktop
    // that does not list them there is asked which it holds, and only when
    // some are still missing is it asked to bind them, the standard way.
    // Plasma 5.27 answers that request by opening its shortcut settings, so
    // it is not made for shortcuts the desktop already holds, with keys or
    // without: which keys they have is the user's choice there.
    void setUp()
    {
        m_exchanging = true;
        ++m_exchange;
        m_deadlineAt = QDeadlineTimer(AnswerTimeoutMs);
        m_deadline.start(AnswerTimeoutMs);

        // Is the interface there? A missing portal, or one without global
        // shortcuts (GNOME's), leaves the keys unbound without a word.
        QDBusMessage version = QDBusMessage::createMethodCall(
            PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        version << ShortcutsInterface << QStringLiteral("version");
        call(version, [this](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage) {
                classify(reply, [this](Outcome outcome) {
                    endExchange(outcome == Outcome::Refused ? Outcome::Missing : outcome);
                });
                return;
            }
            createSession();
        });
    }

    void createSession()
    {
        const QString token = requestToken();
        QDBusMessage create = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                             QStringLiteral("CreateSession"));
        create << QVariantMap{{QStringLiteral("handle_token"), token + QStringLiteral("session")},
                              {QStringLiteral("session_handle_token"), SessionToken},
                              {QStringLiteral("shortcuts"), QVariant::fromValue(plannedShortcuts())}};
        request(create, token + QStringLiteral("session"), [this](Outcome outcome) {
            if (outcome != Outcome::Answered)
                return endExchange(outcome);
            m_session = pathText(m_answerResults.value(QStringLiteral("session_handle")));
            if (m_session.isEmpty())
                return endExchange(Outcome::Refused);
            takeBound();
            if (allListed())
                return takeHeldKeys();
            listShortcuts();
        });
    }

    void listShortcuts()
    {
        const QString token = requestToken();
        QDBusMessage list = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                           QStringLiteral("ListShortcuts"));
        list << QVariant::fromValue(QDBusObjectPath(m_session))
             << QVariantMap{{QStringLiteral("handle_token"), token + QStringLiteral("list")}};
        request(list, token + QStringLiteral("list"), [this](Outcome listed) {
            // A desktop that cannot list is asked to bind all the same.
            if (listed == Outcome::Answered)
                takeBound();
            else if (listed != Outcome::Missing && listed != Outcome::Refused)
                return endExchange(listed);
            if (allListed())
                return takeHeldKeys();
            bindShortcuts();
        });
    }

    void bindShortcuts()
    {
        const QString token = requestToken();
        QDBusMessage bind = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                           QStringLiteral("BindShortcuts"));
        bind << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(plannedShortcuts()) << QString()
             << QVariantMap{{QStringLiteral("handle_token"), token + QStringLiteral("bind")}};
        request(bind, token + QStringLiteral("bind"), [this](Outcome outcome) {
            if (outcome != Outcome::Answered)
                return endExchange(outcome);
            takeBound();
            takeHeldKeys();
        });
    }

    // The shortcuts of the last answer that the program asked for, with the
    // desktop's description of their keys; ids it did not ask for are
    // ignored.
    void takeBound()
    {
        const QVariant list = m_answerResults.value(QStringLiteral("shortcuts"));
        if (!list.isValid())
            return;
        for (const PortalShortcut& bound : qdbus_cast<QList<PortalShortcut>>(list)) {
            const auto planned = std::find_if(m_planned.begin(), m_planned.end(),
                                              [&bound](const PlannedHotkey& p) { return p.name == bound.id; });
            if (planned == m_planned.end())
                continue;
            // A desktop that does not describe the keys is taken to have
            // bound those asked for.
            const QVariant described = bound.properties.value(QStringLiteral("trigger_description"));
            m_bound.insert(bound.id,
                           described.isValid() ? described.toString() : triggerFor(planned->keys, planned->keyCode));
        }
    }

    // Plasma 5.27's portal describes each shortcut by the keys asked for,
    // also when kglobalaccel, which holds the keys, gave it none because
    // another program holds them. Where kglobalaccel keeps the session's
    // shortcuts (a component named after the session), the keys it holds
    // are taken from there instead. The exchange ends here.
    void takeHeldKeys()
    {
        QDBusMessage infos = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/") + SessionToken,
            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("allShortcutInfos"));
        infos << QStringLiteral("default");
        // Asking must not start kglobalaccel on another desktop.
        infos.setAutoStartService(false);
        call(infos, [this](const QDBusMessage& reply) {
            if (reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("a(ssssssaiai)"))
                readHeldKeys(reply);
            endExchange(Outcome::Answered);
        });
    }

    void readHeldKeys(const QDBusMessage& reply)
    {
        // Each: the shortcut's name and friendly name, the component's and
        // the context's, the keys it has, the keys it would have by default.
        const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString name, friendlyName, component, componentName, context, contextName;
            QList<int> keys, defaultKeys;
            list.beginStructure();
            list >> name >> friendlyName >> component >> componentName >> context >> contextName >> keys >> defaultKeys;
            list.endStructure();
            if (!m_bound.contains(name))
                continue;
            const auto key = std::find_if(keys.begin(), keys.end(), [](int k) { return k != 0; });
            m_bound[name] =
                key == keys.end()
                    ? QString()
                    : QKeySequence(QKeyCombination::fromCombined(*key)).toString(QKeySequence::PortableText);
        }
        list.endArray();
    }

    bool allListed() const
    {
        return std::all_of(m_planned.begin(), m_planned.end(),
                           [this](const PlannedHotkey& p) { return m_bound.contains(p.name); });
    }

    // One line for the hotkeys that will not work as the help says: those
    // the desktop did not bind or gave no keys, and those it put on other
    // keys.
    void tellUnbound() const
    {
        QStringList off;
        QStringList moved;
        int working = 0;
        for (const PlannedHotkey& planned : m_planned) {
            const QString keys = keysText(planned.keys, planned.keyCode);
            const QString trigger = m_bound.value(planned.name);
            const QString named = QStringLiteral("%1 (%2)").arg(keys, planned.description);
            if (trigger.isEmpty()) {
                off << named;
                continue;
            }
            ++working;
            if (!sameTrigger(trigger, triggerFor(planned.keys, planned.keyCode)))
                moved << QStringLiteral("%1 is on %2").arg(named, trigger);
        }
        if (off.isEmpty() && moved.isEmpty())
            return;
        QStringList parts;
        if (!off.isEmpty())
            parts << QStringLiteral("off: ") + off.join(QStringLiteral(", "));
        parts << moved;
        say(QStringLiteral("the desktop bound %1 of the %2 hotkeys; %3")
                .arg(working)
                .arg(m_planned.size())
                .arg(parts.join(QStringLiteral("; "))));
    }

    // Sends a call of the exchange; its reply is handled only while the
    // exchange it belongs to runs.
    void call(const QDBusMessage& message, std::function<void(const QDBusMessage&)> handle)
    {
        const int exchange = m_exchange;
        auto* pending = new QDBusPendingCallWatcher(m_bus.asyncCall(message, remaining()), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this, exchange, handle = std::move(handle)](QDBusPendingCallWatcher* watcher) {
                    watcher->deleteLater();
                    if (exchange == m_exchange && m_exchanging)
                        handle(watcher->reply());
                });
    }

    // What an error reply means: a portal that has left the bus (the bus
    // answers for it), one that did not answer in time, a method it does
    // not have, or a refusal.
    void classify(const QDBusMessage& reply, Then then)
    {
        QDBusMessage owned = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        owned << PortalService;
        const QString error = reply.errorName();
        call(owned, [error, then = std::move(then)](const QDBusMessage& answer) {
            if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().value(0).toBool())
                then(error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ? Outcome::Missing
                                                                                         : Outcome::Gone);
            else if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                     error == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
                then(Outcome::NoAnswer);
            else if (error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
                then(Outcome::Missing);
            else
                then(Outcome::Refused);
        });
    }

    // Sends a portal request, then waits for its Response, without blocking;
    // then runs with Answered only for a response of 0 (success), its
    // results in m_answerResults.
    void request(const QDBusMessage& message, const QString& token, Then then)
    {
        m_answered = false;
        m_replied = false;
        m_answerCode = 2;
        m_answerResults.clear();
        m_then = std::move(then);
        // The request object's path is known before the call, so an answer
        // sent before the reply is not missed.
        m_waitingFor = PortalPath + QStringLiteral("/request/") + senderPart() + QLatin1Char('/') + token;
        call(message, [this](const QDBusMessage& reply) {
            if (reply.type() != QDBusMessage::ReplyMessage) {
                m_waitingFor.clear();
                m_answerCode = 2;
                classify(reply, [this](Outcome outcome) { endRequest(outcome); });
                return;
            }
            // Older portals chose the path themselves.
            const QString handle = pathText(reply.arguments().value(0));
            if (!handle.isEmpty() && handle != m_waitingFor && !m_answered)
                m_waitingFor = handle;
            m_replied = true;
            if (m_answered)
                endRequest(m_answerCode == 0 ? Outcome::Answered : Outcome::Refused);
        });
    }

    void endRequest(Outcome outcome)
    {
        m_waitingFor.clear();
        m_replied = false;
        Then then = std::move(m_then);
        m_then = nullptr;
        if (then)
            then(outcome);
    }

    // Drops what the exchange still waits for: its replies and answers are
    // ignored from now on.
    void stopExchange()
    {
        m_exchanging = false;
        ++m_exchange;
        m_deadline.stop();
        m_waitingFor.clear();
        m_replied = false;
        m_then = nullptr;
    }

    void endExchange(Outcome outcome)
    {
        if (!m_exchanging)
            return;
        stopExchange();
        switch (outcome) {
        case Outcome::Answered:
            if (m_registrations.empty())
                break;
            tellUnbound();
            return;
        case Outcome::Missing: break;
        case Outcome::Refused:
            say(QStringLiteral("the desktop refused the hotkeys (answer %1); the hotkeys are off").arg(m_answerCode));
            break;
        case Outcome::NoAnswer:
            say(QStringLiteral("the desktop's shortcut portal did not answer within 5 s; the hotkeys are off"));
            break;
        case Outcome::Gone:
            m_session.clear();
            say(QStringLiteral("the desktop's shortcut portal went away; the hotkeys are off"));
            break;
        }
        closeSession();
    }

    // The request tokens of this process: its id, so that two runs of the
    // program do not share one.
    static QString requestToken() { return QStringLiteral("qingyou_%1_").arg(QCoreApplication::applicationPid()); }

    // The caller's unique name as request paths hold it: ":1.42" is "1_42".
    QString senderPart() const
    {
        QString name = m_bus.baseService();
        if (name.startsWith(QLatin1Char(':')))
            name.remove(0, 1);
        return name.replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    int remaining() const { return int(std::max<qint64>(1, m_deadlineAt.remainingTime())); }

    void closeSession()
    {
        m_bound.clear();
        if (m_session.isEmpty() || !m_bus.isConnected())
            return;
        m_bus.send(QDBusMessage::createMethodCall(PortalService, m_session, SessionInterface, QStringLiteral("Close")));
        m_session.clear();
    }

    std::vector<PlannedHotkey> m_planned;
    QDBusConnection m_bus{QString()};
    bool m_watching = false;
    // How many connections of its own the portal was given after it came
    // again.
    int m_connections = 0;
    int m_nextId = FirstHotkeyId;
    QString m_session;
    // The shortcuts the desktop holds for the session, by name, with its
    // description of their keys (empty: none). A registration's keys work
    // only while their shortcut is here.
    QMap<QString, QString> m_bound;
    std::vector<Registration> m_registrations;
    // The exchange with the portal that runs now, if any: its number (a
    // reply of an earlier one is dropped), its deadline, the request it
    // waits for, whether the request's reply and its answer have come, and
    // what runs next.
    bool m_exchanging = false;
    int m_exchange = 0;
    QDeadlineTimer m_deadlineAt;
    QTimer m_deadline;
    QString m_waitingFor;
    bool m_replied = false;
    bool m_answered = false;
    uint m_answerCode = 2;
    QVariantMap m_answerResults;
    Then m_then;
};

} // namespace

std::unique_ptr<HotkeyService> createPortalHotkeys(std::vector<PlannedHotkey> planned)
{
    if (!qGuiApp || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    return std::make_unique<PortalHotkeys>(std::move(planned));
}

#include "HotkeysPortal.moc"
