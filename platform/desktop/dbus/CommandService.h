#pragma once

#include <QByteArrayList>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

// The commands a second start of the program sends to the running player
// over the session bus: on the bus name cn.qingyou.Player, object
// /cn/qingyou/Player, interface cn.qingyou.Player.Commands. ToggleWindow,
// Next, Previous and PlayPause take no arguments and run their handler on
// the GUI thread before the caller gets its reply. Open (aay paths, s
// activation token) hands over the paths a new start was given, as bytes,
// and the token its launcher gave it; it is answered at once and its
// handler runs right after, so a large folder does not keep the caller
// waiting.
//
// The name is what makes the player one per session: the first start takes
// it, and every later start hands its paths to that one and ends.
class CommandService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "cn.qingyou.Player.Commands")
public:
    struct Handlers {
        std::function<void()> toggleWindow;
        std::function<void()> next;
        std::function<void()> previous;
        std::function<void()> playPause;
        std::function<void(const QByteArrayList& paths, const QString& activationToken)> open;
    };

    enum class Claim { Taken, HeldByAnother, NoBus };

    explicit CommandService(QObject* parent = nullptr);
    ~CommandService() override;

    // Takes the bus name, so that no second player starts in the session.
    // HeldByAnother when a player already holds it (that one gets the
    // commands), NoBus without a session bus or when the bus refuses.
    Claim claim(QDBusConnection bus = QDBusConnection::sessionBus());
    // Offers the commands on the claimed name. Until then a command is
    // refused as sent to no such object, and the sender tries again.
    bool serve(Handlers handlers);

public slots:
    Q_SCRIPTABLE void ToggleWindow();
    Q_SCRIPTABLE void Next();
    Q_SCRIPTABLE void Previous();
    Q_SCRIPTABLE void PlayPause();
    Q_SCRIPTABLE void Open(const QByteArrayList& paths, const QString& activationToken);

private:
    Handlers m_handlers;
    QDBusConnection m_bus;
    bool m_claimed = false;
    bool m_serving = false;
};

// What became of a command sent to the running player.
enum class CommandOutcome { Done, NoPlayer, Failed };

// Sends one of the methods above (by name, with its arguments) to the
// running player and waits for it to be taken, at most 5 seconds. NoPlayer
// when no player holds the name or there is no session bus; Failed, with
// the reason in error, for any other failure.
CommandOutcome SendPlayerCommand(const QString& method, QString* error,
                                 QDBusConnection bus = QDBusConnection::sessionBus(),
                                 const QVariantList& arguments = {});
