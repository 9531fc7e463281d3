#pragma once

#include <QString>

// The folder that holds the executable, without a trailing separator (the
// root keeps its own).
QString GetProgramFolder();

// Where the player's settings file of the given name lives, worked out anew
// at every call: beside the executable when files can be created in that
// folder, else in the user's configuration folder ($XDG_CONFIG_HOME, else
// ~/.config) under the program's name, created when needed, so an installed
// player still remembers.
QString SettingsFilePath(const QString& fileName);

// The same for a given program folder, so the choice can be tried on any
// folder.
QString SettingsFilePath(const QString& fileName, const QString& programFolder);
