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

    // Reads Minimised, Maximised, else Normal. Writes (while shown):
    // RestoreAndCentre restores it and centres it on the screen; Maximised
    // does nothing, as the window has a fixed size. A write raises moved
    // before it returns.
    enum class WindowState { Normal = 0, RestoreAndCentre = 1, Minimised = 2, Maximised = 3 };
    WindowState state() const;
    void setState(WindowState state);

    // Shown on the desktop, or hidden (to the notification-area icon).
    bool shown() const { return isVisible(); }
    void setShown(bool shown) { setVisible(shown); }

    void centreOnScreen();

    // The notification-area icon; a null icon removes it. Asked for before
    // the window is first shown, it is added once the window's first picture
    // is drawn: adding it takes round trips to the display server and the
    // bus that the first picture need not wait for. It counts as there from
    // the moment it is asked for.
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
    // Once, right after the window's first picture was drawn, or a second
    // after it was first shown where it is never drawn (a compositor may
    // hold back a window it does not show).
    void firstFrameDrawn();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void fitToFrame();
    // Raises firstFrameDrawn, the first time only.
    void afterFirstFrame();

    QWidget* m_client;
    TrayIcon* m_tray;
    bool m_shownOnce = false;
    bool m_drawnOnce = false;
    bool m_firstFrameRaised = false;
    std::optional<QIcon> m_trayAfterShow;
    QSize m_outer;
    QSize m_minimumClient;
};

// Destroys the window once the running handler has returned; no close
// request is sent.
void DisposeWindow(MainWindow* window);
