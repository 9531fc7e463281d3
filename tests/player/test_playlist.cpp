// The playlist on the real window: choosing song folders with the scripted
// folder dialog, what the settings file remembers, and the list rebuilt at
// the next start.
#include "platform/files/Ini.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Timer.h"
#include "tests/fakes/PlayerFixture.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// A failed ASSERT_GE returns from this helper only, so the calling test carries on and fails again
// at its own checks.
void touch(const QString& folder, const QByteArray& name)
{
    // Only the folder goes through Qt's encoding. The name is appended as raw bytes, so one that
    // is not valid UTF-8 reaches the file system unchanged.
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ::close(fd);
}

} // namespace

TEST(Playlist, ChoosingAFolderListsItsSongsAndStoresFolderAndVolume)
{
    PlayerFixture f;
    QTemporaryDir songs;
    for (const char* name : {"b.mp3", "A.MP3", "notes.txt", "c.Mp3"})
        touch(songs.path(), name);
    // A directory whose name ends in .mp3 shows that the extension alone does not make a list
    // entry.
    ASSERT_TRUE(QDir(songs.path()).mkdir("folder.mp3"));

    // The answer has to be queued before the call, because ChooseSongFolder asks the scripted
    // dialog while it runs.
    f.dialogs().folderAnswers << songs.path();
    f.player().ChooseSongFolder();
    EXPECT_EQ(f.dialogs().folderTitles, QStringList({"寻找MP3文件"}));
    EXPECT_EQ(f.items(), QStringList({"A.MP3", "b.mp3", "c.Mp3"}));
    EXPECT_EQ(f.list()->selection(), -1);
    EXPECT_EQ(ReadIniItem(f.iniPath(), "配置", "路径"), songs.path());
    // 路径2 holds the volume: choosing a folder stores 30 there while the volume bar still stands at
    // 100.
    EXPECT_EQ(ReadIniItem(f.iniPath(), "配置", "路径2"), "30");
    EXPECT_EQ(f.volumeBar()->position(), 100) << "the stored volume takes effect at the next play";
    EXPECT_TRUE(f.player().SongFolder.isEmpty()) << "the folder reaches SongFolder only at the next play";
    EXPECT_TRUE(f.media().opened.empty());
}

TEST(Playlist, CancelChangesNothing)
{
    PlayerFixture f;
    // The comment line and a volume other than 30 make any rewrite visible: losing "; kept" or
    // storing the default would change the text compared below.
    f.writeIni("; kept\n[配置]\n路径=/somewhere\n路径2=77\n");
    const QString before = f.readIniText();
    // A null string plays the part of the cancelled dialog.
    f.dialogs().folderAnswers << QString();
    f.player().ChooseSongFolder();
    EXPECT_EQ(f.readIniText(), before);
    EXPECT_EQ(f.list()->GetListItemCount(), 0);
}

TEST(Playlist, ChoosingTwiceListsTwiceAndASecondFolderAppends)
{
    PlayerFixture f;
    QTemporaryDir first, second, empty;
    touch(first.path(), "one.mp3");
    touch(second.path(), "two.mp3");
    // One answer for each of the four calls: the first two list one.mp3 twice, the third appends
    // two.mp3, the fourth adds no row.
    f.dialogs().folderAnswers << first.path() << first.path() << second.path() << empty.path();
    for (int i = 0; i < 4; ++i)
        f.player().ChooseSongFolder();
    EXPECT_EQ(f.items(), QStringList({"one.mp3", "one.mp3", "two.mp3"}));
    EXPECT_EQ(ReadIniItem(f.iniPath(), "配置", "路径"), empty.path()) << "an empty folder is stored all the same";
}

TEST(Playlist, TheNextStartListsTheStoredFolderWithNothingSelectedOrPlaying)
{
    PlayerFixture f;
    QTemporaryDir songs;
    touch(songs.path(), "x.mp3");
    touch(songs.path(), "y.mp3");
    f.dialogs().folderAnswers << songs.path();
    f.player().ChooseSongFolder();

    f.restart();
    EXPECT_EQ(f.items(), QStringList({"x.mp3", "y.mp3"}));
    // Unlike right after choosing, SongFolder is filled here, since the start takes it from the
    // settings.
    EXPECT_EQ(f.player().SongFolder, songs.path());
    EXPECT_EQ(f.list()->selection(), -1);
    EXPECT_TRUE(f.media().opened.empty());
    EXPECT_EQ(f.timer()->interval(), 0);
}

TEST(Playlist, NoStoredFolderListsNothing)
{
    // Passing false holds back the start, so the settings can be written before start() reads
    // them.
    PlayerFixture f(false);
    f.writeIni("[配置]\n路径2=50\n");
    f.app().start();
    EXPECT_EQ(f.list()->GetListItemCount(), 0);
    EXPECT_TRUE(f.player().SongFolder.isEmpty());
}

TEST(Playlist, AStoredFolderThatIsGoneListsNothing)
{
    PlayerFixture f(false);
    f.writeIni("[配置]\n路径=/no/such/folder/here\n");
    f.app().start();
    EXPECT_EQ(f.list()->GetListItemCount(), 0);
}

TEST(Playlist, ANameThatIsNotUtf8ListsReadablyAndOpensByItsBytes)
{
    PlayerFixture f;
    QTemporaryDir songs;
    // 0xB8 is a UTF-8 continuation byte and cannot begin a character, so the name needs another
    // decoding to be readable.
    const QByteArray gbk("\xb8\xe8.mp3"); // 歌 in GBK, not valid UTF-8
    // 0xFF occurs in neither UTF-8 nor GBK, so this name fits neither decoding and must still list
    // without replacement characters.
    const QByteArray odd("bad\xff name.mp3");
    touch(songs.path(), gbk);
    touch(songs.path(), odd);
    f.dialogs().folderAnswers << songs.path();
    f.player().ChooseSongFolder();
    ASSERT_EQ(f.list()->GetListItemCount(), 2);
    QStringList texts = f.items();
    EXPECT_TRUE(texts.contains(QStringLiteral("歌.mp3"))) << qPrintable(texts.join('|'));
    for (const QString& text : texts)
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << qPrintable(text);

    for (int i = 0; i < 2; ++i) {
        f.list()->setSelection(i);
        f.player().PlayCurrentSong();
        const std::string opened = f.media().opened.back();
        const std::string folder = QFile::encodeName(songs.path()).toStdString() + "/";
        // rfind with position 0 matches only at the start, which makes it a prefix test; the
        // substr below relies on it.
        ASSERT_EQ(opened.rfind(folder, 0), 0u);
        const std::string name = opened.substr(folder.size());
        // Either name is accepted, because the order of the two rows is not fixed here.
        EXPECT_TRUE(name == gbk.toStdString() || name == odd.toStdString()) << name;
    }
}

TEST(Playlist, NamesWithSpacesQuotesNewlinesAndFullLengthOpenByTheirBytes)
{
    PlayerFixture f;
    QTemporaryDir songs;
    // The last name is 251 + 4 = 255 bytes, the usual limit for one file name on Linux.
    const QList<QByteArray> names = {"with  spaces .mp3", "quote\"s and 'apostrophes'.mp3", "line\nbreak.mp3",
                                     QByteArray(251, 'n') + ".mp3"};
    for (const QByteArray& name : names)
        touch(songs.path(), name);
    f.dialogs().folderAnswers << songs.path();
    f.player().ChooseSongFolder();
    ASSERT_EQ(f.list()->GetListItemCount(), names.size());

    QList<QByteArray> opened;
    for (int i = 0; i < names.size(); ++i) {
        f.list()->setSelection(i);
        f.player().PlayCurrentSong();
        ASSERT_TRUE(f.media().isOpen()) << i;
        const QByteArray path = QByteArray::fromStdString(f.media().OpenPath());
        // Cutting after the last slash gives the whole name, since a file name cannot contain one.
        opened << path.mid(path.lastIndexOf('/') + 1);
    }
    for (const QByteArray& name : names)
        EXPECT_TRUE(opened.contains(name)) << name.constData();
}
