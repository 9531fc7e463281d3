// What the desktop's media controls report and do on the real player with
// fake media and no session bus: the file is the one the engine opened,
// whatever the list's texts say; stop goes back to the start through the
// player and reads as stopped until the song plays again; the loop follows
// the mode caption.
#include "app/MediaControls.h"
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "tests/fakes/PlayerFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using State = MediaControlsTarget::State;
using Playback = MediaControlsTarget::Playback;
using Loop = MediaControlsTarget::Loop;

// Folders A/ and B/, each with a song.mp3, both listed.
class MediaControlsState : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QDir root(songs.path());
        for (const char* folder : {"A", "B"}) {
            ASSERT_TRUE(root.mkdir(QString::fromLatin1(folder)));
            ::close(::open((at(folder) + "/song.mp3").constData(), O_WRONLY | O_CREAT, 0644));
        }
        f.player().OpenSongTargets({{at("A"), {}}, {at("B"), {}}});
        ASSERT_EQ(f.items(), QStringList({"song.mp3", "song.mp3"}));
    }

    QByteArray at(const char* name) const { return QFile::encodeName(songs.path()) + '/' + name; }
    void play(int index)
    {
        f.list()->setSelection(index);
        f.player().PlayCurrentSong();
    }

    QTemporaryDir songs;
    PlayerFixture f;
    MediaControls controls{f.app()};
};

TEST_F(MediaControlsState, TheFileIsTheOneOpenedNotTheFirstOfItsName)
{
    EXPECT_EQ(controls.state().filePath, QString()) << "nothing open";
    play(1);
    State state = controls.state();
    EXPECT_EQ(state.filePath, QFile::decodeName(at("B") + "/song.mp3"));
    EXPECT_EQ(state.title, QStringLiteral("song.mp3"));
    EXPECT_EQ(state.playback, Playback::Playing);

    f.media().unopenablePaths.insert((at("A") + "/song.mp3").toStdString());
    play(0);
    EXPECT_EQ(controls.state().filePath, QString()) << "A's song did not open, so nothing is named";
}

TEST_F(MediaControlsState, StopGoesBackToTheStartPausedAndReadsStoppedUntilItPlays)
{
    play(1);
    f.media().advance(5000);
    controls.stop();
    EXPECT_EQ(f.media().plays.back(), 0);
    EXPECT_TRUE(f.media().IsPaused());
    EXPECT_EQ(f.media().GetPosition(), 0);
    State state = controls.state();
    EXPECT_EQ(state.playback, Playback::Stopped);
    EXPECT_EQ(state.filePath, QFile::decodeName(at("B") + "/song.mp3"));

    controls.playPause();
    EXPECT_EQ(controls.state().playback, Playback::Playing);
    f.media().advance(1000);
    controls.pause();
    EXPECT_EQ(controls.state().playback, Playback::Paused) << "a pause after playing on is a pause";

    f.player().PlayNextSong();
    controls.stop();
    f.player().PlayPreviousSong();
    controls.pause();
    EXPECT_EQ(controls.state().playback, Playback::Paused) << "another song opened since the stop";
}

TEST_F(MediaControlsState, TheLoopIsTheModeTheCaptionNames)
{
    const std::pair<QString, Loop> rows[] = {
        {QStringLiteral("单曲循环模式:"), Loop::Track},
        {QStringLiteral("列表循环模式:"), Loop::Playlist},
        {QStringLiteral("顺序播放模式:"), Loop::None},
        {QString(), Loop::None},
    };
    for (const auto& [caption, loop] : rows) {
        f.modeLabel()->setCaption(caption);
        EXPECT_EQ(controls.state().loop, loop) << caption.toStdString();
    }
    controls.setLoop(Loop::Track);
    EXPECT_EQ(f.player().CurrentPlayMode(), Player::PlayMode::SingleLoop);
}

} // namespace
