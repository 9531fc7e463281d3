#pragma once

// Mode 1: the standard controls (list, scroll bar, slider) are drawn in a
// themed style that follows the desktop's palette.
void ApplyVisualStyle(int mode);
