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
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>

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
    }

    ~PortalHotkeys() override { closeSession(); }

    int RegisterHotkey(QWidget* owner, FeedbackReceiver* receiver, int keys, int keyCode) override
    {
        // Every call takes the next id, as on X11.
        const int id = m_nextId++;
        if (!m_setUp) {
            m_setUp = true;
            setUp();
        }
        if (!receiver)
            return 0;
        for (const PlannedHotkey& planned : m_planned) {
            if (planned.keys != keys || planned.keyCode != keyCode)
                continue;
            if (m_bound.value(planned.name).isEmpty() || taken(planned.name))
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
        if (message.path() != m_waitingFor || m_answered)
            return;
        const QList<QVariant> args = message.arguments();
        m_answered = true;
        m_answerCode = args.value(0).toUInt();
        m_answerResults = qdbus_cast<QVariantMap>(args.value(1));
        if (m_wait)
            m_wait->quit();
    }

    void onActivated(const QDBusMessage& message)
    {
        const QList<QVariant> args = message.arguments();
        if (m_session.isEmpty() || pathText(args.value(0)) != m_session)
            return;
        const QString name = args.value(1).toString();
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
        if (m_registrations.empty())
            closeSession();
    }

    // The portal left the bus: a request waited for gets no answer, and a
    // session it held is gone with it.
    void onPortalGone()
    {
        m_portalGone = true;
        if (m_wait) {
            m_wait->quit();
            return;
        }
        if (m_session.isEmpty())
            return;
        m_session.clear();
        m_bound.clear();
        say(QStringLiteral("the desktop's shortcut portal went away; the hotkeys are off"));
    }

private:
    struct Registration {
        int id = 0;
        QString name;
        QObject* owner = nullptr;
        FeedbackReceiver* receiver = nullptr;
    };

    enum class Outcome { Answered, Missing, Refused, NoAnswer, Gone };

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

    // One session for all planned shortcuts, within one deadline for the
    // whole exchange. The shortcuts go with the session's creation, where
    // Plasma 5.27 takes them (and lists them in its answer); a desktop that
    // does not list them there is asked which it holds, and only when some
    // are still missing is it asked to bind them, the standard way. Plasma
    // 5.27 answers that request by opening its shortcut settings, so it is
    // not made for shortcuts the desktop already holds, with keys or
    // without: which keys they have is the user's choice there.
    void setUp()
    {
        QList<PortalShortcut> shortcuts;
        for (const PlannedHotkey& planned : m_planned) {
            const QString trigger = triggerFor(planned.keys, planned.keyCode);
            if (trigger.isEmpty() || planned.name.isEmpty())
                continue;
            shortcuts.push_back({planned.name, {{QStringLiteral("description"), planned.description},
                                                {QStringLiteral("preferred_trigger"), trigger}}});
        }
        if (shortcuts.empty())
            return;
        m_bus = QDBusConnection::sessionBus();
        if (!m_bus.isConnected())
            return;
        const QDeadlineTimer deadline(AnswerTimeoutMs);

        // Is the interface there? A missing portal, or one without global
        // shortcuts (GNOME's), leaves the keys unbound without a word.
        QDBusMessage version = QDBusMessage::createMethodCall(
            PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        version << ShortcutsInterface << QStringLiteral("version");
        const QDBusMessage versionReply = m_bus.call(version, QDBus::Block, remaining(deadline));
        if (versionReply.type() != QDBusMessage::ReplyMessage) {
            if (timedOut(versionReply))
                say(QStringLiteral("the desktop's shortcut portal did not answer within 5 s; the hotkeys are off"));
            return;
        }

        // Every answer comes as a Response signal on a request object; the
        // subscription covers them all, before any request is made.
        m_bus.connect(PortalService, QString(), RequestInterface, QStringLiteral("Response"), this,
                      SLOT(onResponse(QDBusMessage)));
        m_bus.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                      SLOT(onActivated(QDBusMessage)));
        auto* watcher = new QDBusServiceWatcher(PortalService, m_bus, QDBusServiceWatcher::WatchForUnregistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, &PortalHotkeys::onPortalGone);

        const QString token = QStringLiteral("qingyou_%1_").arg(QCoreApplication::applicationPid());
        QDBusMessage create =
            QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("CreateSession"));
        create << QVariantMap{{QStringLiteral("handle_token"), token + QStringLiteral("session")},
                              {QStringLiteral("session_handle_token"), SessionToken},
                              {QStringLiteral("shortcuts"), QVariant::fromValue(shortcuts)}};
        Outcome outcome = request(create, token + QStringLiteral("session"), deadline);
        if (outcome == Outcome::Answered) {
            m_session = pathText(m_answerResults.value(QStringLiteral("session_handle")));
            if (m_session.isEmpty())
                outcome = Outcome::Refused;
            else
                takeBound();
        }
        if (outcome == Outcome::Answered && !allListed()) {
            QDBusMessage list = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                               QStringLiteral("ListShortcuts"));
            list << QVariant::fromValue(QDBusObjectPath(m_session))
                 << QVariantMap{{QStringLiteral("handle_token"), token + QStringLiteral("list")}};
            const Outcome listed = request(list, token + QStringLiteral("list"), deadline);
            // A desktop that cannot list is asked to bind all the same.
            if (listed == Outcome::Answered)
                takeBound();
            else if (listed != Outcome::Missing && listed != Outcome::Refused)
                outcome = listed;
        }
        if (outcome == Outcome::Answered && !allListed()) {
            QDBusMessage bind = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                               QStringLiteral("BindShortcuts"));
            bind << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts) << QString()
                 << QVariantMap{{QStringLiteral("handle_token"), token + QStringLiteral("bind")}};
            outcome = request(bind, token + QStringLiteral("bind"), deadline);
            if (outcome == Outcome::Answered)
                takeBound();
        }
        switch (outcome) {
        case Outcome::Answered:
            takeHeldKeys(deadline);
            tellUnbound();
            return;
        case Outcome::Missing:
            break;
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
            m_bound.insert(bound.id, described.isValid() ? described.toString()
                                                         : triggerFor(planned->keys, planned->keyCode));
        }
    }

    // Plasma 5.27's portal describes each shortcut by the keys asked for,
    // also when kglobalaccel, which holds the keys, gave it none because
    // another program holds them. Where kglobalaccel keeps the session's
    // shortcuts (a component named after the session), the keys it holds
    // are taken from there instead.
    void takeHeldKeys(const QDeadlineTimer& deadline)
    {
        QDBusMessage infos = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/component/") + SessionToken,
            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("allShortcutInfos"));
        infos << QStringLiteral("default");
        // Asking must not start kglobalaccel on another desktop.
        infos.setAutoStartService(false);
        const QDBusMessage reply = m_bus.call(infos, QDBus::Block, remaining(deadline));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a(ssssssaiai)"))
            return;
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
            m_bound[name] = key == keys.end()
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

    // Sends a portal request and waits for its Response until the deadline.
    // Answered only for a response of 0 (success); its results are then in
    // m_answerResults.
    Outcome request(const QDBusMessage& call, const QString& token, const QDeadlineTimer& deadline)
    {
        m_answered = false;
        m_answerCode = 2;
        m_answerResults.clear();
        // The request object's path is known before the call, so an answer
        // sent before the reply is not missed.
        m_waitingFor = PortalPath + QStringLiteral("/request/") + senderPart() + QLatin1Char('/') + token;
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, remaining(deadline));
        if (reply.type() != QDBusMessage::ReplyMessage) {
            m_waitingFor.clear();
            if (m_portalGone || !m_bus.interface()->isServiceRegistered(PortalService))
                return Outcome::Gone;
            if (timedOut(reply))
                return Outcome::NoAnswer;
            if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
                return Outcome::Missing;
            m_answerCode = 2;
            return Outcome::Refused;
        }
        // Older portals chose the path themselves.
        const QString handle = pathText(reply.arguments().value(0));
        if (!handle.isEmpty() && handle != m_waitingFor && !m_answered)
            m_waitingFor = handle;
        if (!m_answered && !m_portalGone && !deadline.hasExpired()) {
            QEventLoop wait;
            m_wait = &wait;
            QTimer::singleShot(remaining(deadline), &wait, &QEventLoop::quit);
            // Only the bus and timers: no input reaches the program while
            // it starts.
            wait.exec(QEventLoop::ExcludeUserInputEvents);
            m_wait = nullptr;
        }
        m_waitingFor.clear();
        if (!m_answered)
            return m_portalGone ? Outcome::Gone : Outcome::NoAnswer;
        return m_answerCode == 0 ? Outcome::Answered : Outcome::Refused;
    }

    // The caller's unique name as request paths hold it: ":1.42" is "1_42".
    QString senderPart() const
    {
        QString name = m_bus.baseService();
        if (name.startsWith(QLatin1Char(':')))
            name.remove(0, 1);
        return name.replace(QLatin1Char('.'), QLatin1Char('_'));
    }

    static int remaining(const QDeadlineTimer& deadline) { return int(std::max<qint64>(1, deadline.remainingTime())); }

    static bool timedOut(const QDBusMessage& reply)
    {
        const QString name = reply.errorName();
        return name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
               name == QLatin1String("org.freedesktop.DBus.Error.Timeout");
    }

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
    bool m_setUp = false;
    int m_nextId = FirstHotkeyId;
    QString m_session;
    // The shortcuts the desktop holds for the session, by name, with its
    // description of their keys (empty: none yet).
    QMap<QString, QString> m_bound;
    std::vector<Registration> m_registrations;
    // The request being waited for, and its answer.
    QString m_waitingFor;
    bool m_answered = false;
    uint m_answerCode = 2;
    QVariantMap m_answerResults;
    QEventLoop* m_wait = nullptr;
    bool m_portalGone = false;
};

} // namespace

std::unique_ptr<HotkeyService> createPortalHotkeys(std::vector<PlannedHotkey> planned)
{
    if (!qGuiApp || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    return std::make_unique<PortalHotkeys>(std::move(planned));
}

#include "HotkeysPortal.moc"
