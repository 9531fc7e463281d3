/*
 * Runs ReadIniItem and WriteIniItem on real files in a temporary folder and checks what they
 * return against what lies on disk. Rows of the read and write tables give the file's bytes
 * beforehand, the item, and the value or bytes expected afterwards; the parameterized tests replay
 * them one by one. Single tests cover what a row cannot express, such as permissions, links, a
 * reader holding the file open, or a full disk. Files are compared as raw bytes, so a changed line
 * end or a lost byte-order mark shows, and folder listings reveal a temporary file left behind.
 */
#include "platform/files/Ini.h"

#include "tests/unit/CaseName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Takes the length from the literal itself, so NUL bytes inside a case reach the file. A
// QByteArray built from the pointer alone would stop at the first NUL and cut the content short.
QByteArray operator""_b(const char* text, size_t length)
{
    return QByteArray(text, qsizetype(length));
}

// The ASSERT macros leave only this helper, not the test that called it; the failure is recorded
// and the test runs on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // The marker differs from every expected content, so a file that cannot be opened is not
    // mistaken for an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return "<cannot read>";
    return file.readAll();
}

QStringList namesIn(const QString& folder)
{
    // Hidden brings in dot files, a common form for temporary files, and System brings in FIFOs,
    // which the failure cases create. Without these flags such entries would be missing from the
    // listings compared before and after a write.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

class IniTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so each starts with an empty folder that is
    // removed when the fixture is destroyed.
    QTemporaryDir m_dir;
    // The default name is not ASCII, so tests that use it also exercise the encoding of file
    // names.
    QString path(const QString& name = QStringLiteral("目录.ini")) const { return m_dir.filePath(name); }
};

struct ReadCase {
    const char* what;
    std::optional<QByteArray> content; // nullopt: no file at all
    const char* section;
    const char* key;
    // A missing file, section or key is expected as "", the same as an empty value: QString's
    // comparison does not tell a null string from an empty one.
    const char* expected;
};

// googletest finds this overload by argument-dependent lookup and uses it when it prints the
// parameter; otherwise it would dump the bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.what << ": [" << c.section << "] " << c.key << " reads \"" << c.expected << '"';
}

class IniReadTest : public IniTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadTest, GivesTheTrimmedValueOfTheFirstOccurrence)
{
    const ReadCase& c = GetParam();
    // Without content no file is created, which is how the "no file" row gets its missing path.
    if (c.content)
        writeBytes(path(), *c.content);
    EXPECT_EQ(ReadIniItem(path(), QString::fromUtf8(c.section), QString::fromUtf8(c.key)),
              QString::fromUtf8(c.expected))
        << c.what;
}

// The first matching key decides, even with an empty value: "路径=" followed by "路径=/late" reads "".
// A section may be split, though: if its first block lacks the key, the search goes on to the next
// block of that name, past the same key in other sections. Blanks are trimmed before a matching
// pair of quotes is removed, so blanks inside the quotes survive.
const ReadCase kReadCases[] = {
    {"no file", std::nullopt, "配置", "路径", ""},
    {"empty file", ""_b, "配置", "路径", ""},
    {"no such section", "[其他]\n路径=/a\n"_b, "配置", "路径", ""},
    {"no such key", "[配置]\n路径2=30\n"_b, "配置", "路径", ""},
    {"a longer key is not the key", "[配置]\n路径2=30\n路径=/a\n"_b, "配置", "路径", "/a"},
    {"plain", "[配置]\n路径=/home/u/歌\n路径2=30\n"_b, "配置", "路径2", "30"},
    {"blanks around the equals sign and the value", "[配置]\n  路径 \t=  /home/u/my songs \t\n"_b, "配置", "路径",
     "/home/u/my songs"},
    {"blanks inside the brackets", "  [ 配置 ]  \n路径=/a\n"_b, "配置", "路径", "/a"},
    {"text after the header", "[配置] ; the settings\n路径=/a\n"_b, "配置", "路径", "/a"},
    {"empty value", "[配置]\n路径=\n路径=/late\n"_b, "配置", "路径", ""},
    {"equals sign inside the value", "[配置]\n路径=/a=b\n"_b, "配置", "路径", "/a=b"},
    {"CRLF", "[配置]\r\n路径=/a\r\n路径2=30\r\n"_b, "配置", "路径", "/a"},
    {"CRLF, last key", "[配置]\r\n路径=/a\r\n路径2=30\r\n"_b, "配置", "路径2", "30"},
    {"byte-order mark", "\xEF\xBB\xBF[配置]\n路径=/a\n"_b, "配置", "路径", "/a"},
    {"byte-order mark and CRLF", "\xEF\xBB\xBF[配置]\r\n路径=/a\r\n"_b, "配置", "路径", "/a"},
    {"duplicate key", "[配置]\n路径=/first\n路径=/second\n"_b, "配置", "路径", "/first"},
    {"duplicate section, key in the first", "[配置]\n路径=/first\n[配置]\n路径=/second\n"_b, "配置", "路径", "/first"},
    {"duplicate section, key in the second", "[配置]\nx=1\n[其他]\n路径=/no\n[配置]\n路径=/second\n"_b, "配置", "路径",
     "/second"},
    {"key of another section", "[其他]\n路径=/no\n[配置]\n路径2=30\n"_b, "配置", "路径", ""},
    {"key before any section", "路径=/no\n[配置]\n"_b, "配置", "路径", ""},
    {"ASCII names without regard to case", "[Config]\nPath=/a\n"_b, "CONFIG", "path", "/a"},
    {"comment line", "[配置]\n;路径=/no\n路径=/a\n"_b, "配置", "路径", "/a"},
    {"double quotes are dropped", "[配置]\n路径=\" /a b \"\n"_b, "配置", "路径", " /a b "},
    {"single quotes are dropped", "[配置]\n路径='/a'\n"_b, "配置", "路径", "/a"},
    {"an unmatched quote stays", "[配置]\n路径=\"/a\n"_b, "配置", "路径", "\"/a"},
    {"no line end at the end", "[配置]\n路径=/a"_b, "配置", "路径", "/a"},
    {"garbage lines are skipped", "\x01\xff\xfe\n[配置]\nno equals sign\n\0\0\n=orphan\n路径=/a\n"_b, "配置", "路径",
     "/a"},
    {"a header without a closing bracket is no header", "[配置]\n[坏\n路径=/a\n"_b, "配置", "路径", "/a"},
    {"a key under a broken header only", "[配置\n路径=/no\n"_b, "配置", "路径", ""},
    {"file cut off in the header", "[配置]\n路径=/a\n[其"_b, "配置", "路径", "/a"},
};

// caseName supplies the test name for each row; googletest requires these names to be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, IniReadTest, ::testing::ValuesIn(kReadCases), caseName<IniReadTest::ParamType>);

TEST_F(IniTest, ReadsNothingFromADirectoryOrAFifoAndDoesNotHang)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("目录.ini")));
    EXPECT_EQ(ReadIniItem(path(), QStringLiteral("配置"), QStringLiteral("路径")), QString());
    // Nobody opens this FIFO for writing, so a plain blocking open for reading would wait forever
    // and the test would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.ini"))).constData(), 0600), 0);
    EXPECT_EQ(ReadIniItem(path(QStringLiteral("fifo.ini")), QStringLiteral("配置"), QStringLiteral("路径")), QString());
}

struct WriteCase {
    const char* what;
    std::optional<QByteArray> before; // nullopt: no file yet
    const char* key;
    const char* value;
    // The whole file, not just the changed line, so damage to neighbouring lines fails the row as
    // well.
    QByteArray after;
};

void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.what << ": " << c.key << "=" << c.value;
}

class IniWriteTest : public IniTest, public ::testing::WithParamInterface<WriteCase> {};

// Checks a write from four sides: the return value, the exact bytes, the value ReadIniItem gets
// back, and the folder, which must hold the INI file alone.
TEST_P(IniWriteTest, ChangesOnlyTheItemAndReadsBack)
{
    const WriteCase& c = GetParam();
    if (c.before)
        writeBytes(path(), *c.before);
    const QString section = QStringLiteral("配置");
    ASSERT_TRUE(WriteIniItem(path(), section, QString::fromUtf8(c.key), QString::fromUtf8(c.value))) << c.what;
    EXPECT_EQ(readBytes(path()), c.after) << c.what;
    EXPECT_EQ(ReadIniItem(path(), section, QString::fromUtf8(c.key)), QString::fromUtf8(c.value)) << c.what;
    EXPECT_EQ(namesIn(m_dir.path()), QStringList{QStringLiteral("目录.ini")}) << "a temporary file was left";
}

// A replaced value changes only the bytes between the blanks around it: "  路径 =  /old  " becomes "
// 路径 =  /music  ". A new key goes right after the last key of the section's first block, ahead of
// blank lines and comments that lead to the next section. A new section goes to the end, after an
// unended last line has been closed, and new lines take the file's CRLF. Values that reading would
// trim or unquote are written in double quotes.
const WriteCase kWriteCases[] = {
    {"new file", std::nullopt, "路径", "/music", "[配置]\n路径=/music\n"_b},
    {"empty file", ""_b, "路径", "/music", "[配置]\n路径=/music\n"_b},
    {"new section after the others", "; mine\n[其他]\na=1\n"_b, "路径", "/music",
     "; mine\n[其他]\na=1\n[配置]\n路径=/music\n"_b},
    {"new section, last line unended", "[其他]\na=1"_b, "路径", "/music", "[其他]\na=1\n[配置]\n路径=/music\n"_b},
    {"new section in CRLF", "[其他]\r\na=1\r\n"_b, "路径", "/music", "[其他]\r\na=1\r\n[配置]\r\n路径=/music\r\n"_b},
    {"new key after the section's last key", "[配置]\n路径2=30\n\n; next\n[其他]\na=1\n"_b, "路径", "/music",
     "[配置]\n路径2=30\n路径=/music\n\n; next\n[其他]\na=1\n"_b},
    {"new key under a bare header", "[配置]\n[其他]\na=1\n"_b, "路径", "/music",
     "[配置]\n路径=/music\n[其他]\na=1\n"_b},
    {"new key, last line unended", "[配置]\n路径2=30"_b, "路径", "/music", "[配置]\n路径2=30\n路径=/music\n"_b},
    {"new key in CRLF", "[配置]\r\n路径2=30\r\n"_b, "路径", "/music", "[配置]\r\n路径2=30\r\n路径=/music\r\n"_b},
    {"new key goes to the first block", "[配置]\na=1\n[配置]\nb=2\n"_b, "路径", "/m",
     "[配置]\na=1\n路径=/m\n[配置]\nb=2\n"_b},
    {"value replaced in place", "[配置]\n路径=/old\n路径2=70\n"_b, "路径2", "30", "[配置]\n路径=/old\n路径2=30\n"_b},
    {"blanks of the line stay", "[配置]\n  路径 =  /old  \n"_b, "路径", "/music", "[配置]\n  路径 =  /music  \n"_b},
    {"empty value replaced", "[配置]\n路径=\n"_b, "路径", "/music", "[配置]\n路径=/music\n"_b},
    {"value emptied", "[配置]\n路径=/old\n"_b, "路径", "", "[配置]\n路径=\n"_b},
    {"first of duplicates replaced", "[配置]\n路径=/a\n路径=/b\n"_b, "路径", "/m", "[配置]\n路径=/m\n路径=/b\n"_b},
    {"found in the second block", "[配置]\na=1\n[配置]\n路径=/a\n"_b, "路径", "/m", "[配置]\na=1\n[配置]\n路径=/m\n"_b},
    {"CRLF kept", "[配置]\r\n路径=/old\r\n"_b, "路径", "/music", "[配置]\r\n路径=/music\r\n"_b},
    {"byte-order mark kept", "\xEF\xBB\xBF[配置]\n路径=/old\n"_b, "路径", "/m", "\xEF\xBB\xBF[配置]\n路径=/m\n"_b},
    {"everything else byte for byte",
     "\xff\xfe junk\n; comment \t\n[其他]\r\nk = v  \r\n\0\n\n[配置]\n路径2=30\n路径=/old\n; end"_b, "路径", "/歌/新",
     "\xff\xfe junk\n; comment \t\n[其他]\r\nk = v  \r\n\0\n\n[配置]\n路径2=30\n路径=/歌/新\n; end"_b},
    {"blanks at the value's ends are quoted", "[配置]\n路径=/old\n"_b, "路径", " /a b ", "[配置]\n路径=\" /a b \"\n"_b},
    {"enclosing quotes are quoted", std::nullopt, "路径", "'x'", "[配置]\n路径=\"'x'\"\n"_b},
    {"an inner quote is not", std::nullopt, "路径", "/it's", "[配置]\n路径=/it's\n"_b},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteTest, ::testing::ValuesIn(kWriteCases), caseName<IniWriteTest::ParamType>);

// U+FEFF at the start of a name or value is text like any other; only the
// file's first bytes can be a byte-order mark.
TEST_F(IniTest, ANameOrValueBeginningWithU_FEFFReadsBack)
{
    // In UTF-8 this character is the bytes EF BB BF, the same as a byte-order mark. Here the file
    // begins with the bracket of the header, so the bytes come second and belong to the name.
    const QString bom(QChar(0xFEFF));
    ASSERT_TRUE(WriteIniItem(path(), bom + "配置", bom + "路径", bom + "/m"));
    EXPECT_EQ(ReadIniItem(path(), bom + "配置", bom + "路径"), bom + "/m");
    // The names without the character must find nothing, which shows that it was stored and not
    // stripped on both sides.
    EXPECT_EQ(ReadIniItem(path(), QStringLiteral("配置"), QStringLiteral("路径")), QString());
}

TEST_F(IniTest, WritesBothKeysOfTheSettingsFile)
{
    ASSERT_TRUE(WriteIniItem(path(), QStringLiteral("配置"), QStringLiteral("路径"), QStringLiteral("/home/u/歌")));
    ASSERT_TRUE(WriteIniItem(path(), QStringLiteral("配置"), QStringLiteral("路径2"), QStringLiteral("30")));
    // The third write goes back to the first key: it must replace that line where it stands,
    // leaving the order of the keys and the second value alone.
    ASSERT_TRUE(WriteIniItem(path(), QStringLiteral("配置"), QStringLiteral("路径"), QStringLiteral("/mnt/b")));
    EXPECT_EQ(readBytes(path()), "[配置]\n路径=/mnt/b\n路径2=30\n"_b);
}

TEST_F(IniTest, ReplacesTheFileInsteadOfRewritingIt)
{
    writeBytes(path(), "[配置]\n路径=/old\n"_b);
    // A reader that opened the old file goes on seeing all of it: the new
    // bytes went to another file that was renamed into place.
    QFile before(path());
    // Opened before the write but read only after it. Had the file been rewritten in place,
    // readAll would give the new bytes.
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    ASSERT_TRUE(WriteIniItem(path(), QStringLiteral("配置"), QStringLiteral("路径"), QStringLiteral("/new")));
    EXPECT_EQ(before.readAll(), "[配置]\n路径=/old\n"_b);
    EXPECT_EQ(readBytes(path()), "[配置]\n路径=/new\n"_b);
}

TEST_F(IniTest, KeepsPermissionsOfAnExistingFileAndTheUmaskForANewOne)
{
    writeBytes(path(), "[配置]\n路径=/old\n"_b);
    // An ordinary umask does not produce 0604 for a new file, so finding it afterwards means the
    // mode was carried over to the replacement.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0604), 0);
    ASSERT_TRUE(WriteIniItem(path(), QStringLiteral("配置"), QStringLiteral("路径"), QStringLiteral("/new")));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);

    // A new file asks for 0666, and 0666 without the bits of 027 is 0640. The umask belongs to the
    // whole process, so the result is kept in a variable and the old mask put back before an
    // assertion can leave the test.
    const mode_t old = ::umask(027);
    const bool written = WriteIniItem(path(QStringLiteral("new.ini")), QStringLiteral("配置"), QStringLiteral("路径"),
                                      QStringLiteral("/new"));
    ::umask(old);
    ASSERT_TRUE(written);
    ASSERT_EQ(::stat(QFile::encodeName(path(QStringLiteral("new.ini"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(IniTest, WritesThroughASymbolicLinkAndKeepsTheLink)
{
    writeBytes(path(QStringLiteral("real.ini")), "[配置]\n路径=/old\n"_b);
    // The default path is the link and real.ini its target. A rename onto the link's own path
    // would put a regular file in its place, and real.ini would keep the old value.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("real.ini")), path()));
    ASSERT_TRUE(WriteIniItem(path(), QStringLiteral("配置"), QStringLiteral("路径"), QStringLiteral("/new")));
    EXPECT_TRUE(QFileInfo(path()).isSymLink());
    EXPECT_EQ(readBytes(path(QStringLiteral("real.ini"))), "[配置]\n路径=/new\n"_b);
}

// The lambdas in the table capture nothing, so they convert to this plain function pointer. An
// empty path from prepare means the situation cannot be set up on this system, and the test is
// skipped.
struct FailureCase {
    const char* what;
    // Makes the target in the test's folder; returns the path to write to.
    QString (*prepare)(const QString& folder);
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.what;
}

class IniWriteFailureTest : public IniTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(IniWriteFailureTest, GivesFalseAndLeavesEverythingAsItWas)
{
    const FailureCase& c = GetParam();
    // Written before prepare runs, because one case uses this file as if it were a folder.
    writeBytes(path(QStringLiteral("other.ini")), "[配置]\n路径=/kept\n"_b);
    const QString target = c.prepare(m_dir.path());
    if (target.isEmpty())
        GTEST_SKIP() << c.what << ": cannot be arranged here";
    // Listed after prepare, so the directory or FIFO it made counts as part of the state that must
    // stay.
    const QStringList namesBefore = namesIn(m_dir.path());
    EXPECT_FALSE(WriteIniItem(target, QStringLiteral("配置"), QStringLiteral("路径"), QStringLiteral("/new")))
        << c.what;
    EXPECT_EQ(namesIn(m_dir.path()), namesBefore) << c.what;
    EXPECT_EQ(readBytes(path(QStringLiteral("other.ini"))), "[配置]\n路径=/kept\n"_b) << c.what;
}

const FailureCase kFailureCases[] = {
    {"the target is a directory",
     [](const QString& folder) {
         QDir(folder).mkdir(QStringLiteral("目录.ini"));
         return folder + QStringLiteral("/目录.ini");
     }},
    {"the target is a FIFO",
     [](const QString& folder) {
         const QString fifo = folder + QStringLiteral("/目录.ini");
         return ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 ? fifo : QString();
     }},
    {"the folder is a file", [](const QString& folder) { return folder + QStringLiteral("/other.ini/目录.ini"); }},
    {"the folder does not exist", [](const QString& folder) { return folder + QStringLiteral("/none/目录.ini"); }},
    // Root may write anywhere the permission bits forbid, but not in /proc.
    {"a folder that takes no new files",
     [](const QString&) {
         return QFileInfo::exists(QStringLiteral("/proc/self")) ? QStringLiteral("/proc/目录.ini") : QString();
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, IniWriteFailureTest, ::testing::ValuesIn(kFailureCases),
                         caseName<IniWriteFailureTest::ParamType>);

// Each refused item would come back as something else. The first value would add a section header
// and a key of its own; key "a=b" with value "1" would give the line "a=b=1", which reads as key
// "a"; the blank before the key would be trimmed off. The last check shows that none of the calls
// touched the file.
TEST_F(IniTest, RefusesItemsThatWouldNotReadBack)
{
    writeBytes(path(), "[配置]\n路径=/old\n"_b);
    const QString s = QStringLiteral("配置");
    const QString k = QStringLiteral("路径");
    EXPECT_FALSE(WriteIniItem(path(), s, k, QStringLiteral("/a\n[x]\ny=1")));
    EXPECT_FALSE(WriteIniItem(path(), s, k, QStringLiteral("/a\rb")));
    EXPECT_FALSE(WriteIniItem(path(), s, QStringLiteral("a=b"), QStringLiteral("1")));
    EXPECT_FALSE(WriteIniItem(path(), s, QStringLiteral(" 路径"), QStringLiteral("1")));
    EXPECT_FALSE(WriteIniItem(path(), s, QString(), QStringLiteral("1")));
    EXPECT_FALSE(WriteIniItem(path(), QStringLiteral("a]b"), k, QStringLiteral("1")));
    EXPECT_FALSE(WriteIniItem(path(), QString(), k, QStringLiteral("1")));
    EXPECT_EQ(readBytes(path()), "[配置]\n路径=/old\n"_b);
}

TEST_F(IniTest, LeavesTheOldFileWhenTheFolderIsReadOnly)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a folder whose permission bits forbid it";
    writeBytes(path(), "[配置]\n路径=/old\n"_b);
    // Mode 0555 still lets files be listed and read but none be created or renamed. The result is
    // stored first so that the folder is writable again before the checks, as its removal needs
    // that too.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0555), 0);
    const bool written = WriteIniItem(path(), QStringLiteral("配置"), QStringLiteral("路径"), QStringLiteral("/new"));
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path()), "[配置]\n路径=/old\n"_b);
    EXPECT_EQ(namesIn(m_dir.path()), QStringList{QStringLiteral("目录.ini")});
}

// A file-size limit makes write() fail as a full disk does, for root too.
TEST_F(IniTest, LeavesTheOldFileWhenTheDiskIsFull)
{
    const QByteArray old = "[配置]\n路径=/old\n"_b;
    writeBytes(path(), old);
    // One byte per character in UTF-8, so the new content is far above the limit of 4096 bytes
    // while the old file is far below it.
    const QString big(200000, u'x');
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limit = saved;
    // Only the soft limit is lowered; an unprivileged process can raise it again up to the
    // untouched hard limit.
    limit.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. While it is ignored, write() returns an error instead,
    // which is what WriteIniItem has to handle.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The limit and the signal handler apply to the whole process, so both are restored before the
    // checks run.
    const bool written = WriteIniItem(path(), QStringLiteral("配置"), QStringLiteral("路径"), big);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(readBytes(path()), old);
    EXPECT_EQ(namesIn(m_dir.path()), QStringList{QStringLiteral("目录.ini")});
}

} // namespace
