#pragma once

#include "platform/desktop/dbus/MediaControlsTarget.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTimer>

class QDBusMessage;

// The player's media controls on the session bus (MPRIS 2): the root
// interface org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player at
// /org/mpris/MediaPlayer2, so media keys, a desktop's media panel and
// playerctl drive the player through a MediaControlsTarget.
//
// The service reads the target after every request it serves and whenever
// the application calls notifyChanged, and polls it itself once a second
// while nobody else reads it; it sends PropertiesChanged for what changed
// (Position is only polled, as the interface wants) and Seeked when the
// position jumps.
// It lives on the GUI thread; D-Bus requests reach it through the event
// loop, and it never waits on the bus after start().
class MprisService : public QDBusVirtualObject {
    Q_OBJECT
public:
    // identity: the player's name as a media panel shows it; desktopEntry:
    // the desktop entry's name without ".desktop".
    MprisService(MediaControlsTarget& target, const QString& identity, const QString& desktopEntry,
                 QObject* parent = nullptr);
    ~MprisService() override;

    // Offers the controls as org.mpris.MediaPlayer2.<playerName>, or as
    // <playerName>.instance<pid> when another player holds that name. False,
    // with nothing registered, when the bus is not there or refuses; the
    // player then runs without media controls.
    bool start(const QString& playerName, QDBusConnection bus = QDBusConnection::sessionBus());

    // The bus name taken by start(); empty before or after a failed start.
    QString busName() const { return m_busName; }

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

public slots:
    // Reads the target now and tells the desktop what changed; the
    // application may call it right after it changed something itself, or
    // at every tick of a clock of its own, which the service's poll then
    // leaves alone: a poll beside it would wake the player twice a second.
    void notifyChanged();

private:
    bool callMethod(const QDBusMessage& message, const QDBusConnection& connection);
    QDBusMessage getProperty(const QDBusMessage& message, const QString& interface, const QString& name) const;
    QDBusMessage setProperty(const QDBusMessage& message, const QString& interface, const QString& name,
                             const QVariant& value);
    QVariantMap properties(const QString& interface, const MediaControlsTarget::State& state) const;
    QVariantMap metadata(const MediaControlsTarget::State& state) const;
    QString trackId(const MediaControlsTarget::State& state) const;
    void seekBy(qint64 offsetUs);
    void setPosition(const QString& track, qint64 positionUs);
    void emitSeeked(qint64 positionUs);
    // Compares the target with the last state told and sends what changed;
    // reportJump false when the caller sends Seeked itself.
    void refresh(bool reportJump);
    void poll();

    MediaControlsTarget& m_target;
    QString m_identity;
    QString m_desktopEntry;
    // The track ids' path up to the track number, from the desktop entry.
    QString m_trackPrefix;
    QDBusConnection m_bus;
    QString m_busName;
    QTimer m_poll;
    // The last state told to the desktop, the track number its file got,
    // and when its position was read (to tell a jump from playing on).
    MediaControlsTarget::State m_last;
    quint64 m_trackNumber = 0;
    QElapsedTimer m_lastRead;
};
