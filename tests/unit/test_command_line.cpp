// The command line's parse, and the rules by which a path or a file URI
// named on it (or dropped, or sent by the desktop) becomes a song folder
// and a song, against a small tree of real files.
#include "app/CommandLine.h"
#include "platform/files/SongPaths.h"

#include "tests/unit/CaseName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Action = CommandLine::Action;

// One row of the parse table. A usage row leaves method and paths empty, so the parser must also
// drop what it had already gathered: for "a.mp3" followed by "-x" no path may remain beside the
// problem.
struct ParseCase {
    const char* what;
    QByteArrayList arguments;
    Action action;
    QString method;
    QByteArrayList paths;
    // A part of the problem a usage error names.
    QString problem;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ParseCase;
// without it a failing case is printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.what << ":";
    // Each argument is quoted, so an empty one still shows as ''.
    for (const QByteArray& argument : c.arguments)
        *os << " '" << ShownArgument(argument).toStdString() << "'";
}

// Empty on purpose: the fixture only gives TEST_P its parameter type, and the parse needs no
// set-up.
class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsTheArguments)
{
    const ParseCase& c = GetParam();
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.method, c.method);
    EXPECT_EQ(line.paths, c.paths);
    // The two cases are checked apart because contains() with an empty string is true of any text,
    // which would let an unexpected problem pass.
    if (c.problem.isEmpty())
        EXPECT_TRUE(line.problem.isEmpty()) << line.problem.toStdString();
    else
        EXPECT_TRUE(line.problem.contains(c.problem)) << line.problem.toStdString();
}

// caseName turns each description into the test's name, "a lone dash is a path" into
// ALoneDashIsAPath. Names within one suite must differ and not be empty, so two descriptions may
// not differ in punctuation or spacing alone.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseTest,
    ::testing::Values(
        ParseCase{"nothing starts the player", {}, Action::Start, {}, {}, {}},
        ParseCase{"paths in the order given",
                  {"b.mp3", "/music", "file:///a.mp3"},
                  Action::Start,
                  {},
                  {"b.mp3", "/music", "file:///a.mp3"},
                  {}},
        ParseCase{"an empty argument is a path", {"", "a.mp3"}, Action::Start, {}, {"", "a.mp3"}, {}},
        ParseCase{"a lone dash is a path", {"-"}, Action::Start, {}, {"-"}, {}},
        ParseCase{"after a double dash options are paths",
                  {"--", "--next", "-x.mp3"},
                  Action::Start,
                  {},
                  {"--next", "-x.mp3"},
                  {}},
        ParseCase{"a command", {"--play-pause"}, Action::Command, "PlayPause", {}, {}},
        ParseCase{"help", {"--help"}, Action::Help, {}, {}, {}},
        ParseCase{"short help", {"-h"}, Action::Help, {}, {}, {}},
        ParseCase{"an unknown option", {"--bogus"}, Action::Usage, {}, {}, "unknown option '--bogus'"},
        ParseCase{"an unknown option after paths", {"a.mp3", "-x"}, Action::Usage, {}, {}, "unknown option '-x'"},
        ParseCase{"two commands", {"--next", "--previous"}, Action::Usage, {}, {}, "one option at a time"},
        ParseCase{"a command with a path", {"--next", "a.mp3"}, Action::Usage, {}, {}, "takes no path"},
        ParseCase{"help with more", {"--help", "a.mp3"}, Action::Usage, {}, {}, "--help comes alone"}),
    caseName<ParseCase>);

// A tree of songs and other entries:
//   songs/a.mp3 B.MP3 a:b.mp3 notes.txt box.mp3/ fifo.mp3 link.mp3 -> a.mp3
//   空 格/歌 #1.mp3     bad/<0xff>.mp3     <0xfe>/x.mp3
class SongTree {
public:
    SongTree()
    {
        // mkdir makes no missing parents, so "songs" has to come before "songs/box.mp3", and these
        // folders before the files below.
        for (const char* folder : {"songs", "songs/box.mp3", "空 格", "bad", "\xfe"})
            ::mkdir(at(folder).constData(), 0755);
        // A hex escape in a literal swallows every hex digit after it. Here '.' and '/' end the
        // escapes; a name going on with a letter from a to f would need its literal split.
        for (const char* file : {"songs/a.mp3", "songs/B.MP3", "songs/a:b.mp3", "songs/notes.txt", "空 格/歌 #1.mp3",
                                 "bad/\xff.mp3", "\xfe/x.mp3"})
            ::close(::open(at(file).constData(), O_WRONLY | O_CREAT, 0644));
        ::mkfifo(at("songs/fifo.mp3").constData(), 0644);
        ::symlink("a.mp3", at("songs/link.mp3").constData());
    }

    // Takes and gives raw bytes. A detour through QString would lose names such as "\xff.mp3",
    // which are not valid UTF-8.
    QByteArray at(const QByteArray& name) const { return root + '/' + name; }

    // Has to stay above root: members are initialised in the order of declaration, and root is
    // worked out from this folder's path. Its destructor removes the tree.
    QTemporaryDir dir;
    // Canonical, so that the expected folders match whether or not links in the path of the
    // temporary folder get resolved.
    const QByteArray root = QFile::encodeName(QDir(dir.path()).canonicalPath());
};

// One row of the path table. With a problem given, folder and name are not looked at; without one,
// an empty name means that the argument stands for the folder itself.
struct PathCase {
    const char* what;
    // "@" stands for the tree's root, whose path needs no escape.
    QByteArray argument;
    // May hold "@" as well; a relative argument is resolved against it.
    QByteArray workingFolder;
    QByteArray folder;
    QByteArray name;
    QString problem;
};

QByteArray placed(const QByteArray& text, const QByteArray& root)
{
    // replace() changes the array it is called on, so it works on a copy and the row stays as
    // written for later messages.
    QByteArray result = text;
    return result.replace('@', root);
}

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.what << ": '" << ShownArgument(c.argument).toStdString() << "' from '"
        << ShownArgument(c.workingFolder).toStdString() << "'";
}

// The tests share one tree and must leave it unchanged. gtest counts the TEST_P cases and the
// TEST_F further down as two suites, so the set-up and tear-down pair runs once for each and
// s_tree points to a new tree the second time.
class PathTest : public ::testing::TestWithParam<PathCase> {
protected:
    static void SetUpTestSuite() { s_tree = new SongTree; }
    static void TearDownTestSuite() { delete s_tree; }
    static SongTree* s_tree;
};
SongTree* PathTest::s_tree = nullptr;

TEST_P(PathTest, NamesAFolderOrASongOrSaysWhyNot)
{
    const PathCase& c = GetParam();
    const QByteArray root = s_tree->root;
    const SongArgument result = ResolveSongArgument(placed(c.argument, root), placed(c.workingFolder, root));
    // A refused argument has no target worth comparing, so these rows end here.
    if (!c.problem.isEmpty()) {
        EXPECT_FALSE(result.taken());
        EXPECT_TRUE(result.problem.contains(c.problem)) << result.problem.toStdString();
        return;
    }
    // An assertion that ends the test, since the target means nothing when the argument was
    // refused; the message then shows the reason given.
    ASSERT_TRUE(result.taken()) << result.problem.toStdString();
    EXPECT_EQ(result.target.folder, placed(c.folder, root));
    EXPECT_EQ(result.target.name, c.name);
}

// The URI rows depend on the order of cutting and decoding: "%23" is decoded to a '#' that belongs
// to the name "歌 #1.mp3", while a bare '#' as in "a.mp3#t=10" starts the fragment and is cut off.
// The "a:b.mp3" row keeps a colon alone from being read as a scheme.
INSTANTIATE_TEST_SUITE_P(
    SongPaths, PathTest,
    ::testing::Values(
        PathCase{"a song relative to the working folder", "a.mp3", "@/songs", "@/songs", "a.mp3", {}},
        PathCase{"a suffix in capitals", "@/songs/B.MP3", "/", "@/songs", "B.MP3", {}},
        PathCase{"a colon in a name is no scheme", "a:b.mp3", "@/songs", "@/songs", "a:b.mp3", {}},
        PathCase{"a link to a song keeps its own name", "songs/link.mp3", "@", "@/songs", "link.mp3", {}},
        PathCase{"a folder cleaned of dots and slashes", "@//songs/./box.mp3/..//", "/", "@/songs", {}, {}},
        PathCase{"a relative folder above", "../songs", "@/bad", "@/songs", {}, {}},
        PathCase{"a folder named like a song", "@/songs/box.mp3", "/", "@/songs/box.mp3", {}, {}},
        PathCase{"the root folder", "/", "/", "/", {}, {}},
        PathCase{"a file URI percent escaped",
                 "file://@/%E7%A9%BA%20%E6%A0%BC/%E6%AD%8C%20%231.mp3",
                 "/",
                 "@/空 格",
                 "歌 #1.mp3",
                 {}},
        PathCase{"a file URI of localhost", "file://localhost@/songs/a.mp3", "/", "@/songs", "a.mp3", {}},
        PathCase{"a file URI in capitals with one slash", "FILE:@/songs", "/", "@/songs", {}, {}},
        PathCase{"a file URI cut at its fragment", "file://@/songs/a.mp3#t=10", "/", "@/songs", "a.mp3", {}},
        PathCase{"a song whose name is not UTF-8", "@/bad/\xff.mp3", "/", "@/bad", "\xff.mp3", {}},
        PathCase{"an escaped byte that is not UTF-8", "file://@/bad/%FF.mp3", "/", "@/bad", "\xff.mp3", {}},
        PathCase{"an empty argument", "", "@", {}, {}, "empty argument"},
        PathCase{"a missing song", "nothere.mp3", "@/songs", {}, {}, "does not exist"},
        PathCase{"a song below a file", "@/songs/a.mp3/x.mp3", "/", {}, {}, "does not exist"},
        PathCase{"a missing song in a URI", "file://@/songs/nothere.mp3", "/", {}, {}, "does not exist"},
        PathCase{"a text file", "@/songs/notes.txt", "/", {}, {}, "not an .mp3 file"},
        PathCase{"a FIFO named like a song", "@/songs/fifo.mp3", "/", {}, {}, "not an .mp3 file"},
        PathCase{"a folder whose name is not UTF-8", "@/\xfe", "/", {}, {}, "not valid UTF-8"},
        PathCase{"a song in a folder whose name is not UTF-8", "@/\xfe/x.mp3", "/", {}, {}, "not valid UTF-8"},
        PathCase{"a web address", "http://example.com/a.mp3", "@", {}, {}, "scheme 'http'"},
        PathCase{"an sftp address", "sftp://host@/songs/a.mp3", "@", {}, {}, "scheme 'sftp'"},
        PathCase{"a file URI of another host", "file://elsewhere@/songs/a.mp3", "/", {}, {}, "another computer"},
        PathCase{"a file URI without an absolute path", "file:songs/a.mp3", "@", {}, {}, "absolute path"},
        PathCase{"a file URI with a NUL byte", "file:///music/a%00.mp3", "/", {}, {}, "NUL byte"}),
    caseName<PathCase>);

// The problem ResolveSongArgument gives for argument, worked out as a user
// for whom permission bits count: root reads any folder whatever its bits,
// so as root in a child process that has given up root for nobody.
QString problemWithoutPrivileges(const QByteArray& argument)
{
    // For any other user the permission bits already count, so the answer can be had in this
    // process.
    if (::geteuid() != 0)
        return ResolveSongArgument(argument, "/").problem;
    // Carries the child's answer back, as nothing the child stores in its own memory is seen by
    // the parent.
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return QStringLiteral("no pipe");
    // The child leaves by _exit on each path. A plain return would carry on with the tests in a
    // second process and run destructors that delete the parent's temporary folders.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The group goes first: once the user is no longer root, the process may not change its
        // group any more.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const QByteArray problem = ResolveSongArgument(argument, "/").problem.toUtf8();
        // A short write counts as failure, so a truncated problem is not taken for the whole one.
        const bool written = ::write(pipeEnds[1], problem.constData(), size_t(problem.size())) == problem.size();
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    QByteArray problem;
    char buffer[512];
    // The loop ends when no write end is open any more, which is why the parent closed its own
    // just before. Reading comes before waitpid, so the child cannot hang on a full pipe while the
    // parent waits for it.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        problem.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An empty string would read as "no problem". This text begins with neither of the prefixes
    // the caller expects, so a failed child makes the test fail.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QString::fromUtf8(problem)
                                                         : QStringLiteral("the child failed");
}

// Uses the fixture only for its tree. It is a TEST_F, which has no parameter, so GetParam() must
// not be called here.
TEST_F(PathTest, ABatchKeepsWhatItFoundOfEachFolder)
{
    const QByteArray root = s_tree->root;
    // Six arguments give three targets: both under "\xfe" and notes.txt are left out, and the
    // others keep their order. A folder is asked about again after its first answer, once for a
    // refused folder and twice for a good one, so a remembered answer must fit both a song and the
    // folder itself.
    const std::vector<SongTarget> taken = TakeSongArguments(
        {root + "/\xfe/x.mp3", root + "/\xfe", "a.mp3", root + "/songs", "B.MP3", "notes.txt"}, root + "/songs");
    EXPECT_EQ(taken,
              (std::vector<SongTarget>{{root + "/songs", "a.mp3"}, {root + "/songs", {}}, {root + "/songs", "B.MP3"}}));
}

TEST(SongPaths, AFolderThatCannotBeReadIsRefusedAndSoIsASongInIt)
{
    QTemporaryDir dir;
    const QByteArray top = QFile::encodeName(dir.path());
    const QByteArray locked = top + "/locked";
    // QTemporaryDir makes its folder for the owner alone. Without this the unprivileged child
    // would be stopped here and never get to the locked folder.
    ASSERT_EQ(::chmod(top.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(locked.constData(), 0755), 0);
    ::close(::open((locked + "/a.mp3").constData(), O_WRONLY | O_CREAT, 0644));
    // Passable but not readable: the song can be reached, not listed.
    ASSERT_EQ(::chmod(locked.constData(), 0311), 0);
    // Both answers are taken before any check, and the bits are put back in between, so that the
    // temporary folder can be emptied whatever the checks say.
    const QString folder = problemWithoutPrivileges(locked);
    const QString song = problemWithoutPrivileges(locked + "/a.mp3");
    ::chmod(locked.constData(), 0755);
    // The open bracket belongs to the prefix: the reason after it is left unchecked.
    EXPECT_TRUE(folder.startsWith(QStringLiteral("the folder cannot be read ("))) << folder.toStdString();
    EXPECT_TRUE(song.startsWith(QStringLiteral("its folder cannot be read ("))) << song.toStdString();
}

TEST(SongPaths, AnArgumentIsShownOnOneReadableLine)
{
    // Control characters and bytes that are not UTF-8 become \x and two hex digits, the newline
    // "\x0a"; valid UTF-8 stays as it is.
    EXPECT_EQ(ShownArgument("two\nlines\x7f.mp3"), QStringLiteral("two\\x0alines\\x7f.mp3"));
    EXPECT_EQ(ShownArgument("\xff.mp3"), QStringLiteral("\\xff.mp3"));
    EXPECT_EQ(ShownArgument("歌.mp3"), QStringLiteral("歌.mp3"));
    // A folder that already ends in a slash gets no second one, and an empty name gives the folder
    // without a trailing slash.
    EXPECT_EQ((SongTarget{"/", "a.mp3"}.path()), QByteArray("/a.mp3"));
    EXPECT_EQ((SongTarget{"/m", "a.mp3"}.path()), QByteArray("/m/a.mp3"));
    EXPECT_EQ((SongTarget{"/m", {}}.path()), QByteArray("/m"));
}

} // namespace
