#pragma once

#include <QString>

// Reads one item of an INI file: the value of the first occurrence of key in
// section, trimmed; empty text when the file, the section or the key is
// missing. UTF-8 text; LF and CRLF line ends and a byte-order mark read alike.
QString ReadIniItem(const QString& file, const QString& section, const QString& key);

// Writes one item, creating the file, the section or the key as needed and
// keeping every other line of the file as it was. The file is replaced
// atomically (a temporary file in the same folder, then a rename). False when
// the file could not be written; the old file is then left as it was.
bool WriteIniItem(const QString& file, const QString& section, const QString& key,
                  const QString& value);
