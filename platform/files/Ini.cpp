#include "platform/files/Ini.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

QByteArrayView trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

// UTF-8 bytes as text, a leading U+FEFF kept: QString::fromUtf8 drops it,
// so a name or value that began with one would not read back as written.
// (The file's own byte-order mark is passed over before any line is read.)
QString fromUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

bool sameName(QByteArrayView a, const QString& b)
{
    // Profile readers match section and key names without regard to case.
    return fromUtf8(a).compare(b, Qt::CaseInsensitive) == 0;
}

// Where the item stands in the file's bytes, as far as the file has it.
struct ItemPlace {
    bool sectionFound = false;
    // Where a new key goes: just after the last key line (or the header) of
    // the section's first block; lineEnded says whether that line has its
    // own line end (the file's last line may lack one).
    qsizetype insertAt = -1;
    bool lineEnded = true;
    bool keyFound = false;
    qsizetype valueBegin = -1;
    qsizetype valueEnd = -1;
};

// Walks the lines as a Windows profile reader does: blanks at either end of
// a line, inside the brackets of a section header and around '=' do not
// count; text after a header's last ']' is ignored; a line that is neither
// a header nor holds '=' (a comment, garbage) is skipped; a '[' line without
// ']' is no header. The first occurrence of the key in any block of the
// section is the item.
ItemPlace findItem(const QByteArray& data, const QString& section, const QString& key)
{
    ItemPlace place;
    qsizetype pos = data.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    bool inSection = false;
    bool inFirstBlock = false;
    while (pos < data.size()) {
        qsizetype lineEnd = data.indexOf('\n', pos);
        const bool ended = lineEnd >= 0;
        if (!ended)
            lineEnd = data.size();
        const qsizetype next = ended ? lineEnd + 1 : lineEnd;
        const QByteArrayView line(data.constData() + pos, lineEnd - pos);
        const QByteArrayView text = trimmed(line);

        const qsizetype close = text.startsWith('[') ? text.lastIndexOf(']') : -1;
        if (close > 0) {
            inSection = sameName(trimmed(text.sliced(1, close - 1)), section);
            inFirstBlock = inSection && !place.sectionFound;
            if (inFirstBlock) {
                place.sectionFound = true;
                place.insertAt = next;
                place.lineEnded = ended;
            }
        } else if (const qsizetype eq = text.indexOf('='); inSection && eq > 0) {
            if (inFirstBlock) {
                place.insertAt = next;
                place.lineEnded = ended;
            }
            if (!place.keyFound && sameName(trimmed(text.first(eq)), key)) {
                const QByteArrayView value = trimmed(text.sliced(eq + 1));
                place.keyFound = true;
                // An empty value is replaced at the end of the line's text,
                // so blanks before the line end stay where they are.
                place.valueBegin = value.isEmpty() ? text.constData() + text.size() - data.constData()
                                                   : value.constData() - data.constData();
                place.valueEnd = place.valueBegin + value.size();
            }
        }
        pos = next;
    }
    return place;
}

bool enclosedInQuotes(QByteArrayView value)
{
    return value.size() >= 2 && value.front() == value.back() && (value.front() == '"' || value.front() == '\'');
}

// A value the reader gets back exactly: profile readers drop blanks around a
// value and one pair of quotes enclosing it, so a value that such a reading
// would change is written inside double quotes.
QByteArray quotedValue(const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    const bool blankAtEnds = !bytes.isEmpty() && (isBlank(bytes.front()) || isBlank(bytes.back()));
    if (blankAtEnds || enclosedInQuotes(bytes))
        return '"' + bytes + '"';
    return bytes;
}

QString unquotedValue(QByteArrayView value)
{
    if (enclosedInQuotes(value))
        value = value.sliced(1, value.size() - 2);
    return fromUtf8(value);
}

QByteArray lineEndingOf(const QByteArray& data)
{
    const qsizetype lf = data.indexOf('\n');
    if (lf > 0 && data[lf - 1] == '\r')
        return QByteArrayLiteral("\r\n");
    return QByteArrayLiteral("\n");
}

enum class ReadResult { Read, Missing, Failed };

// Reads a regular file whole. A read error part-way leaves what was read in
// data and gives Failed. Opening without blocking keeps a FIFO in the file's
// place from hanging the caller.
ReadResult readFile(const QByteArray& path, QByteArray& data, struct stat& info)
{
    data.clear();
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    char buffer[65536];
    ReadResult result = ReadResult::Read;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            result = ReadResult::Failed;
            break;
        }
    }
    ::close(fd);
    return result;
}

bool writeAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// A name for a temporary file beside base in folder: hidden, and
// different at every call.
QByteArray temporaryName(const QByteArray& folder, const QByteArray& base)
{
    return folder + "/." + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
}

// Gives the unnamed file open at fd a temporary name in its folder; false
// when it cannot. Linking by descriptor needs a privilege, linking through
// /proc does not.
bool linkUnnamed(int fd, const QByteArray& folder, const QByteArray& base, QByteArray& temp)
{
    const QByteArray procPath = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = temporaryName(folder, base);
        if (::linkat(fd, "", AT_FDCWD, temp.constData(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, procPath.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Replaces the file at path by data so that a reader, a crash or a full
// disk sees the old file or the new one and never a part of either: the
// bytes go to a new file in the same folder, reach the disk, and a rename
// puts them in place. An existing file's permissions and owner carry over.
// Where the file system can, the new file stays unnamed (O_TMPFILE) until
// it is whole, so a process killed while writing leaves nothing behind; it
// is named only for the moment before the rename.
bool replaceFile(const QByteArray& path, const QByteArray& data, const struct stat* old)
{
    const QFileInfo info(QFile::decodeName(path));
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray base = QFile::encodeName(info.fileName());
    QByteArray temp;
    // 0666 lets the umask decide a new file's permissions, as for any file
    // the user creates.
    int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    const bool unnamed = fd >= 0;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temporaryName(folder, base);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;

    bool ok = true;
    if (old) {
        ok = ::fchmod(fd, old->st_mode & 07777) == 0;
        // Only root can give the file away; anyone else already owns it.
        if (ok && (old->st_uid != ::geteuid() || old->st_gid != ::getegid()))
            (void)!::fchown(fd, old->st_uid, old->st_gid);
    }
    ok = ok && writeAll(fd, data) && ::fsync(fd) == 0;
    const bool named = !unnamed || (ok && linkUnnamed(fd, folder, base, temp));
    ok = ::close(fd) == 0 && ok && named;
    ok = ok && ::rename(temp.constData(), path.constData()) == 0;
    if (!ok) {
        if (named)
            ::unlink(temp.constData());
        return false;
    }
    // The rename itself reaches the disk with the folder; when that fails
    // the new file is in place all the same, so it does not count.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool isOneLine(const QString& text)
{
    return !text.contains(u'\n') && !text.contains(u'\r') && !text.contains(QChar(0));
}

bool isWritableName(const QString& name)
{
    return !name.isEmpty() && name.trimmed() == name && isOneLine(name);
}

} // namespace

QString ReadIniItem(const QString& file, const QString& section, const QString& key)
{
    QByteArray data;
    struct stat info;
    // A file that breaks off (a read error part-way) is read as far as it goes.
    if (readFile(QFile::encodeName(file), data, info) == ReadResult::Missing)
        return {};
    const ItemPlace place = findItem(data, section, key);
    if (!place.keyFound)
        return {};
    return unquotedValue(QByteArrayView(data).sliced(place.valueBegin, place.valueEnd - place.valueBegin));
}

bool WriteIniItem(const QString& file, const QString& section, const QString& key, const QString& value)
{
    if (!isWritableName(section) || section.contains(u']') || !isWritableName(key) || key.contains(u'=') ||
        key.startsWith(u'[') || !isOneLine(value))
        return false;

    QByteArray path = QFile::encodeName(file);
    // Writing through a symbolic link updates the file it points to and
    // keeps the link.
    if (char* real = ::realpath(path.constData(), nullptr)) {
        path = real;
        std::free(real);
    }

    QByteArray data;
    struct stat info;
    const ReadResult read = readFile(path, data, info);
    if (read == ReadResult::Failed)
        return false;

    const ItemPlace place = findItem(data, section, key);
    const QByteArray eol = lineEndingOf(data);
    const QByteArray written = quotedValue(value);
    const QByteArray item = key.toUtf8() + '=' + written;
    if (place.keyFound) {
        data.replace(place.valueBegin, place.valueEnd - place.valueBegin, written);
    } else if (place.sectionFound) {
        QByteArray lines = item + eol;
        if (!place.lineEnded)
            lines.prepend(eol);
        data.insert(place.insertAt, lines);
    } else {
        if (!data.isEmpty() && !data.endsWith('\n'))
            data += eol;
        data += '[' + section.toUtf8() + ']' + eol + item + eol;
    }
    return replaceFile(path, data, read == ReadResult::Read ? &info : nullptr);
}
