#pragma once

#include <QIcon>
#include <QObject>

class QDBusMessage;
class QSystemTrayIcon;
class QTimer;

// The main window's notification-area icon. It reports clicks as operations:
// 1 left button released, 2 left double click, 3 right button released or
// context-menu request. A double click is reported as what it is made of:
// 1, then 2 and 1 again for its second click, so a handler that acts on 1
// acts twice. There is no tray menu and no tip text. A program shows one
// such icon at a time.
//
// On X11 the icon docks in the notification area, and Qt follows one that
// starts, ends or is replaced. Elsewhere (Wayland) a notification area is
// a StatusNotifier host, reached through the watcher on the session bus
// (org.kde.StatusNotifierWatcher): Qt looks for it once per program, so the
// icon is made anew each time a watcher with a host appears, before the
// program or after it, and again after it restarts. The watcher is asked
// whether it has a host when it appears and at each of its signals; a
// watcher that does not answer in time, or answers an error, has not said
// there is none, and is asked again after a pause that grows each time.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Adds the icon, or replaces its picture; a null icon removes it. The
    // notification area picks the size it shows from the icon's sizes.
    void SetIcon(const QIcon& icon);
    // Whether the program has an icon set, shown by a notification area or
    // waiting for one.
    bool isShown() const;

    // Whether the desktop has a notification area that shows the icon now.
    // Without one the icon is kept and appears when one starts.
    bool isSystemTrayAvailable() const;

signals:
    void trayIconEvent(int operation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onHostRegistered(const QDBusMessage&);

private:
    void onActivated(int reason);
    void watchForHost();
    void askForHost();
    void askAgainLater();
    void setHostReady(bool ready);
    void makeIcon();
    void dropIcon();

    QIcon m_picture;
    QSystemTrayIcon* m_icon = nullptr;
    // Whether notification areas are StatusNotifier hosts found through the
    // session bus (not X11's), the watch for them has begun, and a host is
    // there now. Only the answer to the latest question counts: one about a
    // watcher that has gone since, or overtaken by a newer question, is
    // dropped.
    bool m_overBus = false;
    bool m_watching = false;
    bool m_hostReady = false;
    int m_question = 0;
    // Asks again after a question got no answer; its pause doubles up to a
    // limit, and starts short again after an answer.
    QTimer* m_askAgain = nullptr;
    int m_pauseMs = 0;
    // Buttons pressed on an icon in an X11 notification area, waiting for
    // their release.
    bool m_leftDown = false;
    bool m_rightDown = false;
};
