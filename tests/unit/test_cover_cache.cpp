// Covers kept as files for the desktop: where they go, named by a hash of
// their bytes, written once, and nothing half-written left behind.

#include "app/CoverCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The eight-byte PNG signature and three more bytes, 11 in all. It is no complete image: these
// tests compare bytes and do not decode them.
const std::vector<unsigned char> Picture = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};

// Works out the expected file name apart from StoreCover: 64 lower-case hex digits.
QString sha256(const std::vector<unsigned char>& bytes)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256)
            .toHex());
}

// Puts an environment variable back at the end of the scope, also when an assertion leaves the
// test early. It keeps the pointer to the name, so the name must outlive it; a literal does.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(const char* name)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
    }
    ~EnvironmentGuard()
    {
        // A variable set to an empty value differs from one not set, and m_old is empty for both,
        // so m_had decides.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(CoverCache, FolderFollowsAnAbsoluteXdgCacheHomeOnly)
{
    EnvironmentGuard cache("XDG_CACHE_HOME");
    EnvironmentGuard home("HOME");
    qputenv("HOME", "/home/listener");
    qputenv("XDG_CACHE_HOME", "/var/cache/listener");
    EXPECT_EQ(CoverFolder(), QStringLiteral("/var/cache/listener/qingyou-player/covers"));
    // A relative path counts as if the variable were not set, so the folder falls back to .cache
    // under HOME.
    qputenv("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(CoverFolder(), QStringLiteral("/home/listener/.cache/qingyou-player/covers"));
    qunsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(CoverFolder(), QStringLiteral("/home/listener/.cache/qingyou-player/covers"));
}

TEST(CoverCache, APictureIsWrittenOnceUnderItsHash)
{
    QTemporaryDir dir;
    // None of these three levels exists yet; StoreCover has to make them all.
    const QString folder = dir.filePath(QStringLiteral("cache/qingyou-player/covers"));
    const QString url = StoreCover(Picture, "png", folder);
    const QString path = folder + QLatin1Char('/') + sha256(Picture) + QStringLiteral(".png");
    EXPECT_EQ(url, QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(reinterpret_cast<const char*>(Picture.data()), qsizetype(Picture.size())));
    file.close();

    // The same picture again, from another song: the file is not written anew.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    EXPECT_EQ(StoreCover(Picture, "png", folder), url);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    // The inode would change if a new file were renamed over the old one, the modification time if
    // the old one were rewritten in place.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // Another picture is another file; nothing else is left in the folder.
    std::vector<unsigned char> other = Picture;
    other.back() = 4;
    EXPECT_NE(StoreCover(other, "png", folder), url);
    // Hidden files are counted too, so a temporary file with a leading dot would show up as a
    // third entry.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(CoverCache, ACutFileOfThatNameIsReplaced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(sha256(Picture) + QStringLiteral(".png"));
    QFile cut(path);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Three bytes of the eleven under the right name: that the file exists must not be enough for
    // StoreCover to keep it.
    cut.write("\x89PN");
    cut.close();
    EXPECT_FALSE(StoreCover(Picture, "png", dir.path()).isEmpty());
    EXPECT_EQ(QFileInfo(path).size(), qint64(Picture.size()));
}

TEST(CoverCache, NoPictureOrNoFolderGivesNoUrl)
{
    QTemporaryDir dir;
    EXPECT_TRUE(StoreCover({}, "png", dir.path()).isEmpty());
    // Without an extension no file name can be formed, so the picture is refused as well.
    EXPECT_TRUE(StoreCover(Picture, "", dir.path()).isEmpty());
    // A file where the folder should be.
    const QString blocked = dir.filePath(QStringLiteral("covers"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_TRUE(StoreCover(Picture, "png", blocked).isEmpty());
}

} // namespace
