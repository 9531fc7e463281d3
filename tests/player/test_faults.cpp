// The player with the real engine when the machine fails it: the disk
// fills up while the volume is stored, the song folder goes away, the
// playing file is replaced or cut short. Nothing crashes, the settings file
// stays whole, and playback goes on where it can.
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "tests/fakes/PlayerFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

class Faults : public ::testing::Test {
protected:
    // A fixture with the real engine on SDL's disk driver, not started yet.
    void makePlayer()
    {
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIODELAY", "2");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output.filePath("heard.raw")));
        f = std::make_unique<PlayerFixture>(false, PlayerFixture::Media::Engine);
    }

    // Three songs in songs/, listed from the settings file at start.
    void startWithSongs()
    {
        ASSERT_TRUE(QDir().mkpath(songs()));
        for (const char* name : {"song1.mp3", "song2.mp3", "song3.mp3"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(QY_TEST_DATA "/") + name, songFile(name)));
        f->writeIni("[配置]\n路径=" + QFile::encodeName(songs()) + "\n路径2=30\n");
        f->app().start();
        ASSERT_EQ(f->items(), QStringList({"song1.mp3", "song2.mp3", "song3.mp3"}));
        f->modeLabel()->setCaption(QStringLiteral("列表循环模式:"));
    }

    // The program folder, which holds the settings file and the songs.
    QString folder() const { return f->folder.path(); }
    QString songs() const { return f->folder.filePath(QStringLiteral("songs")); }
    QString songFile(const char* name) const { return songs() + u'/' + QString::fromUtf8(name); }

    // Waits until the engine's position reaches the length or stands still
    // for half a second (a song that stopped); false if neither in 20 s.
    bool playsOutOrStops()
    {
        MediaPlaybackService& media = f->service();
        QElapsedTimer clock, still;
        clock.start();
        still.start();
        int last = media.GetPosition();
        while (clock.elapsed() < 20000) {
            QTest::qWait(5);
            const int now = media.GetPosition();
            if (now == media.GetLength())
                return true;
            if (now != last)
                still.restart();
            else if (still.elapsed() > 500)
                return true;
            last = now;
        }
        return false;
    }

    // Waits until the engine has played to atMs; false if not in 10 s.
    bool playsTo(int atMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (f->service().GetPosition() < atMs && clock.elapsed() < 10000)
            QTest::qWait(5);
        return f->service().GetPosition() >= atMs;
    }

    void TearDown() override
    {
        // Detached first, so that the folder beneath can be removed; what
        // the player still holds open there stays readable until it closes.
        if (mounted)
            ::umount2(QFile::encodeName(folder()).constData(), MNT_DETACH);
        f.reset();
    }

    QTemporaryDir output;
    std::unique_ptr<PlayerFixture> f;
    bool mounted = false;
};

// A mount namespace of this process's own, so that nothing mounted in it
// outlives the test; empty when entered, else why not. Entered before any
// thread starts.
QString ownMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("no mount namespace of its own (%1)").arg(std::strerror(errno));
    return {};
}

// A file system of a few pages mounted over the folder; empty when
// mounted, else why not.
QString mountSmallDisk(const QString& at)
{
    if (::mount("qy-small", QFile::encodeName(at).constData(), "tmpfs", 0, "size=256k,mode=0755") != 0)
        return QStringLiteral("cannot mount a small file system (%1)").arg(std::strerror(errno));
    return {};
}

// Writes a file until the disk is full.
bool fillDisk(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    while (::write(fd, block.constData(), block.size()) > 0) {}
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

QStringList folderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST_F(Faults, AFullDiskKeepsTheOldSettingsAndTheNextStoreWorks)
{
    if (const QString why = ownMountNamespace(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    makePlayer();
    // The settings file and the songs both live on the small disk.
    if (const QString why = mountSmallDisk(folder()); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    mounted = true;
    ASSERT_NO_FATAL_FAILURE(startWithSongs());
    f->list()->setSelection(0);
    f->player().PlayCurrentSong();
    ASSERT_GT(f->service().GetLength(), 1000);
    const QByteArray before = f->readIniText().toUtf8();

    ASSERT_TRUE(fillDisk(QDir(folder()).filePath(QStringLiteral("filler"))));
    ScrollBar* volume = f->volumeBar();
    volume->triggerAction(QAbstractSlider::SliderPageStepSub);
    ASSERT_EQ(volume->position(), 25);
    EXPECT_EQ(f->readIniText().toUtf8(), before) << "the old file stays byte for byte";
    EXPECT_EQ(folderEntries(folder()), QStringList({"filler", "songs", "目录.ini"})) << "no temporary file is left";

    EXPECT_TRUE(playsTo(1000)) << "the song plays on";
    f->player().OnTimerTick();
    EXPECT_EQ(volume->position(), 25);

    ASSERT_TRUE(QFile::remove(QDir(folder()).filePath(QStringLiteral("filler"))));
    volume->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(f->readIniText(), QStringLiteral("[配置]\n路径=%1\n路径2=24\n").arg(songs()));
}

// What becomes of the song folder, and whether a song plays at the time.
struct FolderLoss {
    const char* name;
    bool renamed;
    bool whilePlaying;
};

void PrintTo(const FolderLoss& loss, std::ostream* out)
{
    *out << loss.name;
}

class FolderGone : public Faults, public ::testing::WithParamInterface<FolderLoss> {};

TEST_P(FolderGone, TheOpenSongEndsAndLaterItemsDoNotOpen)
{
    makePlayer();
    ASSERT_NO_FATAL_FAILURE(startWithSongs());
    const auto loseFolder = [&] {
        if (GetParam().renamed)
            ASSERT_TRUE(QDir(folder()).rename(QStringLiteral("songs"), QStringLiteral("elsewhere")));
        else
            ASSERT_TRUE(QDir(songs()).removeRecursively());
    };

    f->list()->setSelection(0);
    if (GetParam().whilePlaying) {
        f->player().PlayCurrentSong();
        ASSERT_TRUE(playsTo(200));
        ASSERT_NO_FATAL_FAILURE(loseFolder());
        EXPECT_TRUE(playsOutOrStops()) << "the open song plays to its end or stops";
        EXPECT_GT(f->service().GetPosition(), 200);
    } else {
        ASSERT_NO_FATAL_FAILURE(loseFolder());
        f->player().PlayCurrentSong();
        EXPECT_EQ(f->service().GetLength(), 0) << "the listed song does not open";
    }
    if (f->service().GetPosition() == f->service().GetLength() || !GetParam().whilePlaying) {
        // Every tick now ends a song that did not open, and the list loop
        // passes over each item in turn, round the ring.
        for (int expected : {1, 2, 0, 1}) {
            f->player().OnTimerTick();
            EXPECT_EQ(f->list()->selection(), expected);
            EXPECT_EQ(f->service().GetLength(), 0);
            EXPECT_EQ(f->service().GetPosition(), -1);
        }
    }
    EXPECT_EQ(f->items().size(), 3) << "the list stays as it was";
}

INSTANTIATE_TEST_SUITE_P(Losses, FolderGone,
                         ::testing::Values(FolderLoss{"RemovedWhilePlaying", false, true},
                                           FolderLoss{"RenamedWhilePlaying", true, true},
                                           FolderLoss{"RemovedWhileListed", false, false},
                                           FolderLoss{"RenamedWhileListed", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The playing song's file replaced by another song, or cut to half.
struct FileChange {
    const char* name;
    bool truncate;
};

void PrintTo(const FileChange& change, std::ostream* out)
{
    *out << change.name;
}

class PlayingFileChanged : public Faults, public ::testing::WithParamInterface<FileChange> {};

TEST_P(PlayingFileChanged, PlaysWhatDecodesEndsAndTheNextSongPlays)
{
    makePlayer();
    ASSERT_NO_FATAL_FAILURE(startWithSongs());
    f->list()->setSelection(0);
    f->player().PlayCurrentSong();
    const int length = f->service().GetLength();
    ASSERT_TRUE(playsTo(200));

    const QString song = songFile("song1.mp3");
    if (GetParam().truncate) {
        ASSERT_TRUE(QFile::resize(song, QFileInfo(song).size() / 2));
    } else {
        const QString replacement = songFile("new.part");
        ASSERT_TRUE(QFile::copy(QStringLiteral(QY_TEST_DATA "/song3.mp3"), replacement));
        ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(song).constData()), 0);
    }
    EXPECT_TRUE(playsOutOrStops());
    EXPECT_GT(f->service().GetPosition(), 200);
    EXPECT_LE(f->service().GetPosition(), length);

    // Wherever it stopped, the end-of-song rule takes the next item.
    while (f->service().GetPosition() / 1000 != f->service().GetLength() / 1000)
        ASSERT_TRUE(playsTo(f->service().GetLength())) << "stuck before the end";
    f->player().OnTimerTick();
    EXPECT_EQ(f->list()->selection(), 1);
    EXPECT_EQ(f->songLabel()->caption(), "song2.mp3");
    EXPECT_GT(f->service().GetLength(), 1000);
    EXPECT_TRUE(playsTo(200)) << "the next song plays";
}

INSTANTIATE_TEST_SUITE_P(Changes, PlayingFileChanged,
                         ::testing::Values(FileChange{"Replaced", false}, FileChange{"Truncated", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
