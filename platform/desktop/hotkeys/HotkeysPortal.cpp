#include "platform/desktop/hotkeys/HotkeysPortal.h"

#include "platform/desktop/hotkeys/Hotkeys.h"
#include "platform/desktop/hotkeys/HotkeysMatch.h"
#include "platform/toolkit/FeedbackReceiver.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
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
            if (!m_bound.contains(planned.name) || taken(planned.name))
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

private:
    struct Registration {
        int id = 0;
        QString name;
        QObject* owner = nullptr;
        FeedbackReceiver* receiver = nullptr;
    };

    enum class Outcome { Answered, Missing, Refused, NoAnswer };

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

    // One session, all planned shortcuts bound in one request, within one
    // deadline for the whole exchange.
    void setUp()
    {
        std::vector<PortalShortcut> shortcuts;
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

        const QString token = QStringLiteral("qingyou_%1").arg(QCoreApplication::applicationPid());
        QDBusMessage create =
            QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("CreateSession"));
        create << QVariantMap{{QStringLiteral("handle_token"), token + QStringLiteral("_session")},
                              {QStringLiteral("session_handle_token"), token}};
        Outcome outcome = request(create, token + QStringLiteral("_session"), deadline);
        if (outcome == Outcome::Answered) {
            m_session = pathText(m_answerResults.value(QStringLiteral("session_handle")));
            if (m_session.isEmpty())
                outcome = Outcome::Refused;
        }
        if (outcome == Outcome::Answered) {
            QDBusMessage bind = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                               QStringLiteral("BindShortcuts"));
            bind << QVariant::fromValue(QDBusObjectPath(m_session))
                 << QVariant::fromValue(QList<PortalShortcut>(shortcuts.begin(), shortcuts.end())) << QString()
                 << QVariantMap{{QStringLiteral("handle_token"), token + QStringLiteral("_bind")}};
            outcome = request(bind, token + QStringLiteral("_bind"), deadline);
        }
        switch (outcome) {
        case Outcome::Answered:
            for (const PortalShortcut& bound :
                 qdbus_cast<QList<PortalShortcut>>(m_answerResults.value(QStringLiteral("shortcuts"))))
                m_bound << bound.id;
            return;
        case Outcome::Missing:
            break;
        case Outcome::Refused:
            say(QStringLiteral("the desktop refused the hotkeys (answer %1); the hotkeys are off").arg(m_answerCode));
            break;
        case Outcome::NoAnswer:
            say(QStringLiteral("the desktop's shortcut portal did not answer within 5 s; the hotkeys are off"));
            break;
        }
        closeSession();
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
        if (!m_answered && !deadline.hasExpired()) {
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
            return Outcome::NoAnswer;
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
        if (m_session.isEmpty() || !m_bus.isConnected())
            return;
        m_bus.send(QDBusMessage::createMethodCall(PortalService, m_session, SessionInterface, QStringLiteral("Close")));
        m_session.clear();
        m_bound.clear();
    }

    std::vector<PlannedHotkey> m_planned;
    QDBusConnection m_bus{QString()};
    bool m_setUp = false;
    int m_nextId = FirstHotkeyId;
    QString m_session;
    // Names of the shortcuts the desktop bound.
    QStringList m_bound;
    std::vector<Registration> m_registrations;
    // The request being waited for, and its answer.
    QString m_waitingFor;
    bool m_answered = false;
    uint m_answerCode = 2;
    QVariantMap m_answerResults;
    QEventLoop* m_wait = nullptr;
};

} // namespace

std::unique_ptr<HotkeyService> createPortalHotkeys(std::vector<PlannedHotkey> planned)
{
    if (!qGuiApp || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return nullptr;
    return std::make_unique<PortalHotkeys>(std::move(planned));
}

#include "HotkeysPortal.moc"
