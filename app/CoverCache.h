#pragma once

#include <QString>

#include <string>
#include <vector>

// Song covers kept as files, so the desktop's media controls can show them
// by URL: $XDG_CACHE_HOME/qingyou-player/covers (a relative XDG_CACHE_HOME
// is ignored), else ~/.cache/qingyou-player/covers.
QString CoverFolder();

// Keeps the picture in folder as <SHA-256 of its bytes>.<type>, written
// once: a file of that name and size is taken as it is. A new file appears
// whole or not at all (written aside, then renamed). Returns its file://
// URL, or an empty text when it cannot be written. Blocks on the disk: call
// it off the GUI thread.
QString StoreCover(const std::vector<unsigned char>& bytes, const std::string& type, const QString& folder);
