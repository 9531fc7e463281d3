/*
 * Shows the player to the desktop as an MPRIS media player through one virtual D-Bus object.
 * Requests enter at handleMessage, which answers property calls from a fresh target state and
 * passes the rest to callMethod, which drives the target. Changes flow the other way: refresh()
 * compares the target with the last snapshot, m_last, and signals what differs, whether a request
 * or the poll timer triggered it. start() has to succeed first, since a non-empty m_busName is
 * what marks the service as running. Times are microseconds on the bus and milliseconds in the
 * target.
 */
#include "platform/desktop/dbus/MprisService.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

const QString ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// The object path MPRIS sets aside for "no current track"; trackId() returns it while no file is
// open.
const QString NoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// The MP3 types and the aliases file managers use, as the desktop entry
// names them.
const QStringList SongMimeTypes = {
    QStringLiteral("audio/mpeg"),     QStringLiteral("audio/mp3"),   QStringLiteral("audio/x-mp3"),
    QStringLiteral("audio/x-mpeg"),   QStringLiteral("audio/x-mpg"), QStringLiteral("audio/mpeg3"),
    QStringLiteral("audio/x-mpeg-3"), QStringLiteral("audio/mpg"),
};

// A jump of the position by more than this against the time that passed
// since the last poll is a seek the desktop is told of.
constexpr qint64 SeekToleranceMs = 1500;

// How often the service reads the target while nothing else does.
constexpr int PollMs = 1000;

using Playback = MediaControlsTarget::Playback;
using Loop = MediaControlsTarget::Loop;

// A fragment without an enclosing node element. Nothing generates it from the code, so a member
// added to callMethod or properties() has to be added here as well, or clients that introspect
// will not see it.
const char* IntrospectionXml = R"(  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek">
      <arg name="Offset" type="x" direction="in"/>
    </method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri">
      <arg name="Uri" type="s" direction="in"/>
    </method>
    <signal name="Seeked">
      <arg name="Position" type="x"/>
    </signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <method name="Set">
      <arg name="interface_name" type="s" direction="in"/>
      <arg name="property_name" type="s" direction="in"/>
      <arg name="value" type="v" direction="in"/>
    </method>
    <signal name="PropertiesChanged">
      <arg name="interface_name" type="s"/>
      <arg name="changed_properties" type="a{sv}"/>
      <arg name="invalidated_properties" type="as"/>
    </signal>
  </interface>
)";

// Stopped leaves the switch and shares the final return, so the function has a value to return on
// every path.
QString playbackText(Playback playback)
{
    switch (playback) {
    case Playback::Playing: return QStringLiteral("Playing");
    case Playback::Paused: return QStringLiteral("Paused");
    case Playback::Stopped: break;
    }
    return QStringLiteral("Stopped");
}

// Serves both directions: properties() writes the text out, and setProperty finds the Loop for a
// client's text by comparing against it.
QString loopText(Loop loop)
{
    switch (loop) {
    case Loop::Track: return QStringLiteral("Track");
    case Loop::Playlist: return QStringLiteral("Playlist");
    case Loop::None: break;
    }
    return QStringLiteral("None");
}

// An empty filePath is the one sign that nothing is open; the other fields of the state count only
// when this holds.
bool isOpen(const MediaControlsTarget::State& state)
{
    return !state.filePath.isEmpty();
}

// Track ids live under the player's own name ("cn.example.Player" gives
// /cn/example/Player/Track/N); /org/mpris is reserved.
QString trackPrefixOf(const QString& desktopEntry)
{
    QString base;
    for (const QString& part : desktopEntry.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        QString element;
        // Object path elements may hold only ASCII letters, digits and underscores, so anything
        // else becomes an underscore: "my-player" gives /my_player/Track/. Without this the track
        // id would not be a valid path.
        for (QChar c : part)
            element += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QLatin1Char('_');
        base += QLatin1Char('/') + element;
    }
    return base + QStringLiteral("/Track/");
}

// Clients send numbers as whatever integer type their language prefers.
bool toInt64(const QVariant& value, qint64& out)
{
    bool ok = false;
    out = value.toLongLong(&ok);
    // toLongLong would also accept a string such as "5", so strings are refused by type. out is
    // written even when the result is false, so callers must check the result before using it.
    return ok && value.typeId() != QMetaType::QString;
}

} // namespace

MprisService::MprisService(MediaControlsTarget& target, const QString& identity, const QString& desktopEntry,
                           QObject* parent)
    : QDBusVirtualObject(parent)
    , m_target(target)
    , m_identity(identity)
    , m_desktopEntry(desktopEntry)
    , m_trackPrefix(trackPrefixOf(desktopEntry))
    , m_bus(QString())
{
    // Only the interval is set here; the timer does not run until start() has won a name.
    m_poll.setInterval(PollMs);
    connect(&m_poll, &QTimer::timeout, this, &MprisService::poll);
}

MprisService::~MprisService()
{
    // An empty name means start() never succeeded, and then neither an object nor a name is left
    // to give back.
    if (m_busName.isEmpty())
        return;
    m_bus.unregisterObject(ObjectPath);
    m_bus.unregisterService(m_busName);
}

bool MprisService::start(const QString& playerName, QDBusConnection bus)
{
    if (!m_busName.isEmpty() || !bus.isConnected())
        return false;
    // The object goes up before the name is requested, so a client that sees the name appear can
    // already call it. SingleNode limits it to this exact path, without child paths.
    if (!bus.registerVirtualObject(ObjectPath, this, QDBusConnection::SingleNode))
        return false;
    const QString name = RootInterface + QLatin1Char('.') + playerName;
    // The fallback for when the plain name is taken: with playerName "abc" and process 4321 it is
    // org.mpris.MediaPlayer2.abc.instance4321. The process id keeps two running players apart.
    const QString instanceName =
        name + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid());
    for (const QString& candidate : {name, instanceName}) {
        if (bus.registerService(candidate)) {
            m_bus = bus;
            m_busName = candidate;
            // The first snapshot is taken silently as the baseline; the poll then reports only
            // what changes after it. A song already open here does not advance m_trackNumber.
            m_last = m_target.state();
            m_lastRead.start();
            m_poll.start();
            return true;
        }
    }
    // Neither name could be had, so the object is withdrawn and the service is as it was before
    // the call; start() may be tried again.
    bus.unregisterObject(ObjectPath);
    return false;
}

QString MprisService::introspect(const QString&) const
{
    return QString::fromLatin1(IntrospectionXml);
}

bool MprisService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Returning false leaves the message to Qt; returning true means it has been dealt with here,
    // errors included.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    const QList<QVariant> args = message.arguments();
    // Introspection is answered by Qt from introspect().
    if (interface == QLatin1String("org.freedesktop.DBus.Introspectable"))
        return false;
    if (interface == PropertiesInterface) {
        const QString member = message.member();
        QDBusMessage reply;
        if (member == QLatin1String("Get") && args.size() == 2)
            reply = getProperty(message, args[0].toString(), args[1].toString());
        else if (member == QLatin1String("GetAll") && args.size() == 1) {
            const QString of = args[0].toString();
            if (of == RootInterface || of == PlayerInterface)
                reply = message.createReply(QVariant::fromValue(properties(of, m_target.state())));
            else
                reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                                 QStringLiteral("No such interface: ") + of);
        } else if (member == QLatin1String("Set") && args.size() == 3) {
            // A third argument that is not a D-Bus variant comes out as an invalid QVariant, which
            // the Volume and LoopStatus branches of setProperty refuse.
            reply =
                setProperty(message, args[0].toString(), args[1].toString(), args[2].value<QDBusVariant>().variant());
        } else
            reply = message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
        // The answer goes out before any change signal, so a client that sets a property gets its
        // reply first and the PropertiesChanged it caused afterwards.
        connection.send(reply);
        notifyChanged();
        return true;
    }
    // D-Bus lets a caller leave the interface out; callMethod then goes by the member name alone.
    if (interface.isEmpty() || interface == RootInterface || interface == PlayerInterface)
        return callMethod(message, connection);
    connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                             QStringLiteral("No such interface: ") + interface));
    return true;
}

bool MprisService::callMethod(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    const bool rootMethod = member == QLatin1String("Raise") || member == QLatin1String("Quit");
    const QString interface = message.interface();
    // A member other than Raise and Quit is taken to belong to the player interface, so Next sent
    // to the root interface is refused here, as is Raise sent to the player interface. Unknown
    // names on the player interface pass on to the command table, which refuses them.
    if (!interface.isEmpty() && interface != (rootMethod ? RootInterface : PlayerInterface)) {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                 QStringLiteral("No method %1 in %2").arg(member, interface)));
        return true;
    }
    const auto reply = [&] { connection.send(message.createReply()); };
    const auto badArgs = [&] {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Wrong arguments")));
    };

    // Quit with arguments does not match here and ends as an unknown method, since the table below
    // does not list it.
    if (member == QLatin1String("Quit") && args.isEmpty()) {
        // Answer first: quitting may take this object with it.
        reply();
        m_target.quit();
        return true;
    }
    if (member == QLatin1String("OpenUri")) {
        if (args.size() != 1 || args[0].typeId() != QMetaType::QString) {
            badArgs();
            return true;
        }
        // The target's one-line reason goes to the caller as the error text; an empty string means
        // the file or folder was taken.
        const QString problem = m_target.openUri(args[0].toString());
        if (!problem.isEmpty()) {
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, problem));
            return true;
        }
        reply();
        notifyChanged();
        return true;
    }
    if (member == QLatin1String("Seek")) {
        qint64 offset = 0;
        if (args.size() != 1 || !toInt64(args[0], offset)) {
            badArgs();
            return true;
        }
        // seekBy and setPosition send their own signals, so no notifyChanged() follows here. The
        // caller gets a plain reply even when the seek was ignored.
        seekBy(offset);
        reply();
        return true;
    }
    if (member == QLatin1String("SetPosition")) {
        qint64 position = 0;
        if (args.size() != 2 || !args[0].canConvert<QDBusObjectPath>() || !toInt64(args[1], position)) {
            badArgs();
            return true;
        }
        setPosition(args[0].value<QDBusObjectPath>().path(), position);
        reply();
        return true;
    }

    using Command = void (MediaControlsTarget::*)();
    // The commands that take no arguments and need nothing beyond the call itself. Once one has
    // run, the reply is sent and notifyChanged() reports its effect at once instead of at the next
    // poll.
    static const QList<std::pair<QString, Command>> commands = {
        {QStringLiteral("Raise"), &MediaControlsTarget::raise},
        {QStringLiteral("Next"), &MediaControlsTarget::next},
        {QStringLiteral("Previous"), &MediaControlsTarget::previous},
        {QStringLiteral("Pause"), &MediaControlsTarget::pause},
        {QStringLiteral("PlayPause"), &MediaControlsTarget::playPause},
        {QStringLiteral("Stop"), &MediaControlsTarget::stop},
        {QStringLiteral("Play"), &MediaControlsTarget::play},
    };
    const auto found =
        std::find_if(commands.begin(), commands.end(), [&](const auto& command) { return command.first == member; });
    if (found == commands.end() || !args.isEmpty()) {
        connection.send(
            message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method: ") + member));
        return true;
    }
    (m_target.*found->second)();
    reply();
    notifyChanged();
    return true;
}

QDBusMessage MprisService::getProperty(const QDBusMessage& message, const QString& interface, const QString& name) const
{
    if (interface != RootInterface && interface != PlayerInterface)
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                        QStringLiteral("No such interface: ") + interface);
    // Looking the name up in the full map keeps Get and GetAll in agreement on which properties
    // exist and what they hold.
    const QVariantMap all = properties(interface, m_target.state());
    const auto value = all.constFind(name);
    if (value == all.constEnd())
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                        QStringLiteral("No such property: ") + name);
    // Get is declared to return a variant, so the value is wrapped; sent bare, it would reach the
    // client with the wrong signature.
    return message.createReply(QVariant::fromValue(QDBusVariant(*value)));
}

QDBusMessage MprisService::setProperty(const QDBusMessage& message, const QString& interface, const QString& name,
                                       const QVariant& value)
{
    const auto invalid = [&](const QString& why) { return message.createErrorReply(QDBusError::InvalidArgs, why); };
    if (interface == PlayerInterface && name == QLatin1String("Volume")) {
        bool ok = false;
        const double volume = value.toDouble(&ok);
        // Numeric strings convert too, so they are refused by type. NaN has to go before the
        // clamp, which would let it through to lround, where the result is unspecified. What
        // remains is cut to the range: 0.374 becomes 37 and 1.7 becomes 100.
        if (!ok || value.typeId() == QMetaType::QString || std::isnan(volume))
            return invalid(QStringLiteral("Volume is a number"));
        // The bar's steps are whole percents; a negative volume means 0.
        m_target.setVolume(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
        return message.createReply();
    }
    if (interface == PlayerInterface && name == QLatin1String("LoopStatus")) {
        const QString text = value.toString();
        for (Loop loop : {Loop::None, Loop::Track, Loop::Playlist}) {
            if (text == loopText(loop)) {
                m_target.setLoop(loop);
                return message.createReply();
            }
        }
        return invalid(QStringLiteral("LoopStatus is None, Track or Playlist"));
    }
    if (interface == PlayerInterface && name == QLatin1String("Rate")) {
        // The only rate is 1.0; a client that sets 0.0 asks for a pause.
        bool ok = false;
        // A failed conversion also yields 0.0, so ok has to be checked or a value that is no
        // number would pause the song. Other rates are accepted without effect.
        if (value.toDouble(&ok) == 0.0 && ok)
            m_target.pause();
        return message.createReply();
    }
    // Only the property names matter here and they do not depend on the state, so m_last serves
    // and the target is not read again. A known name that reached this point is one that cannot be
    // written.
    if ((interface == RootInterface || interface == PlayerInterface) && properties(interface, m_last).contains(name))
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                        QStringLiteral("Read-only property: ") + name);
    return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                    QStringLiteral("No such property: ") + name);
}

// The single source of property values for Get, GetAll and the comparison in refresh(). An
// interface other than the root one yields the player's properties, so callers check the name
// beforehand.
QVariantMap MprisService::properties(const QString& interface, const MediaControlsTarget::State& state) const
{
    if (interface == RootInterface) {
        return {
            {QStringLiteral("CanQuit"), true},
            {QStringLiteral("CanRaise"), true},
            {QStringLiteral("HasTrackList"), false},
            {QStringLiteral("Identity"), m_identity},
            {QStringLiteral("DesktopEntry"), m_desktopEntry},
            {QStringLiteral("SupportedUriSchemes"), QStringList{QStringLiteral("file")}},
            {QStringLiteral("SupportedMimeTypes"), SongMimeTypes},
        };
    }
    return {
        {QStringLiteral("PlaybackStatus"), playbackText(state.playback)},
        {QStringLiteral("LoopStatus"), loopText(state.loop)},
        {QStringLiteral("Rate"), 1.0},
        {QStringLiteral("Metadata"), metadata(state)},
        {QStringLiteral("Volume"), state.volume / 100.0},
        {QStringLiteral("Position"), qlonglong(isOpen(state) ? state.positionMs * 1000 : 0)},
        {QStringLiteral("MinimumRate"), 1.0},
        {QStringLiteral("MaximumRate"), 1.0},
        {QStringLiteral("CanGoNext"), state.canGoNext},
        {QStringLiteral("CanGoPrevious"), state.canGoPrevious},
        {QStringLiteral("CanPlay"), state.canPlay},
        {QStringLiteral("CanPause"), isOpen(state)},
        {QStringLiteral("CanSeek"), isOpen(state) && state.lengthMs > 0},
        {QStringLiteral("CanControl"), true},
    };
}

QVariantMap MprisService::metadata(const MediaControlsTarget::State& state) const
{
    // The track id is present even with nothing open, as NoTrack; the other entries need an open
    // file. Tags without a value are left out instead of being sent empty.
    QVariantMap map{{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackId(state)))}};
    if (!isOpen(state))
        return map;
    map.insert(QStringLiteral("xesam:title"), state.title);
    map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(state.filePath).toString(QUrl::FullyEncoded));
    map.insert(QStringLiteral("mpris:length"), qlonglong(state.lengthMs * 1000));
    if (!state.artists.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), state.artists);
    if (!state.album.isEmpty())
        map.insert(QStringLiteral("xesam:album"), state.album);
    if (state.trackNumber > 0)
        map.insert(QStringLiteral("xesam:trackNumber"), state.trackNumber);
    if (!state.artUrl.isEmpty())
        map.insert(QStringLiteral("mpris:artUrl"), state.artUrl);
    return map;
}

QString MprisService::trackId(const MediaControlsTarget::State& state) const
{
    if (!isOpen(state))
        return NoTrack;
    // The number comes from the service, not from state, so the id fits only the song refresh()
    // saw last; setPosition therefore refreshes before comparing.
    return m_trackPrefix + QString::number(m_trackNumber);
}

void MprisService::seekBy(qint64 offsetUs)
{
    const MediaControlsTarget::State state = m_target.state();
    if (!isOpen(state) || state.lengthMs <= 0)
        return;
    // Dividing before adding keeps a huge offset from overflowing. At 178000 ms of a 180000 ms
    // song, an offset of 5000000 gives 183000, past the end, so the next song starts; an offset
    // that leads below zero goes to the start.
    const qint64 target = state.positionMs + offsetUs / 1000;
    if (target > state.lengthMs) {
        m_target.next();
        notifyChanged();
        return;
    }
    m_target.seekTo(std::max<qint64>(target, 0));
    // With true, refresh() could take the seek for a jump and send a second Seeked. It also
    // rereads the target, so the signal carries the position the player really reached, not the
    // one asked for.
    refresh(false);
    emitSeeked(m_last.positionMs * 1000);
}

void MprisService::setPosition(const QString& track, qint64 positionUs)
{
    // Brings m_last and the track number up to date before the check. If the song changed since
    // the last read, the number moves from 4 to 5 here, and a request for .../Track/4 no longer
    // matches.
    notifyChanged();
    const MediaControlsTarget::State state = m_last;
    // A request for a track that has since changed is stale and ignored.
    if (!isOpen(state) || track != trackId(m_last) || positionUs < 0 || positionUs > state.lengthMs * 1000)
        return;
    // Positions from 0 up to and including the length get this far: for a 180000 ms song, up to
    // 180000000 microseconds.
    m_target.seekTo(positionUs / 1000);
    refresh(false);
    emitSeeked(m_last.positionMs * 1000);
}

void MprisService::emitSeeked(qint64 positionUs)
{
    QDBusMessage signal = QDBusMessage::createSignal(ObjectPath, PlayerInterface, QStringLiteral("Seeked"));
    signal << qlonglong(positionUs);
    m_bus.send(signal);
}

// A read from outside puts the poll off by more than a second, so a clock
// that reads the target every second, a little early or late, is never
// followed by a poll of its own.
void MprisService::notifyChanged()
{
    refresh(true);
    // Starting with 1500 also changes the timer's interval; poll() sets it back to 1000 when it
    // next fires. Until start() has run, the timer is inactive and stays so.
    if (m_poll.isActive())
        m_poll.start(PollMs + PollMs / 2);
}

void MprisService::poll()
{
    refresh(true);
    if (m_poll.interval() != PollMs)
        m_poll.start(PollMs);
}

void MprisService::refresh(bool reportJump)
{
    // Without a bus name there is no one to signal and no baseline in m_last to compare with.
    if (m_busName.isEmpty())
        return;
    const MediaControlsTarget::State now = m_target.state();
    const qint64 sinceLastMs = m_lastRead.restart();
    // Tracks are told apart by file path alone. Closing a song and opening the same file again
    // counts as a new track only if a read saw the closed state in between.
    const bool sameTrack = now.filePath == m_last.filePath;
    if (!sameTrack && isOpen(now))
        ++m_trackNumber;

    // A position that moved otherwise than time passing would move it.
    const qint64 expectedMs = m_last.positionMs + (m_last.playback == Playback::Playing ? sinceLastMs : 0);
    // If the song played at 10000 ms and 1000 ms have passed, 11000 is expected: 11200 is within
    // the tolerance, 30000 is a jump. While paused or stopped the expected position stands still.
    // A new track is never a jump, because its position has nothing to do with the old one.
    const bool jumped =
        reportJump && sameTrack && isOpen(now) && std::abs(now.positionMs - expectedMs) > SeekToleranceMs;

    // Both maps are built after the track number moved on, so the old song appears under the new
    // number too and the id cannot tell them apart. That is why the loop sends Metadata outright
    // when the track changed.
    const QVariantMap before = properties(PlayerInterface, m_last);
    const QVariantMap after = properties(PlayerInterface, now);
    QVariantMap changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // Position moves on at every read of a playing song, so including it would cause a signal
        // each second; clients learn of jumps through Seeked instead.
        if (it.key() == QLatin1String("Position"))
            continue;
        if (!sameTrack && it.key() == QLatin1String("Metadata"))
            changed.insert(it.key(), it.value());
        else if (before.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    // Replaced even when nothing is signalled, because the next expected position is reckoned from
    // this read, and seekBy and setPosition take the new position from it.
    m_last = now;
    if (!changed.isEmpty()) {
        QDBusMessage signal =
            QDBusMessage::createSignal(ObjectPath, PropertiesInterface, QStringLiteral("PropertiesChanged"));
        // The last argument lists properties whose new value is withheld; it is empty because each
        // changed value is sent along.
        signal << PlayerInterface << changed << QStringList();
        m_bus.send(signal);
    }
    // Sent after PropertiesChanged, so a client already knows the current status when it receives
    // the new position.
    if (jumped)
        emitSeeked(now.positionMs * 1000);
}
