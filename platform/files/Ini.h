#pragma once

#include <QString>

// Items of a UTF-8 INI file, read and written as a Windows profile file is:
// sections "[name]", items "key=value", names matched without regard to
// ASCII case, blanks around names and values not counting, one pair of
// quotes enclosing a value dropped. Any other line (a comment, garbage) is
// skipped and kept.

// The value of the first occurrence of key in any "[section]" block,
// trimmed; empty text when the file, the section or the key is missing. LF
// and CRLF line ends and a byte-order mark read alike; a file that breaks
// off is read as far as it goes.
QString ReadIniItem(const QString& file, const QString& section, const QString& key);

// Writes one item: replaces the value of the occurrence ReadIniItem finds,
// or adds the key to the end of the section's first block, or adds the
// section to the end of the file, or makes the file. Every other byte of the
// file stays as it was; new lines take the file's line ends. A value the
// reader would change (blanks at its ends, enclosing quotes) is written in
// double quotes so that it reads back as given. The file is replaced
// atomically: the new bytes go to a temporary file in the same folder, reach
// the disk, and a rename puts them in place; the permissions and owner of an
// existing file carry over, and writing through a symbolic link updates the
// file it points to. False, with the old file left as it was, when the file
// cannot be read or written (a folder that takes no new files, a target that
// is a directory, a full disk) or when the item would not read back: a line
// break in any argument, '=' in the key, ']' in the section, an empty or
// untrimmed name.
bool WriteIniItem(const QString& file, const QString& section, const QString& key, const QString& value);
