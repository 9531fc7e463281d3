#pragma once

#include <QByteArrayList>
#include <QIcon>
#include <QMainWindow>

#include <optional>

class TrayIcon;

// The player's one top-level window: fixed size, a menu bar, a white client
// area that holds the controls, and a notification-area icon. It raises
// created (once, by the builder), moved (every move, minimising included),
// sizeChanged and trayIconEvent [operation].
//
// Files and folders dragged from a file manager (a text/uri-list with at
// least one file: URI) may be dropped on it and come out as urisDropped,
// each URI's bytes as the list gives them, right after the drop; any other
// drag is refused.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QWidget* clientArea() const { return m_client; }

    // The outer size to keep, frame and caption included, where the window
    // manager lets us, and the client size the controls need at least.
    void setOuterSize(QSize outer, QSize minimumClient);

    // Reads 2 while minimised, 3 while maximised, else 0. Writes (while
    // visible): 0 normal, 1 restore and centre on the screen, 2 minimise,
    // 3 maximise. A write raises moved before it returns.
    int state() const;
    void setState(int state);

    void centreOnScreen();

    // The notification-area icon; a null icon removes it. Asked for before
    // the window is first shown, it is added right after: adding it takes
    // round trips to the display server and the bus that the window need not
    // wait for. It counts as there from the moment it is asked for.
    void SetTrayIcon(const QIcon& icon);
    bool hasTrayIcon() const;
    // True while the icon is shown in a notification area that is really
    // there, so a hidden window can be brought back by a click on it.
    bool trayCanBeSeen() const;
    TrayIcon* trayIcon() const { return m_tray; }

    // Raises the events of the end of the build: created, moved, sizeChanged.
    void raiseBuildEvents();

signals:
    void created();
    void moved();
    void sizeChanged();
    void trayIconEvent(int operation);
    void urisDropped(const QByteArrayList& uris);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void fitToFrame();

    QWidget* m_client;
    TrayIcon* m_tray;
    bool m_shownOnce = false;
    std::optional<QIcon> m_trayAfterShow;
    QSize m_outer;
    QSize m_minimumClient;
};

// Destroys the window once the running handler has returned; no close
// request is sent.
void DisposeWindow(MainWindow* window);
