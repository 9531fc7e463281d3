// The folder search on random name bytes: a folder holding files and
// folders of those names is searched for ".mp3". Every regular file whose
// name ends in ".mp3" in any letter case comes exactly once, nothing else
// comes, in the search's order (upper-cased readable names by UTF-16
// code unit, ties by bytes), and every name has a readable form.
//
// Input: entries separated by '/' (or NUL, which no name holds); an entry's
// first byte says what it is (low bits 0: a folder, 1: a symbolic link to
// the previous file, else a file) and the rest is its name.
#include "platform/files/FileSearch.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool endsInMp3(const QByteArray& name)
{
    return name.size() >= 4 && name.right(4).compare(".mp3", Qt::CaseInsensitive) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    clearScratchFolder();
    const QByteArray folder = QFile::encodeName(scratchFolder());
    QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    input.replace('\0', '/');

    QSet<QByteArray> expected;
    QByteArray lastFile;
    int made = 0;
    for (const QByteArray& entry : input.split('/')) {
        if (entry.isEmpty() || made >= 64)
            continue;
        const int kind = entry[0] & 3;
        const QByteArray name = entry.mid(1).left(255);
        if (name.isEmpty() || name == "." || name == "..")
            continue;
        const QByteArray path = folder + '/' + name;
        bool isFile = false;
        if (kind == 0) {
            if (::mkdir(path.constData(), 0755) != 0)
                continue;
        } else if (kind == 1 && !lastFile.isEmpty()) {
            if (::symlink(lastFile.constData(), path.constData()) != 0)
                continue;
            isFile = true;
        } else {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0)
                continue;
            ::close(fd);
            lastFile = name;
            isFile = true;
        }
        ++made;
        if (isFile && endsInMp3(name))
            expected.insert(name);
    }

    FileSearch search;
    QList<FoundName> found;
    for (FoundName name = search.FindFirst(folder, QStringLiteral(".mp3")); !name.isEmpty(); name = search.FindNext()) {
        FUZZ_CHECK(!name.text.isEmpty());
        found.append(name);
    }
    search.Close();
    FUZZ_CHECK(search.FindNext().isEmpty());

    QSet<QByteArray> seen;
    for (const FoundName& name : found) {
        FUZZ_CHECK(expected.contains(name.bytes));
        FUZZ_CHECK(!seen.contains(name.bytes));
        seen.insert(name.bytes);
        FUZZ_CHECK(name.text == ReadableFileName(name.bytes));
    }
    FUZZ_CHECK(seen.size() == expected.size());
    for (qsizetype i = 1; i < found.size(); ++i) {
        const QString a = found[i - 1].text.toUpper(), b = found[i].text.toUpper();
        const int c = QString::compare(a, b, Qt::CaseSensitive);
        FUZZ_CHECK(c < 0 || (c == 0 && found[i - 1].bytes < found[i].bytes));
    }
    return 0;
}
