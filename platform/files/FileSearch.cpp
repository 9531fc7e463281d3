#include "platform/files/FileSearch.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

bool endsWithIgnoringCase(const char* name, size_t length, const QByteArray& suffix)
{
    if (length < size_t(suffix.size()))
        return false;
    return QByteArrayView(name + length - suffix.size(), suffix.size()).compare(suffix, Qt::CaseInsensitive) == 0;
}

// Regular files, and symbolic links that lead to one; never directories,
// FIFOs or devices. Most file systems give the type with the entry, so only
// links and entries of unknown type cost a stat.
bool isRegularFile(int folderFd, const dirent& entry)
{
    if (entry.d_type == DT_REG)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat info;
    return ::fstatat(folderFd, entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

bool isPrivateUse(QChar c)
{
    return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF;
}

// The length of the well-formed UTF-8 sequence at bytes[i], 0 when there is
// none (a stray continuation byte, an overlong form, a surrogate, a cut-off
// sequence).
qsizetype utf8SequenceLength(const QByteArray& bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u; };
    const unsigned lead = at(i);
    qsizetype length = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the second byte
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return length;
}

// UTF-8 where the bytes allow it, and each byte that fits no sequence
// written as \xNN, which any font can show.
QString escapedBadBytes(const QByteArray& bytes)
{
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = utf8SequenceLength(bytes, i);
        if (length > 0) {
            text += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        } else {
            text += QString::asprintf("\\x%02x", static_cast<unsigned char>(bytes[i]));
            ++i;
        }
    }
    return text;
}

// The name upper-cased, as NTFS compares names. Most names are ASCII, and
// for them a plain loop is several times faster than QString::toUpper.
QString sortKey(const QString& text)
{
    QString key = text;
    char16_t* p = reinterpret_cast<char16_t*>(key.data());
    char16_t* const end = p + key.size();
    for (; p != end; ++p) {
        if (*p >= 0x80)
            return text.toUpper();
        if (*p >= u'a' && *p <= u'z')
            *p -= u'a' - u'A';
    }
    return key;
}

} // namespace

QString ReadableFileName(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Names written by Chinese Windows systems come in GBK. Its user-defined
    // areas decode to private-use characters that no font draws, so such a
    // result counts as undecodable too.
    QStringDecoder gbk("GBK", QStringDecoder::Flag::Stateless);
    if (gbk.isValid()) {
        text = gbk.decode(bytes);
        if (!gbk.hasError() && std::none_of(text.cbegin(), text.cend(), isPrivateUse))
            return text;
    }
    return escapedBadBytes(bytes);
}

FoundName FileSearch::FindFirst(const QByteArray& folder, const QString& suffix)
{
    Close();
    if (folder.isEmpty())
        return {};
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return {};

    struct Entry {
        QString key;
        FoundName name;
    };
    std::vector<Entry> entries;
    const QByteArray suffixBytes = suffix.toUtf8();
    while (const dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (!endsWithIgnoringCase(entry->d_name, length, suffixBytes) || !isRegularFile(::dirfd(dir), *entry))
            continue;
        FoundName name{QByteArray(entry->d_name, qsizetype(length)), {}};
        name.text = ReadableFileName(name.bytes);
        // Upper case, compared by UTF-16 code unit, is how NTFS orders the
        // names of a folder; equal keys fall back on the bytes, so the order
        // never depends on the order of the folder's entries on disk.
        entries.push_back({sortKey(name.text), std::move(name)});
    }
    // A read error part-way ends the search with the names read so far.
    ::closedir(dir);

    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (const int c = QString::compare(a.key, b.key, Qt::CaseSensitive); c != 0)
            return c < 0;
        return a.name.bytes < b.name.bytes;
    });
    m_names.reserve(entries.size());
    for (Entry& entry : entries)
        m_names.push_back(std::move(entry.name));
    return FindNext();
}

FoundName FileSearch::FindNext()
{
    if (m_next >= m_names.size())
        return {};
    return m_names[m_next++];
}

void FileSearch::Close()
{
    std::vector<FoundName>().swap(m_names);
    m_next = 0;
}
