#pragma once

#include <QString>

// Whether the graphical display Qt will open is there, checked before the
// application is made: Qt aborts the program when it cannot open one. A
// platform chosen in QT_QPA_PLATFORM that needs no display (offscreen, vnc,
// ...) always counts as there. False, with a one-line reason in why, when
// neither the X server of DISPLAY nor the Wayland compositor of
// WAYLAND_DISPLAY (for the platform asked for) accepts a connection.
bool DisplayReachable(QString* why);
