/*
 * Checks the listing of a folder's files by suffix, and the turning of raw file names into
 * readable text. The listing tests work on real entries in a temporary folder made anew for each
 * test; the fixture creates them by their bytes, runs a search to its end and returns the names in
 * the order given. FindFirst starts a search, FindNext goes on until it gives an empty name, and
 * Close ends it early. The decoding tests need no folder: a table pairs bytes with the text
 * expected for them.
 */
#include "platform/files/FileSearch.h"

#include "tests/unit/CaseName.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Takes the length from the literal rather than looking for a terminating NUL, and gives a
// QByteArray at once, which the lists and tables below need.
QByteArray operator""_b(const char* text, size_t length)
{
    return QByteArray(text, qsizetype(length));
}

class FileSearchTest : public ::testing::Test {
protected:
    // Declared before m_folder, which is initialised from its path.
    QTemporaryDir m_dir;
    const QByteArray m_folder = QFile::encodeName(m_dir.path());

    QByteArray at(const QByteArray& name) const { return m_folder + '/' + name; }

    // Returns void because gtest's ASSERT macros need that. A failure leaves only this helper, and
    // the test itself goes on.
    void makeFile(const QByteArray& name)
    {
        // O_EXCL makes a name that is already there an error. On a file system that ignores case,
        // "a.mp3" after "A.mp3" would otherwise open the same file unnoticed.
        const int fd = ::open(at(name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ::close(fd);
    }
    void makeFolder(const QByteArray& name) { ASSERT_EQ(::mkdir(at(name).constData(), 0755), 0); }
    // The target is stored as given: a relative one is looked up from the link's own folder, and
    // it need not exist.
    void makeLink(const QByteArray& target, const QByteArray& name)
    {
        ASSERT_EQ(::symlink(target.constData(), at(name).constData()), 0);
    }

    // Every name of a whole search, bytes and text, in the order given.
    std::vector<FoundName> search(const QByteArray& folder, const QString& suffix = QStringLiteral(".mp3"))
    {
        FileSearch files;
        std::vector<FoundName> found;
        // An empty name is the only sign of the end, and also the answer for a folder that cannot
        // be listed; both give an empty vector.
        for (FoundName name = files.FindFirst(folder, suffix); !name.isEmpty(); name = files.FindNext())
            found.push_back(name);
        files.Close();
        return found;
    }
    QList<QByteArray> searchBytes(const QByteArray& folder)
    {
        QList<QByteArray> bytes;
        for (const FoundName& name : search(folder))
            bytes.append(name.bytes);
        return bytes;
    }
};

TEST_F(FileSearchTest, ListsNamesEndingInTheSuffixInAnyLetterCase)
{
    // The suffix includes its dot, so "fmp3" is left out, while ".mp3" alone is a match. It must
    // be the very end of the name, which rules out "d.mp3.txt" and "h.mp3 " with its trailing
    // space.
    for (const char* name : {"a.mp3", "B.MP3", "c.Mp3", ".mp3", "d.mp3.txt", "e.mp", "fmp3", "g.wav", "h.mp3 "})
        makeFile(name);
    EXPECT_EQ(searchBytes(m_folder), (QList<QByteArray>{".mp3", "a.mp3", "B.MP3", "c.Mp3"}));
}

TEST_F(FileSearchTest, ListsRegularFilesAndLinksToThemOnly)
{
    // Links are judged by what they lead to, so those to a folder, to a FIFO and to nothing drop
    // out. "sub/inner.mp3" shows that the search does not go down into folders.
    makeFile("song.mp3");
    makeFolder("folder.mp3");
    makeFolder("sub");
    makeFile("sub/inner.mp3");
    makeLink("song.mp3", "link.mp3");
    makeLink("sub", "folderlink.mp3");
    makeLink("nowhere.mp3", "dangling.mp3");
    ASSERT_EQ(::mkfifo(at("pipe.mp3").constData(), 0644), 0);
    makeLink("pipe.mp3", "pipelink.mp3");
    // A device node needs privileges that a test may lack; where it can be
    // made, it must be skipped too.
    const bool haveDevice = ::mknod(at("device.mp3").constData(), S_IFCHR | 0644, makedev(1, 3)) == 0;
    EXPECT_EQ(searchBytes(m_folder), (QList<QByteArray>{"link.mp3", "song.mp3"})) << "device made: " << haveDevice;
}

TEST_F(FileSearchTest, OrdersByNameWithoutRegardToCaseWhateverTheOrderOnDisk)
{
    // As NTFS orders them: upper-cased, by UTF-16 code unit, so '_' comes
    // after the letters; names equal but for case in byte order.
    const QList<QByteArray> expected{
        "10.mp3",           "2.mp3",           "A.mp3", "a.mp3", "b.mp3", "Zebra.mp3", "_z.mp3", "\xc3\x84rger.mp3",
        "\xc3\xa4rger.mp3", "\xe6\xad\x8c.mp3"};
    // Made in reverse, so that a listing in order of creation cannot pass by chance. "10.mp3"
    // comes before "2.mp3" because digits are compared as characters, not as numbers.
    for (qsizetype i = expected.size() - 1; i >= 0; --i)
        makeFile(expected[i]);
    EXPECT_EQ(searchBytes(m_folder), expected);
}

TEST_F(FileSearchTest, KeepsTheBytesOfNamesThatAreNotUtf8AndTheyOpen)
{
    const QByteArray gbk = "\xb8\xe8\xc7\xfa.mp3"_b; // 歌曲.mp3 in GBK
    const QByteArray latin1 = "caf\xe9.MP3"_b;
    const QByteArray weird = QByteArray(200, 'x') + " \"q\" 'r'\n\tend.mp3";
    for (const QByteArray& name : {gbk, latin1, weird})
        makeFile(name);
    // The expected order follows the decoded, upper-cased text: 'C', then 'X', then 歌. By raw
    // bytes alone the GBK name would start with 0xb8.
    const std::vector<FoundName> found = search(m_folder);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].bytes, latin1);
    EXPECT_EQ(found[0].text, QStringLiteral("caf\\xe9.MP3"));
    EXPECT_EQ(found[1].bytes, weird);
    EXPECT_EQ(found[1].text, QString::fromUtf8(weird));
    EXPECT_EQ(found[2].bytes, gbk);
    EXPECT_EQ(found[2].text, QStringLiteral("歌曲.mp3"));
    for (const FoundName& name : found) {
        // Opened by its bytes: the text of the GBK name, encoded as UTF-8, would name a file that
        // does not exist.
        const int fd = ::open(at(name.bytes).constData(), O_RDONLY);
        EXPECT_GE(fd, 0) << name.text.toStdString();
        ::close(fd);
    }
}

TEST_F(FileSearchTest, ListsALongName)
{
    const QByteArray name = QByteArray(251, 'n') + ".mp3"; // 255 bytes, the most a name may have
    makeFile(name);
    EXPECT_EQ(searchBytes(m_folder), QList<QByteArray>{name});
}

TEST_F(FileSearchTest, GivesNothingForAFolderThatCannotBeListed)
{
    makeFile("file.mp3");
    // Each of these cases must look like an empty folder to the caller, with no error of its own.
    EXPECT_TRUE(search(QByteArray()).empty()) << "empty folder argument";
    EXPECT_TRUE(search(m_folder + "/none").empty()) << "missing folder";
    EXPECT_TRUE(search(at("file.mp3")).empty()) << "a file, not a folder";
    makeFolder("empty");
    EXPECT_TRUE(search(at("empty")).empty()) << "empty folder";
}

TEST_F(FileSearchTest, GivesNothingForAnUnreadableFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a folder whose permission bits forbid it";
    makeFolder("locked");
    makeFile("locked/song.mp3");
    ASSERT_EQ(::chmod(at("locked").constData(), 0), 0);
    // Kept in a variable so that the bits are restored before the check; otherwise the temporary
    // folder could not be cleared.
    const bool empty = search(at("locked")).empty();
    ::chmod(at("locked").constData(), 0755);
    EXPECT_TRUE(empty);
}

TEST_F(FileSearchTest, StopsAtTheEndAndStartsAgain)
{
    makeFile("a.mp3");
    makeFile("b.mp3");
    makeFolder("other");
    makeFile("other/c.mp3");
    FileSearch files;
    // One object is used throughout: past its end it keeps giving empty names, a second FindFirst
    // must not mix in names of the first folder, and after Close nothing more comes although
    // "b.mp3" was still to come.
    EXPECT_EQ(files.FindFirst(m_folder, QStringLiteral(".mp3")).bytes, "a.mp3");
    EXPECT_EQ(files.FindNext().bytes, "b.mp3");
    EXPECT_TRUE(files.FindNext().isEmpty());
    EXPECT_TRUE(files.FindNext().isEmpty());
    // A new search ends the old one, even one not yet exhausted.
    EXPECT_EQ(files.FindFirst(m_folder, QStringLiteral(".mp3")).bytes, "a.mp3");
    EXPECT_EQ(files.FindFirst(at("other"), QStringLiteral(".mp3")).bytes, "c.mp3");
    EXPECT_TRUE(files.FindNext().isEmpty());
    files.FindFirst(m_folder, QStringLiteral(".mp3"));
    files.Close();
    EXPECT_TRUE(files.FindNext().isEmpty());
}

struct NameCase {
    const char* what;
    QByteArray bytes;
    QString text;
};

// Shows the bytes in hex, since many of these names cannot be printed as they are.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.what << ": bytes " << c.bytes.toHex(' ').toStdString() << " read \"" << c.text.toStdString() << '"';
}

class ReadableFileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReadableFileNameTest, DecodesUtf8ElseGbkElseEscapes)
{
    EXPECT_EQ(ReadableFileName(GetParam().bytes), GetParam().text) << GetParam().what;
}

// UTF-8 is tried first, then GBK for the whole name; when neither fits, only the bad bytes are
// escaped. In "caf\xe9.mp3" the byte e9 could open a GBK pair, but '.' (2e) cannot close one. In
// the row valid as both, c4 bf is read as U+013F and c2 bc as U+00BC.
const NameCase kNameCases[] = {
    {"ASCII", "song 1.mp3"_b, QStringLiteral("song 1.mp3")},
    {"UTF-8", "\xe6\xad\x8c\xe6\x9b\xb2.mp3"_b, QStringLiteral("歌曲.mp3")},
    {"UTF-8 outside the BMP", "\xf0\x9f\x8e\xb5.mp3"_b, QStringLiteral("\U0001F3B5.mp3")},
    {"GBK", "\xb8\xe8\xc7\xfa.mp3"_b, QStringLiteral("歌曲.mp3")},
    {"GBK with ASCII", "01 \xb8\xe8\xca\xd6 - a.mp3"_b, QStringLiteral("01 歌手 - a.mp3")},
    // 目录 in GBK happens to be valid UTF-8 too; UTF-8 wins.
    {"GBK that is also UTF-8", "\xc4\xbf\xc2\xbc.mp3"_b, QStringLiteral("\u013f\u00bc.mp3")},
    {"Latin-1 is neither", "caf\xe9.mp3"_b, QStringLiteral("caf\\xe9.mp3")},
    {"GBK user-defined area", "\xaa\xa1.mp3"_b, QStringLiteral("\\xaa\\xa1.mp3")},
    {"bytes no encoding has", "\xff\xfe.mp3"_b, QStringLiteral("\\xff\\xfe.mp3")},
    {"good UTF-8 kept between bad bytes", "\xe6\xad\x8c\xff.mp3"_b, QStringLiteral("歌\\xff.mp3")},
    {"a cut-off sequence at the end", "a.mp3\xe6"_b, QStringLiteral("a.mp3\\xe6")},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadableFileNameTest, ::testing::ValuesIn(kNameCases), caseName<NameCase>);

} // namespace
