// The INI reader and writer on random file bytes and a random section, key
// and value. Reading never crashes or reads out of bounds. A write either
// succeeds, and then the key reads back as the value and the bytes outside
// one line of the old file are as they were, or is refused, and then the
// file is byte for byte as before. No temporary file is left beside it.
//
// Input: flags, the lengths of section, key and value, those three, and the
// rest is the file (flag bit 0: no file at all).
#include "platform/files/Ini.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFileInfo>

namespace {

struct FileState {
    bool exists = false;
    QByteArray bytes;
};

FileState stateOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return {true, file.readAll()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const uint8_t sectionLength = in.byte() % 32, keyLength = in.byte() % 32, valueLength = in.byte() % 64;
    const QString section = QString::fromUtf8(in.take(sectionLength));
    const QString key = QString::fromUtf8(in.take(keyLength));
    const QString value = QString::fromUtf8(in.take(valueLength));
    const QByteArray fileBytes = in.rest();

    clearScratchFolder();
    const QString path = QDir(scratchFolder()).filePath(QStringLiteral("目录.ini"));
    if (!(flags & 1))
        writeWhole(path, fileBytes);

    // Reading any item of any file is safe; reading twice gives the same.
    const QString before = ReadIniItem(path, section, key);
    FUZZ_CHECK(before == ReadIniItem(path, section, key));
    ReadIniItem(path, value, section);

    const FileState old = stateOf(path);
    const bool written = WriteIniItem(path, section, key, value);
    const FileState now = stateOf(path);

    if (!written) {
        FUZZ_CHECK(now.exists == old.exists);
        FUZZ_CHECK(now.bytes == old.bytes);
    } else {
        FUZZ_CHECK(now.exists);
        FUZZ_CHECK(ReadIniItem(path, section, key) == value);
        // The smallest stretch of the old bytes that the write replaced
        // lies within one line: the same prefix and suffix on both sides,
        // and no line end between them in the old file.
        const QByteArray& a = old.bytes;
        const QByteArray& b = now.bytes;
        const qsizetype shorter = std::min(a.size(), b.size());
        qsizetype prefix = 0;
        while (prefix < shorter && a[prefix] == b[prefix])
            ++prefix;
        qsizetype suffix = 0;
        while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
            ++suffix;
        FUZZ_CHECK(!a.mid(prefix, a.size() - suffix - prefix).contains('\n'));
    }
    // Only the file itself stands in the folder: no temporary file is left.
    const QStringList left =
        QDir(scratchFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_CHECK(left.size() == (now.exists ? 1 : 0));
    return 0;
}
