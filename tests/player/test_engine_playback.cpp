// The player with the real engine on SDL's disk driver, which plays faster
// than real time: three short songs follow one another by the play mode.
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "tests/fakes/PlayerFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class EnginePlayback : public ::testing::Test {
protected:
    void SetUp() override
    {
        // SDL reads these from the environment when it opens its audio, so they must be set before
        // the fixture creates the engine.
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIODELAY", "2");
        qputenv("SDL_DISKAUDIOFILE", QFile::encodeName(output.filePath("heard.raw")));
        f = std::make_unique<PlayerFixture>(true, PlayerFixture::Media::Engine);
        for (const char* name : {"song1.mp3", "song2.mp3", "song3.mp3"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(QY_TEST_DATA "/") + name, QDir(songs.path()).filePath(name)));
        f->dialogs().folderAnswers << songs.path();
        f->player().ChooseSongFolder();
        ASSERT_EQ(f->items(), QStringList({"song1.mp3", "song2.mp3", "song3.mp3"}));

        // Each song's own length, to tell which one the engine has open.
        for (int i = 0; i < 3; ++i) {
            // Playing each song once gives its length, and GetLength() later tells which file the
            // engine has open, independently of the list and the caption. That works only if the
            // lengths differ, hence the checks after the loop.
            f->list()->setSelection(i);
            f->player().PlayCurrentSong();
            lengths[i] = f->service().GetLength();
            ASSERT_GT(lengths[i], 1000);
        }
        ASSERT_NE(lengths[0], lengths[1]);
        ASSERT_NE(lengths[1], lengths[2]);
    }

    // Lets the engine play to the end of the song, then runs one tick.
    void tickAtTheEnd()
    {
        QElapsedTimer clock;
        clock.start();
        // Waiting is bounded at ten seconds, so a stalled engine fails the check below instead of
        // hanging. The tick is then called by hand, as it is the tick that chooses the next song.
        MediaPlaybackService& media = f->service();
        while (media.GetPosition() < media.GetLength() && clock.elapsed() < 10000)
            QTest::qWait(5);
        ASSERT_EQ(media.GetPosition(), media.GetLength()) << "the song did not end";
        f->player().OnTimerTick();
    }

    void start(int index, const char* mode)
    {
        // The play mode is set through the caption of the mode label, so the text must match the
        // mode's own wording, colon included.
        f->modeLabel()->setCaption(QString::fromUtf8(mode));
        f->list()->setSelection(index);
        f->player().PlayCurrentSong();
        ASSERT_EQ(f->service().GetLength(), lengths[index]);
    }

    QTemporaryDir songs;
    QTemporaryDir output;
    // Declared after the folders, so it is destroyed before them and the engine is closed when
    // they are removed.
    std::unique_ptr<PlayerFixture> f;
    int lengths[3] = {};
};

TEST_F(EnginePlayback, ListLoopPlaysInOrderAndWraps)
{
    start(1, "列表循环模式:");
    // From index 1 the loop goes to 2, wraps to 0 and comes back to 1.
    for (int expected : {2, 0, 1}) {
        tickAtTheEnd();
        EXPECT_EQ(f->list()->selection(), expected);
        EXPECT_EQ(f->songLabel()->caption(), QStringLiteral("song%1.mp3").arg(expected + 1));
        EXPECT_EQ(f->service().GetLength(), lengths[expected]);
        EXPECT_LT(f->service().GetPosition(), lengths[expected]) << "the next song is playing";
        EXPECT_FALSE(f->service().IsPaused());
    }
}

TEST_F(EnginePlayback, SequentialStopsPausedOnTheLastSongWithTheFirstSelected)
{
    start(1, "顺序播放模式:");
    tickAtTheEnd();
    EXPECT_EQ(f->list()->selection(), 2);
    // At the end of the last song the list and the caption go back to the first one, but the
    // engine keeps the third, so selection and open file differ from here on.
    tickAtTheEnd();
    EXPECT_EQ(f->list()->selection(), 0);
    EXPECT_EQ(f->songLabel()->caption(), "song1.mp3");
    EXPECT_EQ(f->service().GetLength(), lengths[2]) << "the last song stays loaded";
    EXPECT_TRUE(f->service().IsPaused());
    // Time enough for a song still running to leave 0, so the check tells paused from just
    // started.
    QTest::qWait(50);
    EXPECT_EQ(f->service().GetPosition(), 0) << "paused at its start";
}

TEST_F(EnginePlayback, SingleLoopRepeatsTheSelectedItem)
{
    start(0, "单曲循环模式:");
    tickAtTheEnd();
    EXPECT_EQ(f->list()->selection(), 0);
    EXPECT_EQ(f->service().GetLength(), lengths[0]);
    EXPECT_LT(f->service().GetPosition(), lengths[0]) << "it starts again";

    // The item selected at the end is the one that plays.
    f->list()->setSelection(2);
    // Song 0 is playing while item 2 is selected; the end of song 0 starts song 2, so the mode
    // repeats the selection and not the file that was open.
    tickAtTheEnd();
    EXPECT_EQ(f->service().GetLength(), lengths[2]);
}

} // namespace
