// A small X client for the desktop tests: it registers hotkeys and shows a
// tray icon through the program's own services and prints what they report,
// one line each, so that a script can drive it with xdotool and read back.
//
//   hotkey_probe [--keys CXZ] [--show] [--end-owner] [--tray] [--hold-variant KEY]
//
// --keys: the letters to register with Alt, in order (default CXZ); prints
//   "registered <letter> <id>" for each, then "ready".
// --show: shows the owner window, titled "qy-probe-window".
// --end-owner: destroys the owner window after the first feedback and
//   prints "owner-ended"; the receiver lives on.
// --tray: shows a tray icon and prints "tray <operation>" for each report,
//   and "tray-available <0|1>" once the icon was added.
// --hold-variant KEY: instead, grabs only Alt+Caps Lock+Num Lock+KEY itself,
//   as another program could, prints "holding", and waits.
// A hotkey press prints "feedback <id> <second>", after "press <state>"
// with the modifier state of the X key event that brought it.
#include "platform/desktop/hotkeys/Hotkeys.h"
#include "platform/toolkit/FeedbackReceiver.h"
#include "platform/toolkit/TrayIcon.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <functional>
#include <cstdlib>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class PrintingReceiver final : public FeedbackReceiver {
public:
    void RaiseFeedback(int first, int second) override
    {
        say(QStringLiteral("feedback %1 %2").arg(first).arg(second));
        if (afterFirst) {
            afterFirst();
            afterFirst = nullptr;
        }
    }

    std::function<void()> afterFirst;
};

// Installed after the hotkey service, so it sees each root key press first
// and lets it through.
class PressPrinter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if (eventType == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            if (press->event == press->root)
                say(QStringLiteral("press %1").arg(press->state));
        }
        return false;
    }
};

QIcon probeIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkGreen);
    QPainter painter(&pixmap);
    painter.fillRect(4, 4, 8, 8, Qt::yellow);
    return QIcon(pixmap);
}

// One lock variant of Alt+key held the way a foreign client holds it.
int holdVariant(char letter)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        say(QStringLiteral("no-x11"));
        return 2;
    }
    xcb_connection_t* c = x11->connection();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, xcb_keysym_t(letter - 'A' + 'a'));
    const std::uint16_t altCapsNum = XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_grab_key_checked(c, 0, root, altCapsNum, keycodes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(keycodes);
    xcb_key_symbols_free(symbols);
    if (error) {
        std::free(error);
        say(QStringLiteral("hold-failed"));
        return 2;
    }
    say(QStringLiteral("holding"));
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QString keys = QStringLiteral("CXZ");
    bool tray = false;
    bool show = false;
    bool endOwner = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--keys") && i + 1 < args.size())
            keys = args[++i];
        else if (args[i] == QLatin1String("--tray"))
            tray = true;
        else if (args[i] == QLatin1String("--show"))
            show = true;
        else if (args[i] == QLatin1String("--end-owner"))
            endOwner = true;
        else if (args[i] == QLatin1String("--hold-variant") && i + 1 < args.size())
            return holdVariant(args[++i].at(0).toLatin1());
    }

    QPointer<QWidget> owner = new QWidget;
    PrintingReceiver receiver;
    if (endOwner)
        receiver.afterFirst = [&owner] {
            delete owner;
            say(QStringLiteral("owner-ended"));
        };
    std::unique_ptr<HotkeyService> hotkeys = createHotkeyService();
    for (QChar letter : keys) {
        const int id = hotkeys->RegisterHotkey(owner, &receiver, HotkeyAlt, letter.unicode());
        say(QStringLiteral("registered %1 %2").arg(letter).arg(id));
    }
    PressPrinter pressPrinter;
    app.installNativeEventFilter(&pressPrinter);
    if (show) {
        owner->setWindowTitle(QStringLiteral("qy-probe-window"));
        owner->resize(200, 100);
        owner->show();
    }

    TrayIcon trayIcon;
    if (tray) {
        QObject::connect(&trayIcon, &TrayIcon::trayIconEvent,
                         [](int operation) { say(QStringLiteral("tray %1").arg(operation)); });
        trayIcon.SetIcon(probeIcon());
        say(QStringLiteral("tray-available %1").arg(trayIcon.isSystemTrayAvailable() ? 1 : 0));
    }
    say(QStringLiteral("ready"));
    const int status = app.exec();
    delete owner;
    return status;
}
