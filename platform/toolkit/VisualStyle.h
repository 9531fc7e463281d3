#pragma once

// Wraps the application's style so that the icons Qt reads from image files
// for its own controls are read when first drawn, not when the control is
// made. Qt's image reader loads every image-format plugin installed (and the
// libraries they need: libjpeg, libtiff, libwebp...) to ask each whether it
// reads the file; the menu bar reads its overflow button's icon that way as
// it is made, though the window's menu fits its bar and the button is never
// shown. Call it after the application object exists, before any widget.
void InstallLazyIconStyle();

// Mode 1: the standard controls (list, scroll bar, slider) are drawn in a
// themed style that follows the desktop's palette.
void ApplyVisualStyle(int mode);
