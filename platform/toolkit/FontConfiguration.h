#pragma once

// Starts reading the system's font configuration (its XML files and the
// font caches) on a thread of its own, so that it is done while the
// application object connects to the display; Qt reads it when the window's
// first text is measured, and finds it read. Qt's own read, should it come
// first, is not hindered: each reader builds the configuration and one of
// them is kept. Call it once, before the application object is made; the
// thread is waited for when the program ends.
void LoadFontConfigurationAhead();
