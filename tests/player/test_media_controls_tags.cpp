// The media controls on the real player (fake media) over a private session
// bus: the open song's tags come into the state a moment after it opens,
// never those of a song opened before, and the song label keeps the list
// item's text.

#include "app/MediaControls.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "tests/fakes/PlayerFixture.h"
#include "tests/support/PrivateBus.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using State = MediaControlsTarget::State;

QString tagFixture(const char* name)
{
    return QStringLiteral(QY_TEST_DATA "/tags/") + QString::fromUtf8(name);
}

// The titles of the Metadata the player sends in PropertiesChanged.
class TitleLog : public QObject {
    Q_OBJECT
public:
    QStringList titles;

public slots:
    void onPropertiesChanged(const QString&, const QVariantMap& properties, const QStringList&)
    {
        if (properties.contains(QStringLiteral("Metadata")))
            titles << qdbus_cast<QVariantMap>(properties.value(QStringLiteral("Metadata")))
                          .value(QStringLiteral("xesam:title"))
                          .toString();
    }
};

class MediaControlsTags : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_bus = std::make_unique<PrivateBus>();
        // Before anything in this process connects to a session bus.
        if (!s_bus->address().isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", s_bus->address().toUtf8());
    }
    static void TearDownTestSuite() { s_bus.reset(); }

    void SetUp() override
    {
        if (!PrivateBus::installed())
            GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_FALSE(s_bus->address().isEmpty()) << "dbus-daemon did not start a private bus";
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        for (const char* name : {"07 v24.mp3", "09 cover.mp3", "14 no-tags.mp3"})
            ASSERT_TRUE(QFile::copy(tagFixture(name), QDir(songs.path()).filePath(QString::fromUtf8(name))));
        f.dialogs().folderAnswers << songs.path();
        f.player().ChooseSongFolder();
        ASSERT_EQ(f.list()->GetListItemCount(), 3);
        controls = std::make_unique<MediaControls>(f.app());
    }

    void TearDown() override { controls.reset(); }

    void play(int index)
    {
        f.list()->setSelection(index);
        f.player().PlayCurrentSong();
    }

    // The state once done says so, running the event loop meanwhile; every
    // state seen on the way goes to check.
    State stateWhen(const std::function<bool(const State&)>& done, const std::function<void(const State&)>& check = {})
    {
        QDeadlineTimer deadline(5000);
        State state = controls->state();
        while (!done(state) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            state = controls->state();
            if (check)
                check(state);
        }
        return state;
    }

    static inline std::unique_ptr<PrivateBus> s_bus;
    QTemporaryDir cache;
    QTemporaryDir songs;
    PlayerFixture f;
    std::unique_ptr<MediaControls> controls;
};

TEST_F(MediaControlsTags, TheOpenSongsTagsComeAndGoWithIt)
{
    play(0);
    // Until its tags are read the title is the label's, and nothing else.
    State state = controls->state();
    EXPECT_EQ(state.title, QStringLiteral("07 v24.mp3"));
    EXPECT_TRUE(state.artists.isEmpty());
    state = stateWhen([](const State& s) { return !s.artists.isEmpty(); });
    EXPECT_EQ(state.title, QStringLiteral("冬日"));
    EXPECT_EQ(state.artists, (QStringList{QStringLiteral("青柚乐队"), QStringLiteral("小柚")}));
    EXPECT_EQ(state.album, QStringLiteral("四季"));
    EXPECT_EQ(state.trackNumber, 4);
    EXPECT_TRUE(state.artUrl.isEmpty());
    EXPECT_EQ(f.songLabel()->caption(), QStringLiteral("07 v24.mp3"));

    f.player().PlayNextSong();
    state = controls->state();
    EXPECT_TRUE(state.artists.isEmpty()) << "the last song's tags stay with it";
    EXPECT_EQ(state.album, QString());
    state = stateWhen([](const State& s) { return !s.artUrl.isEmpty(); });
    EXPECT_EQ(state.title, QStringLiteral("With Cover"));
    QFile front(tagFixture("front.png"));
    ASSERT_TRUE(front.open(QIODevice::ReadOnly));
    const QByteArray picture = front.readAll();
    const QString cover = cache.path() + QStringLiteral("/qingyou-player/covers/") +
                          QString::fromLatin1(QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex()) +
                          QStringLiteral(".png");
    EXPECT_EQ(state.artUrl, QUrl::fromLocalFile(cover).toString(QUrl::FullyEncoded));
    QFile written(cover);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), picture);
    EXPECT_EQ(f.songLabel()->caption(), QStringLiteral("09 cover.mp3"));

    // Without tags: the file name, and the cover gone with the last song.
    f.player().PlayNextSong();
    controls->state();
    QThread::msleep(200);
    QCoreApplication::processEvents();
    state = controls->state();
    EXPECT_EQ(state.title, QStringLiteral("14 no-tags.mp3"));
    EXPECT_TRUE(state.artUrl.isEmpty());
    EXPECT_EQ(state.trackNumber, 0);
}

// Two listed folders hold a song of the same name: the one that plays is
// the one named, with its own title and cover, not the first listed.
TEST_F(MediaControlsTags, TheSongThatPlaysIsTheOneOpenedWhenTwoFoldersHoldItsName)
{
    QTemporaryDir folders;
    const QDir root(folders.path());
    ASSERT_TRUE(root.mkdir(QStringLiteral("A")) && root.mkdir(QStringLiteral("B")));
    ASSERT_TRUE(QFile::copy(tagFixture("07 v24.mp3"), root.filePath(QStringLiteral("A/song.mp3"))));
    ASSERT_TRUE(QFile::copy(tagFixture("09 cover.mp3"), root.filePath(QStringLiteral("B/song.mp3"))));
    const QByteArray base = QFile::encodeName(folders.path());
    f.player().OpenSongTargets({{base + "/A", {}}, {base + "/B", "song.mp3"}});
    ASSERT_EQ(f.list()->GetListItemCount(), 5);
    ASSERT_EQ(f.list()->selection(), 4) << "B's song is selected and plays";

    const State state = stateWhen([](const State& s) { return !s.artUrl.isEmpty(); });
    EXPECT_EQ(state.filePath, root.filePath(QStringLiteral("B/song.mp3")));
    EXPECT_EQ(state.title, QStringLiteral("With Cover"));
    EXPECT_FALSE(state.artUrl.isEmpty()) << "B's cover, where A's song has none";
    EXPECT_EQ(f.songLabel()->caption(), QStringLiteral("song.mp3"));
}

// A song opened while the last one's tags were on their way: those tags
// arrive for a song no longer open and are dropped, never told.
TEST_F(MediaControlsTags, TagsOfASongNoLongerOpenAreDropped)
{
    QDBusConnection client = QDBusConnection::connectToBus(s_bus->address(), QStringLiteral("tag-client"));
    TitleLog log;
    ASSERT_TRUE(client.connect(QStringLiteral("org.mpris.MediaPlayer2.qingyou_player"),
                               QStringLiteral("/org/mpris/MediaPlayer2"),
                               QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                               &log, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList))));
    play(1);
    controls->state(); // starts reading the cover song's tags
    // Time for the read to finish and post its result, which waits in the
    // event queue: this thread runs no events meanwhile.
    QThread::msleep(300);
    play(0);
    const State state = stateWhen([](const State& s) { return !s.artists.isEmpty(); });
    EXPECT_EQ(state.title, QStringLiteral("冬日"));
    EXPECT_TRUE(state.artUrl.isEmpty());
    QDeadlineTimer deadline(5000);
    while (!log.titles.contains(QStringLiteral("冬日")) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(log.titles.contains(QStringLiteral("冬日")));
    EXPECT_FALSE(log.titles.contains(QStringLiteral("With Cover"))) << log.titles.join(QLatin1Char('|')).toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("tag-client"));
}

} // namespace

#include "test_media_controls_tags.moc"
