#pragma once

class QObject;

// What screen readers and other assistive programs see of the player's own
// control classes over AT-SPI: labels and transparent labels are label nodes
// named by their captions, picture buttons are push buttons with a press
// action, the slider and the scroll bar offer their value, range and a user
// move. Qt's own widgets (the list, the menu) keep what Qt gives them.
// Installing more than once changes nothing.
void InstallControlAccessibility();

// Tells assistive programs that the control's name, its caption, changed.
void SendNameChanged(QObject* control);
