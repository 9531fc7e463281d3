#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// One name found by FileSearch: the bytes the file system holds, which open
// the file, and a readable form of them for display (see ReadableFileName).
struct FoundName {
    QByteArray bytes;
    QString text;
    bool isEmpty() const { return bytes.isEmpty(); }
};

// A search of one folder, given as the bytes of its path, for regular files
// (symbolic links to regular files included; directories, FIFOs and devices
// never) whose names end in the suffix in any letter case. The folder is
// read itself rather than through Qt, which skips names that are not valid
// UTF-8. Names come by name without regard to case, on every file system:
// upper-cased and compared by UTF-16 code unit, ties by bytes. An empty
// folder argument, or a folder that does not exist or cannot be read, gives
// no name.
class FileSearch {
public:
    // Starts a search, ending any earlier one, and gives the first name, or
    // an empty one.
    FoundName FindFirst(const QByteArray& folder, const QString& suffix);
    // The next name, or an empty one at the end.
    FoundName FindNext();
    // Ends the search and lets its names go.
    void Close();

private:
    std::vector<FoundName> m_names;
    size_t m_next = 0;
};

// A readable form of a file name's bytes: the bytes as UTF-8 when they are
// valid UTF-8, else as GBK when they are valid GBK, else UTF-8 with every
// byte that fits no sequence written as \xNN.
QString ReadableFileName(const QByteArray& bytes);
