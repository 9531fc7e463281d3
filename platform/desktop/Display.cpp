/*
 * Probes for a display server by opening a real connection and dropping it at once.
 * DisplayReachable decides from QT_QPA_PLATFORM which kinds of display to probe, then asks
 * x11Reachable and waylandReachable; one success is enough. After a failure it words the reason
 * from the environment variables the probes read. Nothing is kept between calls.
 */
#include "platform/desktop/Display.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool x11Reachable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect reports failure through the connection's error state rather than a null pointer,
    // and even a failed connection has to be released with xcb_disconnect.
    const bool ok = connection && !xcb_connection_has_error(connection);
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

// The compositor's socket as the Wayland client library finds it: the name
// in WAYLAND_DISPLAY ("wayland-0" when unset) under XDG_RUNTIME_DIR, or an
// absolute path.
bool waylandReachable()
{
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    // The path must leave room for its terminating zero, which comes from the zeroed address: with
    // a sun_path of 108 bytes, 107 is the longest accepted.
    if (path.size() >= int(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

bool DisplayReachable(QString* why)
{
    // The platforms Qt will try, in QT_QPA_PLATFORM's list ("wayland;xcb"),
    // each without its options ("xcb:option=...").
    bool wantsX11 = false;
    bool wantsWayland = false;
    const QList<QByteArray> platforms = qgetenv("QT_QPA_PLATFORM").split(';');
    for (const QByteArray& entry : platforms) {
        const QByteArray platform = entry.left(entry.indexOf(':')).trimmed();
        if (platform.isEmpty())
            continue;
        if (platform == "xcb")
            wantsX11 = true;
        else if (platform.startsWith("wayland"))
            wantsWayland = true;
        else
            return true;
    }
    // With neither kind asked for, as when the variable is unset, either display will do.
    if (!wantsX11 && !wantsWayland)
        wantsX11 = wantsWayland = true;
    if ((wantsX11 && x11Reachable()) || (wantsWayland && waylandReachable()))
        return true;
    // The caller may pass null for why; on success the text is left untouched.
    if (why) {
        if (!wantsWayland)
            *why = QStringLiteral("cannot open the X display '%1'").arg(qEnvironmentVariable("DISPLAY"));
        else if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            *why = QStringLiteral("no graphical display: set DISPLAY or WAYLAND_DISPLAY to start the player");
        else
            *why = QStringLiteral("cannot open the graphical display (DISPLAY='%1', WAYLAND_DISPLAY='%2')")
                       .arg(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"));
    }
    return false;
}
