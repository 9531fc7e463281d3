#pragma once

#include <QIcon>
#include <QObject>

class QSystemTrayIcon;

// The main window's notification-area icon. It reports clicks as operations:
// 1 left button released, 2 left double click, 3 right button released or
// context-menu request. There is no tray menu and no tip text.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Adds the icon, or replaces its picture; a null icon removes it.
    void SetIcon(const QIcon& icon);
    bool isShown() const;

signals:
    void trayIconEvent(int operation);

private:
    QSystemTrayIcon* m_icon = nullptr;
};
