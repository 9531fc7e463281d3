/*
 * Drives MprisService over a private D-Bus session the way a desktop would, with a fake player
 * behind it. The service reads FakeTarget's state and turns bus calls into its commands, which the
 * fake logs as text; a second connection plays the desktop, calling methods and collecting signals
 * in SignalLog. Service and client share one thread, so calls are sent asynchronously and waits
 * keep the event loop running. Tests change the target's state first and then call notifyChanged,
 * since the service compares what it reads with what it knew. The bus is shared by the suite,
 * while service, client and target are new for each test.
 */
#include "platform/desktop/dbus/MprisService.h"
#include "tests/support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString Path = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Root = QStringLiteral("org.mpris.MediaPlayer2");
const QString Player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Props = QStringLiteral("org.freedesktop.DBus.Properties");
// The standard prefix followed by the "test_player" that SetUp passes to start().
const QString BusName = QStringLiteral("org.mpris.MediaPlayer2.test_player");

using Playback = MediaControlsTarget::Playback;
using Loop = MediaControlsTarget::Loop;

// Plays what the test sets and logs every command it receives.
class FakeTarget : public MediaControlsTarget {
public:
    // Assigned freely by the tests; the service learns of a change only when it next calls
    // state().
    State current;
    QStringList log;
    // Counts the calls of state(), by which the polling test tells who is reading.
    int reads = 0;

    State state() override
    {
        ++reads;
        return current;
    }
    void next() override { log << QStringLiteral("next"); }
    void previous() override { log << QStringLiteral("previous"); }
    void playPause() override { log << QStringLiteral("playPause"); }
    void play() override { log << QStringLiteral("play"); }
    void pause() override { log << QStringLiteral("pause"); }
    void stop() override { log << QStringLiteral("stop"); }
    // Unlike the other commands, this one also changes the state, as a real player would, so the
    // next read shows the new position and the Seek test can compare the Seeked signal with it.
    void seekTo(qint64 positionMs) override
    {
        log << QStringLiteral("seekTo %1").arg(positionMs);
        current.positionMs = positionMs;
    }
    void setVolume(int level) override { log << QStringLiteral("setVolume %1").arg(level); }
    // Logs the enum's number: 0 for None, 1 for Track and 2 for Playlist, as the table of writable
    // properties expects.
    void setLoop(Loop loop) override { log << QStringLiteral("setLoop %1").arg(int(loop)); }
    void raise() override { log << QStringLiteral("raise"); }
    // An empty result means the URI was accepted. Any other text is the reason for refusal, which
    // the caller on the bus must receive as the error message.
    QString openUri(const QString& uri) override
    {
        log << QStringLiteral("openUri ") + uri;
        return uri.startsWith(QStringLiteral("file:")) ? QString() : QStringLiteral("'%1' is refused").arg(uri);
    }
    void quit() override { log << QStringLiteral("quit"); }
};

// The values are chosen to show conversions: milliseconds become microseconds on the bus (200700
// to 200700000), volume 42 becomes 0.42, and the blank and the Chinese characters in the path must
// be percent-encoded in the URL.
MediaControlsTarget::State playingSong()
{
    MediaControlsTarget::State state;
    state.playback = Playback::Playing;
    state.filePath = QStringLiteral("/music/晴天 1.mp3");
    state.title = QStringLiteral("晴天 1.mp3");
    state.lengthMs = 200700;
    state.positionMs = 12000;
    state.volume = 42;
    state.loop = Loop::Playlist;
    state.canGoNext = state.canGoPrevious = state.canPlay = true;
    return state;
}

// Processes events until the condition holds or the time is up. Service and client both depend on
// this loop, so sleeping instead would stop them. A condition that is never true turns it into a
// plain wait during which timers still fire.
bool waitFor(const std::function<bool()>& done, int ms = 3000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // Asked once more, so a condition met by the last batch of events counts even if the deadline
    // passed meanwhile.
    return done();
}

// Records the signals the service sends.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // One map per signal, so a test can check both how many signals came and which properties
    // travelled together.
    QList<QVariantMap> changed;
    // Positions in microseconds, as MPRIS sends them.
    QList<qlonglong> seeked;

public slots:
    // SetUp connects this slot by its signature as text, so a change to the parameters must be
    // repeated there; the compiler does not notice a mismatch. The last parameter, the names of
    // invalidated properties, is ignored.
    void onPropertiesChanged(const QString& interface, const QVariantMap& properties, const QStringList&)
    {
        if (interface == Player)
            changed << properties;
    }
    void onSeeked(qlonglong position) { seeked << position; }
};

// A session bus of the test's own, so the service can be driven as a
// desktop drives it without touching the user's bus.
class MprisServiceTest : public ::testing::Test {
protected:
    // Starts one bus for the whole suite. This runs before SetUp can skip, so a missing
    // dbus-daemon or a failed start is dealt with there, by way of installed() and the address.
    static void SetUpTestSuite()
    {
        s_bus = std::make_unique<PrivateBus>();
        s_address = s_bus->address();
    }

    static void TearDownTestSuite() { s_bus.reset(); }

    void SetUp() override
    {
        if (!PrivateBus::installed())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_FALSE(s_address.isEmpty()) << "dbus-daemon did not start a private bus";
        // Qt keeps connections by name for the whole process, and connectToBus with a known name
        // returns the existing connection. The counter gives each test connections of its own.
        static int round = 0;
        ++round;
        m_serviceName = QStringLiteral("service%1").arg(round);
        m_clientName = QStringLiteral("client%1").arg(round);
        // Set before the service is created, so the song is what it finds at the start and not a
        // change it has to announce.
        m_target.current = playingSong();
        m_service = std::make_unique<MprisService>(m_target, QStringLiteral("青柚MP3播放器"),
                                                   QStringLiteral("cn.example.Player"));
        ASSERT_TRUE(
            m_service->start(QStringLiteral("test_player"), QDBusConnection::connectToBus(s_address, m_serviceName)));
        // A connection separate from the service's, so calls and signals really travel through the
        // bus.
        m_client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(s_address, m_clientName));
        ASSERT_TRUE(m_client->isConnected());
        m_client->connect(BusName, Path, Props, QStringLiteral("PropertiesChanged"), &m_signals,
                          SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        m_client->connect(BusName, Path, Player, QStringLiteral("Seeked"), &m_signals, SLOT(onSeeked(qlonglong)));
    }

    // Also runs after a skipped SetUp, when both pointers are still null. Otherwise the service
    // goes first, while its connection is still open, and the named connections are closed last.
    void TearDown() override
    {
        m_service.reset();
        m_client.reset();
        QDBusConnection::disconnectFromBus(m_serviceName);
        QDBusConnection::disconnectFromBus(m_clientName);
    }

    // Sends the call without blocking and lets the event loop run until the reply is in. A
    // blocking call would deadlock until its timeout, because the service answers from this same
    // thread.
    QDBusMessage call(const QString& interface, const QString& member, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(BusName, Path, interface, member);
        message.setArguments(args);
        QDBusPendingCallWatcher watcher(m_client->asyncCall(message, 5000));
        // Waits longer than the call's own timeout of 5000 ms, so an unanswered call ends as an
        // error reply and not as an unfinished watcher.
        waitFor([&] { return watcher.isFinished(); }, 6000);
        return watcher.reply();
    }

    // The Get reply holds the value inside a D-Bus variant, which is unwrapped here. After an
    // error reply value(0) is invalid, so the result is an invalid QVariant and the failure is
    // already recorded.
    QVariant get(const QString& interface, const QString& name)
    {
        const QDBusMessage reply = call(Props, QStringLiteral("Get"), {interface, name});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    }

    // Returns the whole reply, so tests can look at the error name of a refused write. The value
    // has to be wrapped in a QDBusVariant, as the standard Set method takes a variant.
    QDBusMessage set(const QString& name, const QVariant& value)
    {
        return call(Props, QStringLiteral("Set"), {Player, name, QVariant::fromValue(QDBusVariant(value))});
    }

    // A nested map arrives still marshalled as a QDBusArgument; qdbus_cast unpacks it.
    QVariantMap metadata() { return qdbus_cast<QVariantMap>(get(Player, QStringLiteral("Metadata"))); }

    // Lets the service notice a state the test set, as its poll would.
    void changeTo(const MediaControlsTarget::State& state)
    {
        // The state has to be in place before notifyChanged, which makes the service read the
        // target.
        m_target.current = state;
        m_service->notifyChanged();
    }

    static inline std::unique_ptr<PrivateBus> s_bus;
    static inline QString s_address;
    QString m_serviceName, m_clientName;
    // Declared before the service that is built on it, and therefore destroyed after it.
    FakeTarget m_target;
    std::unique_ptr<MprisService> m_service;
    std::unique_ptr<QDBusConnection> m_client;
    SignalLog m_signals;
};

TEST_F(MprisServiceTest, TakesItsNameAndASecondPlayerGetsAnInstanceName)
{
    EXPECT_EQ(m_service->busName(), BusName);
    // Asks the bus daemon, not the service, so this blocking call can be answered while the thread
    // waits.
    EXPECT_TRUE(m_client->interface()->isServiceRegistered(BusName).value());

    // Uses a connection of its own but the same player name. As the first service already owns
    // that name, the second falls back to one ending in ".instance" and the process ID.
    FakeTarget other;
    MprisService second(other, QStringLiteral("x"), QStringLiteral("cn.example.Player"));
    ASSERT_TRUE(second.start(QStringLiteral("test_player"),
                             QDBusConnection::connectToBus(s_address, QStringLiteral("second"))));
    EXPECT_EQ(second.busName(),
              BusName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid()));
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
}

TEST_F(MprisServiceTest, WithoutABusItStaysQuiet)
{
    FakeTarget other;
    MprisService lonely(other, QStringLiteral("x"), QStringLiteral("cn.example.Player"));
    // No socket exists at this path, so the result is a connection that is not connected, and
    // start() has to report that.
    const QDBusConnection none =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
    EXPECT_FALSE(lonely.start(QStringLiteral("lonely"), none));
    EXPECT_TRUE(lonely.busName().isEmpty());
    // Has only to return: without a bus there is nobody to tell.
    lonely.notifyChanged();
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

TEST_F(MprisServiceTest, RootInterfaceDescribesThePlayer)
{
    const QDBusMessage reply = call(Props, QStringLiteral("GetAll"), {Root});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QVariantMap all = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    EXPECT_EQ(all.value(QStringLiteral("Identity")).toString(), QStringLiteral("青柚MP3播放器"));
    EXPECT_EQ(all.value(QStringLiteral("DesktopEntry")).toString(), QStringLiteral("cn.example.Player"));
    EXPECT_TRUE(all.value(QStringLiteral("CanQuit")).toBool());
    EXPECT_TRUE(all.value(QStringLiteral("CanRaise")).toBool());
    EXPECT_FALSE(all.value(QStringLiteral("HasTrackList")).toBool());
    EXPECT_EQ(all.value(QStringLiteral("SupportedUriSchemes")).toStringList(), QStringList{QStringLiteral("file")});
    const QStringList types = all.value(QStringLiteral("SupportedMimeTypes")).toStringList();
    // Desktops and files name the MP3 type differently, so each of these spellings must be
    // offered.
    for (const char* type : {"audio/mpeg", "audio/mp3", "audio/x-mp3", "audio/x-mpeg"})
        EXPECT_TRUE(types.contains(QLatin1String(type))) << type;

    // The introspection text is checked for two samples, the Player interface and one of its
    // methods, not compared as a whole.
    const QDBusMessage xml = call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    const QString text = xml.arguments().value(0).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("<interface name=\"org.mpris.MediaPlayer2.Player\">")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<method name=\"SetPosition\">")));
}

TEST_F(MprisServiceTest, EachMethodReachesItsCommand)
{
    const QList<std::pair<QString, QString>> table = {
        {Player, QStringLiteral("next")}, {Player, QStringLiteral("previous")}, {Player, QStringLiteral("playPause")},
        {Player, QStringLiteral("play")}, {Player, QStringLiteral("pause")},    {Player, QStringLiteral("stop")},
        {Root, QStringLiteral("raise")},  {Root, QStringLiteral("quit")},
    };
    for (const auto& [interface, command] : table) {
        m_target.log.clear();
        QString member = command;
        // The log uses the C++ name and the bus the capitalized one: "playPause" is called as
        // "PlayPause".
        member[0] = member[0].toUpper();
        const QDBusMessage reply = call(interface, member);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << member.toStdString();
        // Comparing the whole log also catches a method that triggers a second command.
        EXPECT_EQ(m_target.log, QStringList{command}) << member.toStdString();
    }
    m_target.log.clear();
    EXPECT_EQ(call(Player, QStringLiteral("OpenUri"), {QStringLiteral("file:///x.mp3")}).type(),
              QDBusMessage::ReplyMessage);
    // The fake refuses schemes other than file, and its text must arrive unchanged in the error
    // reply.
    const QDBusMessage refused = call(Player, QStringLiteral("OpenUri"), {QStringLiteral("sftp://h/x.mp3")});
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(refused.errorMessage(), QStringLiteral("'sftp://h/x.mp3' is refused"));
    // A number in place of the string must be turned down before it reaches the target; the log
    // checked next holds only the two calls with text.
    EXPECT_EQ(call(Player, QStringLiteral("OpenUri"), {7}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(m_target.log,
              QStringList({QStringLiteral("openUri file:///x.mp3"), QStringLiteral("openUri sftp://h/x.mp3")}));
    m_target.log.clear();
    // Three calls that must not reach the target: a surplus argument, a Player method on the root
    // interface, and a root method on the Player interface.
    EXPECT_EQ(call(Player, QStringLiteral("Next"), {1}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(Root, QStringLiteral("Next")).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(Player, QStringLiteral("Quit")).type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(m_target.log.isEmpty()) << m_target.log.join(QLatin1Char(',')).toStdString();
}

TEST_F(MprisServiceTest, PropertiesFollowTheTarget)
{
    EXPECT_EQ(get(Player, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    EXPECT_EQ(get(Player, QStringLiteral("LoopStatus")).toString(), QStringLiteral("Playlist"));
    EXPECT_DOUBLE_EQ(get(Player, QStringLiteral("Volume")).toDouble(), 0.42);
    const QVariant position = get(Player, QStringLiteral("Position"));
    // The type matters as much as the number: MPRIS defines positions and lengths as 64-bit
    // integers, and 12000 ms become 12000000 microseconds.
    EXPECT_EQ(position.typeId(), QMetaType::LongLong);
    EXPECT_EQ(position.toLongLong(), 12000000);
    EXPECT_TRUE(get(Player, QStringLiteral("CanSeek")).toBool());
    EXPECT_TRUE(get(Player, QStringLiteral("CanPause")).toBool());
    EXPECT_TRUE(get(Player, QStringLiteral("CanControl")).toBool());
    EXPECT_DOUBLE_EQ(get(Player, QStringLiteral("Rate")).toDouble(), 1.0);

    const QVariantMap meta = metadata();
    EXPECT_EQ(meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("晴天 1.mp3"));
    EXPECT_EQ(meta.value(QStringLiteral("xesam:url")).toString(),
              QStringLiteral("file:///music/%E6%99%B4%E5%A4%A9%201.mp3"));
    EXPECT_EQ(meta.value(QStringLiteral("mpris:length")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(meta.value(QStringLiteral("mpris:length")).toLongLong(), 200700000);
    const QVariant id = meta.value(QStringLiteral("mpris:trackid"));
    // The track ID must be a D-Bus object path and not a string. The assertion stops the test
    // before the next line unpacks another type.
    ASSERT_EQ(id.typeId(), qMetaTypeId<QDBusObjectPath>());
    // The prefix is the desktop entry from SetUp with slashes in place of the dots; the part after
    // it is left open.
    EXPECT_TRUE(id.value<QDBusObjectPath>().path().startsWith(QStringLiteral("/cn/example/Player/Track/")));

    MediaControlsTarget::State paused = playingSong();
    paused.playback = Playback::Paused;
    paused.loop = Loop::Track;
    changeTo(paused);
    EXPECT_EQ(get(Player, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    EXPECT_EQ(get(Player, QStringLiteral("LoopStatus")).toString(), QStringLiteral("Track"));
}

TEST_F(MprisServiceTest, NothingOpenIsNoTrack)
{
    // The path stays empty, which is what makes this state "nothing open". The title is set on
    // purpose: it must not appear in the metadata.
    MediaControlsTarget::State idle;
    idle.title = QStringLiteral("left on the label");
    idle.volume = 100;
    idle.canPlay = true;
    changeTo(idle);
    const QVariantMap meta = metadata();
    EXPECT_EQ(meta.keys(), QStringList{QStringLiteral("mpris:trackid")});
    // The path MPRIS reserves for the absence of a track.
    EXPECT_EQ(meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path(),
              QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    EXPECT_EQ(get(Player, QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    EXPECT_EQ(get(Player, QStringLiteral("LoopStatus")).toString(), QStringLiteral("None"));
    // Pausing and seeking need an open song, while CanPlay still follows the target's canPlay
    // flag.
    EXPECT_FALSE(get(Player, QStringLiteral("CanPause")).toBool());
    EXPECT_FALSE(get(Player, QStringLiteral("CanSeek")).toBool());
    EXPECT_TRUE(get(Player, QStringLiteral("CanPlay")).toBool());
}

TEST_F(MprisServiceTest, WritablePropertiesDriveTheTarget)
{
    // Volume runs from 0 to 1 on the bus and from 0 to 100 in the target: 0.126 is 12.6 and rounds
    // to 13, while -0.3 and 1.7 are clamped to 0 and 100. A Rate of 0 is carried out as a pause.
    const QList<std::tuple<QString, QVariant, QString>> accepted = {
        {QStringLiteral("Volume"), 0.5, QStringLiteral("setVolume 50")},
        {QStringLiteral("Volume"), 0.126, QStringLiteral("setVolume 13")},
        {QStringLiteral("Volume"), -0.3, QStringLiteral("setVolume 0")},
        {QStringLiteral("Volume"), 1.7, QStringLiteral("setVolume 100")},
        {QStringLiteral("LoopStatus"), QStringLiteral("Track"), QStringLiteral("setLoop 1")},
        {QStringLiteral("LoopStatus"), QStringLiteral("Playlist"), QStringLiteral("setLoop 2")},
        {QStringLiteral("LoopStatus"), QStringLiteral("None"), QStringLiteral("setLoop 0")},
        {QStringLiteral("Rate"), 0.0, QStringLiteral("pause")},
    };
    for (const auto& [name, value, command] : accepted) {
        m_target.log.clear();
        const QDBusMessage reply = set(name, value);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << command.toStdString();
        EXPECT_EQ(m_target.log, QStringList{command});
    }

    m_target.log.clear();
    // The error names tell the causes apart: a value that is unknown or of the wrong type, a
    // property that can only be read, and one the service does not have. None of these writes may
    // reach the target.
    EXPECT_EQ(set(QStringLiteral("LoopStatus"), QStringLiteral("Shuffle")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(set(QStringLiteral("Volume"), QStringLiteral("loud")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_EQ(set(QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
    EXPECT_EQ(set(QStringLiteral("Shuffle"), true).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"));
    EXPECT_TRUE(m_target.log.isEmpty()) << m_target.log.join(QLatin1Char(',')).toStdString();
}

TEST_F(MprisServiceTest, SeekMovesWithinTheSongAndPastItsEndGoesNext)
{
    // Offsets are microseconds from the song's 12000 ms: 5 s forward gives 17000, 5 s back 7000,
    // and 60 s back would be -48000 and is held at 0. With 190 s the target would be 202000, past
    // the length of 200700, so the next song is asked for.
    const QList<std::tuple<qlonglong, QString>> table = {
        {5000000, QStringLiteral("seekTo 17000")},
        {-5000000, QStringLiteral("seekTo 7000")},
        {-60000000, QStringLiteral("seekTo 0")},
        {190000000, QStringLiteral("next")},
    };
    for (const auto& [offset, command] : table) {
        // The previous row moved the fake's position, so each row starts again from 12000 ms.
        changeTo(playingSong());
        m_target.log.clear();
        m_signals.seeked.clear();
        EXPECT_EQ(call(Player, QStringLiteral("Seek"), {offset}).type(), QDBusMessage::ReplyMessage);
        EXPECT_EQ(m_target.log, QStringList{command});
        // Resetting the song above is a jump too, announced on its own.
        if (command != QStringLiteral("next")) {
            // Looks for the expected position among the signals instead of comparing the list,
            // since the one caused by the reset may arrive after the list was cleared.
            EXPECT_TRUE(waitFor([&] { return m_signals.seeked.contains(m_target.current.positionMs * 1000); }))
                << command.toStdString();
        }
    }

    changeTo(MediaControlsTarget::State{});
    m_target.log.clear();
    call(Player, QStringLiteral("Seek"), {qlonglong(1000000)});
    EXPECT_TRUE(m_target.log.isEmpty()) << "nothing open, nothing to seek";
}

TEST_F(MprisServiceTest, SetPositionNeedsTheCurrentTrackAndAPlaceInIt)
{
    // Read from the service, because the tests know only the prefix of the ID and not the rest.
    const QDBusObjectPath current = metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    const QDBusObjectPath stale(QStringLiteral("/cn/example/Player/Track/999"));
    // The two refused positions lie one microsecond outside the song, before 0 and after
    // 200700000. Like the call with a stale track, they are ignored silently: the reply is an
    // ordinary one and the log stays empty.
    const QList<std::tuple<QDBusObjectPath, qlonglong, QStringList>> table = {
        {current, 100000000, {QStringLiteral("seekTo 100000")}},
        {current, 0, {QStringLiteral("seekTo 0")}},
        {current, -1, {}},
        {current, 200700001, {}},
        {stale, 1000000, {}},
    };
    for (const auto& [track, position, expected] : table) {
        m_target.log.clear();
        const QDBusMessage reply = call(Player, QStringLiteral("SetPosition"), {QVariant::fromValue(track), position});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_EQ(m_target.log, expected) << position;
    }
}

TEST_F(MprisServiceTest, ChangesAreAnnouncedOnceAndPositionIsNot)
{
    MediaControlsTarget::State paused = playingSong();
    paused.playback = Playback::Paused;
    // The position moves along with the playback state, yet the signal may list PlaybackStatus
    // only; clients have to ask for the position.
    paused.positionMs += 1000;
    changeTo(paused);
    ASSERT_TRUE(waitFor([&] { return !m_signals.changed.isEmpty(); }));
    EXPECT_EQ(m_signals.changed.value(0).keys(), QStringList{QStringLiteral("PlaybackStatus")});
    EXPECT_EQ(m_signals.changed.value(0).value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));

    m_signals.changed.clear();
    // Nothing has changed at this call. The volume change that follows serves as a marker: signals
    // of one connection arrive in order, so a needless one would be in the list before it and make
    // the size 2.
    m_service->notifyChanged();
    paused.volume = 80;
    changeTo(paused);
    ASSERT_TRUE(waitFor([&] { return !m_signals.changed.isEmpty(); }));
    EXPECT_EQ(m_signals.changed.size(), 1) << "an unchanged state sends nothing";
    EXPECT_DOUBLE_EQ(m_signals.changed.value(0).value(QStringLiteral("Volume")).toDouble(), 0.8);
}

TEST_F(MprisServiceTest, AnotherSongGetsANewTrackIdInTheSameSignal)
{
    const QString before = metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    MediaControlsTarget::State next = playingSong();
    next.filePath = QStringLiteral("/music/b.mp3");
    next.title = QStringLiteral("b.mp3");
    next.lengthMs = 5000;
    // Going from 12000 to 0 would be a jump within one song; with another file it must not be
    // reported as one.
    next.positionMs = 0;
    changeTo(next);
    ASSERT_TRUE(waitFor([&] { return !m_signals.changed.isEmpty(); }));
    const QVariantMap changed = m_signals.changed.value(0);
    // The map inside the signal is marshalled as well and needs its own qdbus_cast.
    const QVariantMap meta = qdbus_cast<QVariantMap>(changed.value(QStringLiteral("Metadata")));
    EXPECT_EQ(meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("b.mp3"));
    EXPECT_EQ(meta.value(QStringLiteral("mpris:length")).toLongLong(), 5000000);
    const QString after = meta.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>().path();
    EXPECT_NE(after, before);
    EXPECT_TRUE(m_signals.seeked.isEmpty()) << "a new song is not a seek";
}

// The tags come a moment after the song opened: the same track then sends
// its metadata anew, with each field the tags have in its D-Bus type, and
// none of those they lack.
TEST_F(MprisServiceTest, TagsThatArriveLaterAreAnnouncedInTheMetadata)
{
    const QVariantMap untagged = metadata();
    for (const char* key : {"xesam:artist", "xesam:album", "xesam:trackNumber", "mpris:artUrl"})
        EXPECT_FALSE(untagged.contains(QLatin1String(key))) << key;

    // The file path stays the same, so these tags belong to the track already announced and its ID
    // must not change.
    MediaControlsTarget::State tagged = playingSong();
    tagged.title = QStringLiteral("晴天");
    tagged.artists = QStringList{QStringLiteral("青柚乐队"), QStringLiteral("小柚")};
    tagged.album = QStringLiteral("四季");
    tagged.trackNumber = 4;
    tagged.artUrl = QStringLiteral("file:///cache/covers/ab.png");
    changeTo(tagged);
    ASSERT_TRUE(waitFor([&] { return !m_signals.changed.isEmpty(); }));
    const QVariantMap meta = qdbus_cast<QVariantMap>(m_signals.changed.value(0).value(QStringLiteral("Metadata")));
    EXPECT_EQ(meta.value(QStringLiteral("mpris:trackid")), untagged.value(QStringLiteral("mpris:trackid")))
        << "the tags belong to the same track";
    EXPECT_EQ(meta.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("晴天"));
    EXPECT_EQ(qdbus_cast<QStringList>(meta.value(QStringLiteral("xesam:artist"))), tagged.artists);
    EXPECT_EQ(meta.value(QStringLiteral("xesam:album")).toString(), QStringLiteral("四季"));
    // A 32-bit integer here, unlike the length, as clients expect the type that the metadata
    // convention gives for track numbers.
    EXPECT_EQ(meta.value(QStringLiteral("xesam:trackNumber")).typeId(), QMetaType::Int);
    EXPECT_EQ(meta.value(QStringLiteral("xesam:trackNumber")).toInt(), 4);
    EXPECT_EQ(meta.value(QStringLiteral("mpris:artUrl")).toString(), QStringLiteral("file:///cache/covers/ab.png"));

    // A client that asks later must get the same metadata as one that listened to the signal.
    EXPECT_EQ(metadata().value(QStringLiteral("xesam:album")).toString(), QStringLiteral("四季"));
}

TEST_F(MprisServiceTest, AJumpOfThePositionIsASeek)
{
    MediaControlsTarget::State jumped = playingSong();
    // From 12000 to 150000 within moments, much further than playing could have got.
    jumped.positionMs = 150000;
    changeTo(jumped);
    ASSERT_TRUE(waitFor([&] { return !m_signals.seeked.isEmpty(); }));
    EXPECT_EQ(m_signals.seeked.value(0), 150000000);

    m_signals.seeked.clear();
    jumped.positionMs += 400;
    changeTo(jumped);
    // The result does not matter: this gives an unwanted signal 300 ms to arrive and returns early
    // if it does.
    waitFor([&] { return !m_signals.seeked.isEmpty(); }, 300);
    EXPECT_TRUE(m_signals.seeked.isEmpty()) << "playing on is not a seek";
}

// Alone, the service reads the target once a second; beside a clock of the
// application's that reads it every second, it reads it no more itself, so
// the player does not wake twice a second.
TEST_F(MprisServiceTest, ItPollsOnlyWhileNothingElseReads)
{
    int readsBy = m_target.reads;
    // Two and a half seconds leave room for two polls one second apart.
    waitFor([] { return false; }, 2500);
    EXPECT_GE(m_target.reads - readsBy, 2) << "alone, it polls once a second";

    QTimer clock;
    int ticks = 0;
    QObject::connect(&clock, &QTimer::timeout, [&] {
        // The baseline is taken in the first tick, before its notifyChanged. Polls made while the
        // clock had not ticked yet are left out, and this tick's own read counts, so reads and
        // ticks must match exactly.
        if (++ticks == 1)
            readsBy = m_target.reads;
        m_service->notifyChanged();
    });
    clock.start(1000);
    // Long enough for four ticks, with half a second to spare.
    waitFor([] { return false; }, 4500);
    EXPECT_GE(ticks, 4);
    EXPECT_EQ(m_target.reads - readsBy, ticks) << "from the clock's first tick on, every read came from it";

    clock.stop();
    readsBy = m_target.reads;
    // After the last tick the service may hold off for a while before it polls again, so one read
    // within 2.7 seconds is enough.
    waitFor([] { return false; }, 2700);
    EXPECT_GE(m_target.reads - readsBy, 1) << "once the clock stopped, it polls again";
}

} // namespace

#include "test_mpris_service.moc"
