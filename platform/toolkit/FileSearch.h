#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

// One name found by FileSearch: the bytes the file system holds, and a
// readable form of them for display (UTF-8, else GBK, else with the bad
// bytes escaped).
struct FoundName {
    QByteArray bytes;
    QString text;
    bool isEmpty() const { return bytes.isEmpty(); }
};

// A search of one folder for regular files (symbolic links to regular files
// included, directories never) whose names end in the suffix in any letter
// case. Names come by name without regard to case. A folder that does not
// exist or cannot be read gives no name.
class FileSearch {
public:
    // Starts a search and gives the first name, or an empty one.
    FoundName FindFirst(const QByteArray& folder, const QString& suffix);
    // The next name, or an empty one at the end.
    FoundName FindNext();
    void Close();

private:
    std::vector<FoundName> m_names;
    size_t m_next = 0;
};

// A readable form of a file name's bytes, as FoundName::text.
QString ReadableFileName(const QByteArray& bytes);
