#include "platform/toolkit/controls/MainWindow.h"

#include "platform/toolkit/TrayIcon.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <algorithm>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), m_client(new QWidget(this)), m_tray(new TrayIcon(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setAutoFillBackground(true);
    setCentralWidget(m_client);

    // Esc asks the window to close, exactly as the close box does, before
    // the focused control sees the key.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, &QWidget::close);

    connect(m_tray, &TrayIcon::trayIconEvent, this, &MainWindow::trayIconEvent);
    setAcceptDrops(true);
}

MainWindow::~MainWindow()
{
    // The icon goes with the window.
    m_tray->SetIcon(QIcon());
}

void MainWindow::setOuterSize(QSize outer, QSize minimumClient)
{
    m_outer = outer;
    m_minimumClient = minimumClient;
    fitToFrame();
}

void MainWindow::fitToFrame()
{
    // The frame's size is known only once the window manager has framed the
    // window; until then the whole outer size is taken as the client's.
    QMargins frame;
    if (windowHandle())
        frame = windowHandle()->frameMargins();
    const int menu = menuBar() && menuBar()->isVisibleTo(this) ? menuBar()->sizeHint().height() : 0;
    const int width = qMax(m_outer.width() - frame.left() - frame.right(), m_minimumClient.width());
    const int height = qMax(m_outer.height() - frame.top() - frame.bottom(), m_minimumClient.height() + menu);
    setFixedSize(width, height);
}

MainWindow::WindowState MainWindow::state() const
{
    const Qt::WindowStates s = windowState();
    if (s & Qt::WindowMinimized)
        return WindowState::Minimised;
    if (s & Qt::WindowMaximized)
        return WindowState::Maximised;
    return WindowState::Normal;
}

void MainWindow::setState(WindowState state)
{
    switch (state) {
    case WindowState::Normal: showNormal(); break;
    case WindowState::RestoreAndCentre:
        setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        showNormal();
        centreOnScreen();
        activateWindow();
        raise();
        break;
    case WindowState::Minimised: showMinimized(); break;
    case WindowState::Maximised:
        // The window has a fixed size and offers no maximising.
        break;
    }
    emit moved();
}

void MainWindow::centreOnScreen()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize outer = frameGeometry().size().isValid() && isVisible() ? frameGeometry().size() : m_outer;
    move(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
}

void MainWindow::SetTrayIcon(const QIcon& icon)
{
    if (!m_shownOnce) {
        m_trayAfterShow = icon;
        return;
    }
    m_trayAfterShow.reset();
    m_tray->SetIcon(icon);
}

bool MainWindow::hasTrayIcon() const
{
    return m_tray->isShown() || (m_trayAfterShow && !m_trayAfterShow->isNull());
}

bool MainWindow::trayCanBeSeen() const
{
    return hasTrayIcon() && m_tray->isSystemTrayAvailable();
}

void MainWindow::raiseBuildEvents()
{
    emit created();
    emit moved();
    emit sizeChanged();
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    emit moved();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    emit sizeChanged();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        emit moved();
}

namespace {

// The URIs of a text/uri-list: one a line, lines ended by CR LF (or a bare
// LF, as some programs write them), '#' starting a comment line.
QByteArrayList droppedUris(const QMimeData* data)
{
    QByteArrayList uris;
    if (!data)
        return uris;
    for (QByteArray line : data->data(QStringLiteral("text/uri-list")).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty() && !line.startsWith('#'))
            uris.append(line);
    }
    return uris;
}

bool holdsFiles(const QMimeData* data)
{
    const QByteArrayList uris = droppedUris(data);
    return std::any_of(uris.cbegin(), uris.cend(),
                       [](const QByteArray& uri) { return uri.toLower().startsWith("file:"); });
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (holdsFiles(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (!holdsFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Taken once the drop is over, so the program the files came from is
    // not kept waiting while a large folder is listed.
    QMetaObject::invokeMethod(
        this, [this, uris = droppedUris(event->mimeData())] { emit urisDropped(uris); }, Qt::QueuedConnection);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        QTimer::singleShot(1000, this, [this] { afterFirstFrame(); });
    }
    // The window manager frames the window a moment after it is mapped;
    // then the client size is fitted so that the outer size is kept.
    for (int delay : {0, 250})
        QTimer::singleShot(delay, this, [this] {
            if (isVisible())
                fitToFrame();
        });
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (!m_drawnOnce) {
        m_drawnOnce = true;
        // Qt draws the whole first picture in one go as the window is
        // exposed, this paint first; what is posted now runs after it.
        QTimer::singleShot(0, this, [this] { afterFirstFrame(); });
    }
}

void MainWindow::afterFirstFrame()
{
    if (m_firstFrameRaised)
        return;
    m_firstFrameRaised = true;
    if (m_trayAfterShow) {
        const QIcon icon = *m_trayAfterShow;
        m_trayAfterShow.reset();
        m_tray->SetIcon(icon);
    }
    emit firstFrameDrawn();
}

void DisposeWindow(MainWindow* window)
{
    if (window)
        window->deleteLater();
}
