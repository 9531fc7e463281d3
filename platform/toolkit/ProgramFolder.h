#pragma once

#include <QString>

// The folder that holds the executable, without a trailing separator.
QString GetProgramFolder();

// Where the player's settings file of the given name lives, worked out anew
// at every call: beside the executable when that folder is writable, else in
// the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config) under
// the program's name, so an installed player still remembers.
QString SettingsFilePath(const QString& fileName);
