#pragma once

// Helpers shared by the fuzz targets: an input taken apart field by field,
// a private scratch folder, and a check that ends the run the way a crash
// would, so libFuzzer and the replay runner both stop at a broken property.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

// The input's bytes taken from the front; once they run out every field is
// empty or zero.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(reinterpret_cast<const char*>(data)), m_size(size) {}

    uint8_t byte() { return m_size > 0 ? (--m_size, uint8_t(*m_data++)) : 0; }
    uint32_t number()
    {
        return uint32_t(byte()) | uint32_t(byte()) << 8 | uint32_t(byte()) << 16 | uint32_t(byte()) << 24;
    }
    QByteArray take(size_t count)
    {
        count = std::min(count, m_size);
        QByteArray bytes(m_data, qsizetype(count));
        m_data += count;
        m_size -= count;
        return bytes;
    }
    QByteArray rest() { return take(m_size); }

private:
    const char* m_data;
    size_t m_size;
};

// Removes what a folder holds. std::filesystem takes names as bytes; QDir
// would pass over names that are not valid UTF-8.
inline void removeContents(const QString& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(QFile::encodeName(folder).toStdString(), error))
        std::filesystem::remove_all(entry.path(), error);
}

// A folder of this process's own, removed at exit. TMPDIR decides where: a
// memory file system keeps a fuzzer that writes files fast.
inline QString scratchFolder()
{
    struct Scratch {
        QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/qy-fuzz-XXXXXX")};
        QString path = dir.path();
        ~Scratch() { removeContents(path); }
    };
    static const Scratch scratch;
    return scratch.path;
}

inline void clearScratchFolder()
{
    removeContents(scratchFolder());
}

inline void writeWhole(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write the fuzz input to %s\n", qPrintable(path));
        std::abort();
    }
}

// Ends the run with a message when a property does not hold.
#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
