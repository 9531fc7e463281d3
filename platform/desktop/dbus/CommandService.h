#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

// The commands a second start of the program (qingyou-player --next, ...)
// sends to the running player over the session bus: on the bus name
// cn.qingyou.Player, object /cn/qingyou/Player, interface
// cn.qingyou.Player.Commands, methods ToggleWindow, Next, Previous and
// PlayPause, each without arguments. Each runs its handler on the GUI
// thread before the caller gets its reply.
class CommandService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "cn.qingyou.Player.Commands")
public:
    struct Handlers {
        std::function<void()> toggleWindow;
        std::function<void()> next;
        std::function<void()> previous;
        std::function<void()> playPause;
    };

    explicit CommandService(Handlers handlers, QObject* parent = nullptr);
    ~CommandService() override;

    // Takes the bus name and offers the commands. False, with nothing
    // registered, without a session bus or when another player already
    // holds the name (that one gets the commands).
    bool start(QDBusConnection bus = QDBusConnection::sessionBus());

public slots:
    Q_SCRIPTABLE void ToggleWindow();
    Q_SCRIPTABLE void Next();
    Q_SCRIPTABLE void Previous();
    Q_SCRIPTABLE void PlayPause();

private:
    Handlers m_handlers;
    QDBusConnection m_bus;
    bool m_started = false;
};

// What became of a command sent to the running player.
enum class CommandOutcome { Done, NoPlayer, Failed };

// Sends one of the methods above (by name) to the running player and waits
// for it to be carried out, at most 5 seconds. NoPlayer when no player holds
// the name or there is no session bus; Failed, with the reason in error,
// for any other failure.
CommandOutcome SendPlayerCommand(const QString& method, QString* error,
                                 QDBusConnection bus = QDBusConnection::sessionBus());
