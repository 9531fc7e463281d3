// Songs and folders opened from outside the window, on the real window with
// fake media: each folder listed once in the order named, as the folder menu
// lists it; the settings file's folder and volume; the first song named
// selected and played. Then the same through a drop of a real URI list and
// through the desktop's media controls, and what both refuse.
#include "app/MediaControls.h"
#include "platform/files/Ini.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/MainWindow.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "tests/fakes/PlayerFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Folders a/, b/ and c/ of empty song files, the player's stored folder a/
// listed at its start with the volume at 77.
class OpenSongs : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"a", "b", "c"})
            ASSERT_TRUE(QDir(songs.path()).mkdir(QString::fromLatin1(folder)));
        for (const char* file : {"a/1.mp3", "a/2.mp3", "b/1.mp3", "c/3.mp3", "c/4.mp3"})
            touch(file);
        f.writeIni("[配置]\n路径=" + at("a") + "\n路径2=77\n");
        f.restart();
        ASSERT_EQ(f.items(), QStringList({"1.mp3", "2.mp3"}));
    }

    void touch(const QByteArray& name) const { ::close(::open(at(name).constData(), O_WRONLY | O_CREAT, 0644)); }
    QByteArray at(const QByteArray& name) const { return QFile::encodeName(songs.path()) + '/' + name; }
    SongTarget folder(const QByteArray& name) const { return {at(name), {}}; }
    SongTarget song(const QByteArray& folder, const QByteArray& name) const { return {at(folder), name}; }
    QString storedFolder() const { return ReadIniItem(f.iniPath(), "配置", "路径"); }

    QTemporaryDir songs;
    PlayerFixture f;
};

TEST_F(OpenSongs, EachFolderIsListedOnceInTheOrderNamedAndTheFirstSongPlays)
{
    f.player().OpenSongTargets({folder("b"), song("c", "4.mp3"), song("a", "2.mp3"), song("c", "3.mp3"), folder("b")});
    EXPECT_EQ(f.items(), QStringList({"1.mp3", "2.mp3", "1.mp3", "3.mp3", "4.mp3"}))
        << "a was listed already; b and c once each, in the order named";
    EXPECT_EQ(f.list()->selection(), 4);
    EXPECT_EQ(f.media().opened, std::vector<std::string>{(at("c") + "/4.mp3").toStdString()});
    EXPECT_TRUE(f.media().isPlaying());
    EXPECT_EQ(f.songLabel()->caption(), QStringLiteral("4.mp3"));
    EXPECT_EQ(storedFolder(), QFile::decodeName(at("b"))) << "the last folder named, as the menu would leave it";
    EXPECT_EQ(ReadIniItem(f.iniPath(), "配置", "路径2"), "77") << "the volume is not reset as the menu resets it";
    EXPECT_EQ(f.volumeBar()->position(), 77) << "played as the play button plays, with the stored volume";

    // Each item plays from the folder it was listed from.
    f.player().PlayNextSong();
    EXPECT_EQ(f.media().opened.back(), (at("c") + "/4.mp3").toStdString());
    f.list()->setSelection(2);
    f.player().PlayCurrentSong();
    EXPECT_EQ(f.media().opened.back(), (at("b") + "/1.mp3").toStdString());
}

TEST_F(OpenSongs, FoldersAloneAreListedAndNothingPlays)
{
    f.list()->setSelection(1);
    f.player().OpenSongTargets({folder("c"), folder("a")});
    EXPECT_EQ(f.items(), QStringList({"1.mp3", "2.mp3", "3.mp3", "4.mp3"}));
    EXPECT_EQ(f.list()->selection(), 1);
    EXPECT_TRUE(f.media().opened.empty());
    EXPECT_EQ(storedFolder(), QFile::decodeName(at("a")));

    const QString before = f.readIniText();
    f.player().OpenSongTargets({});
    EXPECT_EQ(f.readIniText(), before);
    EXPECT_EQ(f.items().size(), 4);
}

TEST_F(OpenSongs, ASongNewToAListedFolderListsTheFolderAgain)
{
    touch("a/0 new.mp3");
    f.player().OpenSongTargets({song("a", "0 new.mp3")});
    EXPECT_EQ(f.items(), QStringList({"1.mp3", "2.mp3", "0 new.mp3", "1.mp3", "2.mp3"}));
    EXPECT_EQ(f.list()->selection(), 2);
    EXPECT_EQ(f.media().opened, std::vector<std::string>{(at("a") + "/0 new.mp3").toStdString()});
}

TEST_F(OpenSongs, ASongIsFoundInItsOwnFolderNotByItsName)
{
    f.player().OpenSongTargets({song("b", "1.mp3")});
    EXPECT_EQ(f.list()->selection(), 2) << "b's 1.mp3, not a's";
    EXPECT_EQ(f.media().opened, std::vector<std::string>{(at("b") + "/1.mp3").toStdString()});
}

// Sends a drag of data over the window's client area and, when it is
// accepted, the drop; returns whether the drag was accepted.
bool dragAndDrop(MainWindow* window, const QMimeData& data)
{
    const QPoint point = window->clientArea()->geometry().center();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    // The drop's files are taken once the drop is over.
    QCoreApplication::processEvents();
    return drop.isAccepted();
}

TEST_F(OpenSongs, FilesDroppedFromAFileManagerAreTakenAsOnTheCommandLine)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QFile::decodeName(at("c/3.mp3"))),
                  QUrl::fromLocalFile(QFile::decodeName(at("b"))), QUrl(QStringLiteral("http://example.com/x.mp3")),
                  QUrl::fromLocalFile(QFile::decodeName(at("c/nothere.mp3")))});
    ASSERT_TRUE(data.hasFormat(QStringLiteral("text/uri-list")));
    EXPECT_TRUE(dragAndDrop(f.window(), data));
    EXPECT_EQ(f.items(), QStringList({"1.mp3", "2.mp3", "3.mp3", "4.mp3", "1.mp3"}));
    EXPECT_EQ(f.list()->selection(), 2);
    EXPECT_EQ(f.media().opened, std::vector<std::string>{(at("c") + "/3.mp3").toStdString()});
    EXPECT_EQ(storedFolder(), QFile::decodeName(at("b")));
}

TEST_F(OpenSongs, ADragOfAnythingElseIsRefusedAndChangesNothing)
{
    const QString before = f.readIniText();
    QMimeData text;
    text.setText(QFile::decodeName(at("c/3.mp3")));
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/a.mp3")), QUrl(QStringLiteral("sftp://host/b.mp3"))});
    QMimeData image;
    image.setImageData(QColor(Qt::red));
    for (const QMimeData* data : {&text, &web, &image})
        EXPECT_FALSE(dragAndDrop(f.window(), *data)) << data->formats().join(' ').toStdString();

    // Accepted at the drag, but nothing in it can be taken.
    touch("a/notes.txt");
    QMimeData missing;
    missing.setUrls({QUrl::fromLocalFile(QFile::decodeName(at("c/nothere.mp3"))),
                     QUrl::fromLocalFile(QFile::decodeName(at("a/notes.txt")))});
    EXPECT_TRUE(dragAndDrop(f.window(), missing));
    EXPECT_EQ(f.items(), QStringList({"1.mp3", "2.mp3"}));
    EXPECT_EQ(f.readIniText(), before);
    EXPECT_TRUE(f.media().opened.empty());
}

TEST_F(OpenSongs, TheMediaControlsOpenAFileUriAndSayWhyNotOtherwise)
{
    MediaControls controls(f.app());
    const QString uri = QUrl::fromLocalFile(QFile::decodeName(at("c/4.mp3"))).toString(QUrl::FullyEncoded);
    EXPECT_EQ(controls.openUri(uri), QString());
    EXPECT_EQ(f.list()->selection(), 3);
    EXPECT_TRUE(f.media().isPlaying());

    const QString before = f.readIniText();
    const int items = f.list()->GetListItemCount();
    for (const char* bad : {"http://example.com/a.mp3", "/absolute/but/no/uri.mp3", "file:///nothere/a.mp3"}) {
        const QString problem = controls.openUri(QString::fromUtf8(bad));
        EXPECT_TRUE(problem.startsWith(QStringLiteral("cannot open '") + QString::fromUtf8(bad) + "': "))
            << problem.toStdString();
    }
    EXPECT_EQ(f.readIniText(), before);
    EXPECT_EQ(f.list()->GetListItemCount(), items);
    EXPECT_EQ(f.media().opened.size(), 1u);
}

} // namespace
