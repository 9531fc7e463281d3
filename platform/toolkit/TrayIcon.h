#pragma once

#include <QIcon>
#include <QObject>

class QSystemTrayIcon;

// The main window's notification-area icon. It reports clicks as operations:
// 1 left button released, 2 left double click, 3 right button released or
// context-menu request. A double click is reported as what it is made of:
// 1, then 2 and 1 again for its second click, so a handler that acts on 1
// acts twice. There is no tray menu and no tip text. A program shows one
// such icon at a time.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Adds the icon, or replaces its picture; a null icon removes it. The
    // notification area picks the size it shows from the icon's sizes.
    void SetIcon(const QIcon& icon);
    bool isShown() const;

    // Whether the desktop has a notification area that shows the icon now.
    // Without one the icon is kept and appears when one starts.
    static bool isSystemTrayAvailable();

signals:
    void trayIconEvent(int operation);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onActivated(int reason);

    QSystemTrayIcon* m_icon = nullptr;
    // Buttons pressed on an icon in an X11 notification area, waiting for
    // their release.
    bool m_leftDown = false;
    bool m_rightDown = false;
};
