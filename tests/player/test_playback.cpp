// Playing the list with the fake media service: the end-of-song rule of each
// play mode, next and previous at both ends of the list, play, pause, resume,
// seeking, the volume and the mute.
#include "platform/toolkit/controls/ListBox.h"
#include "platform/toolkit/controls/ScrollBar.h"
#include "platform/toolkit/controls/Slider.h"
#include "platform/toolkit/controls/Timer.h"
#include "platform/toolkit/controls/TransparentLabel.h"
#include "tests/fakes/PlayerFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// A player with a folder of three songs listed through the folder dialog.
class Playing : public ::testing::Test {
protected:
    void SetUp() override { list({"a.mp3", "b.mp3", "c.mp3"}); }

    // Makes the empty song files before the folder is chosen, since the dialog's answer is what
    // the player then lists. Called from SetUp, so a failed ASSERT here keeps gtest from running
    // the test body.
    void list(const QStringList& names)
    {
        for (const QString& name : names) {
            QFile file(QDir(songs.path()).filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        f.dialogs().folderAnswers << songs.path();
        f.player().ChooseSongFolder();
        // The folder itself never opens as a song.
        f.media().unopenablePaths.insert(folderSlash());
        // Choosing the folder may leave calls of its own in the fake's records. They are dropped
        // here so that a test can compare whole vectors with what its own commands caused.
        f.media().opened.clear();
        f.media().plays.clear();
        f.media().volumeCalls.clear();
    }

    // Encoded as the file system stores names, because the fake keys its records, lengths and
    // unopenable paths by byte strings.
    std::string path(const char* name) const { return QFile::encodeName(songs.path()).toStdString() + "/" + name; }
    // The path the player builds when no item is selected: the stored folder, a separator and no
    // name. Tests look for it among the opened paths to prove that an attempt was made with
    // nothing selected.
    std::string folderSlash() const { return QFile::encodeName(songs.path()).toStdString() + "/"; }

    void select(int index) { f.list()->setSelection(index); }
    // Sets the mode through the caption alone. The player reads its mode back from this text,
    // which is why the table can use an empty or unknown caption to mean no mode.
    void setMode(const QString& caption) { f.modeLabel()->setCaption(caption); }

    PlayerFixture f;
    QTemporaryDir songs;
};

// One row of the end-of-song table: the first group of fields is the state before a progress
// report, the fields from selectionAfter on are what must hold after it. A song has ended when
// elapsed reaches total, so 7 of 7 ends, 6 of 7 does not, and 0 of 0 ends as well.
struct EndOfSongCase {
    const char* name;
    const char* mode; // the mode caption
    int selected;     // -1: none
    bool emptyList;
    int elapsed;
    int total;
    int selectionAfter;
    const char* labelAfter;
    std::vector<const char*> opened; // names; "/" is the folder itself
    // Start positions handed to the fake, in order: -1 plays from the beginning, other values are
    // milliseconds.
    std::vector<int> plays;
    int togglePauses;
};

// gtest prints a failing parameter with this operator; without it the struct would show up as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const EndOfSongCase& c)
{
    return out << c.name;
}

class EndOfSong : public Playing, public ::testing::WithParamInterface<EndOfSongCase> {
protected:
    // The rows with an empty list skip the folder choice of the base class, so the one thing they
    // still need from it, the folder path that refuses to open, is registered here. Without that
    // the fake could open the bare folder as a song.
    void SetUp() override
    {
        if (!GetParam().emptyList)
            Playing::SetUp();
        else
            f.media().unopenablePaths.insert(folderSlash());
    }
};

TEST_P(EndOfSong, FollowsThePlayMode)
{
    const EndOfSongCase& c = GetParam();
    if (c.emptyList) {
        // The empty list's path is the stored folder and a lone separator.
        f.writeIni(QStringLiteral("[配置]\n路径=%1\n").arg(songs.path()).toUtf8());
        // No folder was chosen in this branch, so both the settings file and the player's own
        // field are filled by hand. The path tried is then the same whether the player reads the
        // stored folder first or uses the one it holds.
        f.player().SongFolder = songs.path();
    }
    setMode(QString::fromUtf8(c.mode));
    select(c.selected);
    // A marker text: rows that expect "before" afterwards prove the label was left alone, where an
    // empty label would look the same as one rewritten for no selection.
    f.songLabel()->setCaption(QStringLiteral("before"));
    f.player().OnProgressReport(c.elapsed, c.total);

    // Holds for every row, also those where no mode acts: the report sets the slider's range
    // before any question of what plays next.
    EXPECT_EQ(f.slider()->maximumPosition(), c.total);
    EXPECT_EQ(f.list()->selection(), c.selectionAfter);
    EXPECT_EQ(f.songLabel()->caption(), QString::fromUtf8(c.labelAfter));
    std::vector<std::string> opened;
    // The table is built before any temporary folder exists, so it holds bare names that are
    // turned into full paths here.
    for (const char* name : c.opened)
        opened.push_back(std::string(name) == "/" ? folderSlash() : path(name));
    EXPECT_EQ(f.media().opened, opened);
    EXPECT_EQ(f.media().plays, c.plays);
    EXPECT_EQ(f.media().togglePauses, c.togglePauses);
}

// Each acting mode has a row one second short of the end, which must change nothing. In the
// sequential row for the last song, item 2 at 3 of 3 is opened again from its beginning and paused
// by one toggle, and then the selection and the label move to a.mp3 although c.mp3 stays the open
// file.
const EndOfSongCase kEndOfSong[] = {
    {"ListLoopMiddle", "列表循环模式:", 1, false, 7, 7, 2, "c.mp3", {"c.mp3"}, {-1}, 0},
    {"ListLoopLastWraps", "列表循环模式:", 2, false, 7, 7, 0, "a.mp3", {"a.mp3"}, {-1}, 0},
    {"ListLoopNoneTakesFirst", "列表循环模式:", -1, false, 0, 0, 0, "a.mp3", {"a.mp3"}, {-1}, 0},
    {"ListLoopEmptyList", "列表循环模式:", -1, true, 0, 0, -1, "", {"/"}, {-1}, 0},
    {"ListLoopNotYet", "列表循环模式:", 1, false, 6, 7, 1, "before", {}, {}, 0},
    {"SequentialMiddle", "顺序播放模式:", 0, false, 3, 3, 1, "b.mp3", {"b.mp3"}, {-1}, 0},
    {"SequentialLastPausesWithFirstSelected", "顺序播放模式:", 2, false, 3, 3, 0, "a.mp3", {"c.mp3"}, {-1}, 1},
    {"SequentialEmptyList", "顺序播放模式:", -1, true, 0, 0, -1, "", {"/"}, {-1}, 1},
    {"SequentialNotYet", "顺序播放模式:", 2, false, 2, 3, 2, "before", {}, {}, 0},
    {"SingleLoopRepeatsTheSelected", "单曲循环模式:", 1, false, 9, 9, 1, "b.mp3", {"b.mp3"}, {-1}, 0},
    {"SingleLoopNoneRetries", "单曲循环模式:", -1, false, 0, 0, -1, "", {"/"}, {-1}, 0},
    {"SingleLoopNotYet", "单曲循环模式:", 1, false, 8, 9, 1, "before", {}, {}, 0},
    {"NoModeDoesNothing", "", 1, false, 9, 9, 1, "before", {}, {}, 0},
    {"OtherCaptionDoesNothing", "播放模式:", 1, false, 9, 9, 1, "before", {}, {}, 0},
};

// The row's name becomes the test's suffix, so it has to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, EndOfSong, ::testing::ValuesIn(kEndOfSong),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Playing, SequentialEndLeavesTheLastSongPausedAtItsStart)
{
    setMode(QStringLiteral("顺序播放模式:"));
    select(2);
    f.player().PlayCurrentSong();
    f.media().advance(200000);
    // The tick is called directly, so the test does not wait a second for the real timer.
    f.player().OnTimerTick();
    EXPECT_EQ(f.media().OpenPath(), path("c.mp3"));
    EXPECT_TRUE(f.media().IsPaused());
    EXPECT_EQ(f.media().GetPosition(), 0);
    EXPECT_EQ(f.list()->selection(), 0);
    EXPECT_EQ(f.songLabel()->caption(), "a.mp3");

    // Pause then plays the last song again; play plays the first.
    f.player().TogglePausePlayback();
    // The toggle acts on the open file and ignores the selection, while play opens whatever is
    // selected. After a sequential end the two differ, c.mp3 against a.mp3.
    EXPECT_FALSE(f.media().IsPaused());
    EXPECT_EQ(f.media().OpenPath(), path("c.mp3"));
    f.player().PlayCurrentSong();
    EXPECT_EQ(f.media().OpenPath(), path("a.mp3"));
}

TEST_F(Playing, NextAndPreviousClampAtBothEnds)
{
    select(2);
    f.player().PlayNextSong();
    EXPECT_EQ(f.list()->selection(), 2) << "next on the last item stays there";
    EXPECT_EQ(f.media().opened.back(), path("c.mp3"));
    EXPECT_EQ(f.media().plays.back(), -1) << "and starts it again from its beginning";

    select(0);
    f.player().PlayPreviousSong();
    EXPECT_EQ(f.list()->selection(), -1) << "previous on the first item clears the selection";
    EXPECT_EQ(f.songLabel()->caption(), "");
    // With the selection at -1 there is no name to add, so the attempt goes to the folder path,
    // which the fake refuses. That failed open still closes the song before it.
    EXPECT_EQ(f.media().opened.back(), QFile::encodeName(f.player().SongFolder).toStdString() + "/");
    EXPECT_FALSE(f.media().isOpen()) << "the song that was playing is closed";

    f.player().PlayPreviousSong();
    EXPECT_EQ(f.list()->selection(), -1);
    f.player().PlayNextSong();
    EXPECT_EQ(f.list()->selection(), 0) << "next with no selection takes the first item";
    EXPECT_EQ(f.songLabel()->caption(), "a.mp3");
    EXPECT_TRUE(f.media().isPlaying());
}

TEST_F(Playing, PlayWithNothingSelectedOpensNothingButStartsTheTimer)
{
    EXPECT_EQ(f.timer()->interval(), 0);
    f.player().PlayCurrentSong();
    EXPECT_EQ(f.media().opened, std::vector<std::string>{folderSlash()}) << "play read the stored folder first";
    EXPECT_FALSE(f.media().isOpen());
    EXPECT_EQ(f.timer()->interval(), 1000);
    EXPECT_EQ(f.volumeBar()->position(), 30) << "the volume stored by the folder choice";

    // In list loop the next tick takes the first item.
    setMode(QStringLiteral("列表循环模式:"));
    // With nothing open the tick reads 0 of 0, which counts as an ended song, and list loop steps
    // from -1 to 0.
    f.player().OnTimerTick();
    EXPECT_EQ(f.list()->selection(), 0);
    EXPECT_EQ(f.media().OpenPath(), path("a.mp3"));
}

TEST_F(Playing, OnlyPlayStartsTheTimer)
{
    select(0);
    f.player().PlayNextSong();
    f.player().PlayPreviousSong();
    f.player().ResumePlayback();
    EXPECT_EQ(f.timer()->interval(), 0) << "songs started by next or previous get no ticks";
    select(1);
    f.player().PlayCurrentSong();
    EXPECT_TRUE(f.timer()->isTicking());
    EXPECT_EQ(f.songLabel()->caption(), "b.mp3");
}

TEST_F(Playing, PlayReadsTheStoredFolderAndItemsKeepTheirOwn)
{
    // A second folder with a song of the same name: the first folder's items
    // still open from the first folder.
    QTemporaryDir other;
    // The list grows to five: items 0 to 2 come from the first folder, 3 and 4 from this one.
    // Items 0 and 3 share a name, so just the folder kept with each item tells them apart.
    for (const char* name : {"a.mp3", "z.mp3"}) {
        QFile file(QDir(other.path()).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    f.dialogs().folderAnswers << other.path();
    f.player().ChooseSongFolder();
    EXPECT_EQ(f.items(), QStringList({"a.mp3", "b.mp3", "c.mp3", "a.mp3", "z.mp3"}));

    select(0);
    f.player().PlayCurrentSong();
    EXPECT_EQ(f.player().SongFolder, other.path()) << "play reads the stored folder";
    EXPECT_EQ(f.media().OpenPath(), path("a.mp3"));
    select(4);
    f.player().PlayCurrentSong();
    EXPECT_EQ(f.media().OpenPath(), QFile::encodeName(other.path()).toStdString() + "/z.mp3");
    select(3);
    // Previous from item 3 crosses into the first folder's part of the list, while the stored
    // folder is still the second one.
    f.player().PlayPreviousSong();
    EXPECT_EQ(f.media().OpenPath(), path("c.mp3"));
}

// A stored volume and what play makes of it. A missing key or a value below 10 gives 30; anything
// from 10 up is taken as it stands, even beyond the device's range.
struct VolumeCase {
    const char* stored; // nullptr: no key
    int bar;
    int applied;
};

// Found by gtest when it prints a parameter. The null check comes before the string is built, as a
// std::string may not be made from a null pointer.
void PrintTo(const VolumeCase& c, std::ostream* os)
{
    *os << "stored " << (c.stored ? '"' + std::string(c.stored) + '"' : std::string("nothing")) << ", bar " << c.bar
        << ", applied " << c.applied;
}

class VolumeRestore : public Playing, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(VolumeRestore, PlayRestoresTheStoredVolume)
{
    const VolumeCase& c = GetParam();
    QByteArray ini = QStringLiteral("[配置]\n路径=%1\n").arg(songs.path()).toUtf8();
    if (c.stored)
        ini += QByteArray("路径2=") + c.stored + "\n";
    f.writeIni(ini);
    select(0);
    f.player().PlayCurrentSong();
    EXPECT_EQ(f.volumeBar()->position(), c.bar);
    ASSERT_FALSE(f.media().volumeCalls.empty());
    EXPECT_EQ(f.media().volumeCalls.back(), std::make_pair(c.applied, c.applied));
    // Started at -1, a level no device reports, so a GetVolume that wrote nothing would fail the
    // comparison instead of passing as silence.
    int left = -1, right = -1;
    f.media().GetVolume(left, right);
    // For the stored 250 the bar and the recorded call both show 250, yet the device still reads
    // 100.
    EXPECT_EQ(right, c.bar > 100 ? 100 : c.bar) << "a value above 100 is refused by the device";
}

// 9 and 10 stand on either side of the lower limit. " 72abc" shows that leading space is skipped
// and reading stops at the first character that is no digit.
INSTANTIATE_TEST_SUITE_P(Stored, VolumeRestore,
                         ::testing::Values(VolumeCase{nullptr, 30, 30}, VolumeCase{"0", 30, 30},
                                           VolumeCase{"9", 30, 30}, VolumeCase{"10", 10, 10}, VolumeCase{"55", 55, 55},
                                           VolumeCase{" 72abc", 72, 72}, VolumeCase{"250", 250, 250}),
                         [](const auto& info) {
                             // The stored text's letters and digits, as gtest takes no other characters.
                             if (!info.param.stored)
                                 return std::string("NoKey");
                             // " 72abc" becomes Stored72abc. Dropping characters could make two
                             // names equal, so a new row must still differ from the others in its
                             // letters and digits.
                             std::string name = "Stored";
                             for (const char* p = info.param.stored; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

TEST_F(Playing, PauseResumeAndSeekWhilePaused)
{
    select(0);
    f.player().PlayCurrentSong();
    f.media().advance(5000);
    f.player().TogglePausePlayback();
    EXPECT_TRUE(f.media().IsPaused());
    f.media().advance(3000);
    EXPECT_EQ(f.media().GetPosition(), 5000) << "time stands while paused";
    f.player().TogglePausePlayback();
    EXPECT_FALSE(f.media().IsPaused());

    f.player().TogglePausePlayback();
    f.player().ResumePlayback();
    EXPECT_FALSE(f.media().IsPaused());
    // Resume issues a new play from the current position, 5000 ms, where the toggle leaves the
    // position to the device.
    EXPECT_EQ(f.media().plays.back(), 5000) << "resume plays on from where it stood";

    f.player().TogglePausePlayback();
    // No tick has run to set the range, so the test sets it. The slider counts seconds and the
    // device milliseconds, so position 42 has to arrive as 42000.
    f.slider()->setMaximumPosition(180);
    f.slider()->setPosition(42);
    f.player().OnProgressSeek();
    EXPECT_EQ(f.media().plays.back(), 42000);
    EXPECT_FALSE(f.media().IsPaused()) << "a seek ends a pause";
    EXPECT_EQ(f.media().GetPosition(), 42000);
}

TEST_F(Playing, TheTickMovesTheSliderInWholeSecondsAndReappliesTheBar)
{
    // Length and position are both cut down to whole seconds: 200700 ms gives 200 and 1999 ms
    // gives 1.
    f.media().lengths[path("a.mp3")] = 200700;
    select(0);
    f.player().PlayCurrentSong();
    f.volumeBar()->setPosition(64);
    f.media().advance(1999);
    f.player().OnTimerTick();
    EXPECT_EQ(f.player().ElapsedSeconds, 1);
    EXPECT_EQ(f.player().TotalSeconds, 200);
    EXPECT_EQ(f.slider()->position(), 1);
    EXPECT_EQ(f.slider()->maximumPosition(), 200);
    EXPECT_EQ(f.media().volumeCalls.back(), std::make_pair(64, 64));

    // A song of 200.7 s counts as ended from 200 whole seconds on.
    setMode(QStringLiteral("列表循环模式:"));
    // 200000 ms is second 200 of 200, so the tick moves on to the next song with 700 ms still
    // unplayed.
    f.media().setPosition(200000);
    f.player().OnTimerTick();
    EXPECT_EQ(f.list()->selection(), 1);
}

TEST_F(Playing, NothingOpenCountsAsTheEndAtEveryTick)
{
    f.media().unopenablePaths.insert(path("a.mp3"));
    f.media().unopenablePaths.insert(path("b.mp3"));
    setMode(QStringLiteral("列表循环模式:"));
    select(0);
    f.player().PlayCurrentSong();
    EXPECT_FALSE(f.media().isOpen());
    // Each tick finds 0 of 0 and advances by one: the first goes from a.mp3 to b.mp3, which does
    // not open either, the second to c.mp3, which does.
    f.player().OnTimerTick();
    EXPECT_EQ(f.list()->selection(), 1) << "a song that does not open is passed over, one item a tick";
    EXPECT_FALSE(f.media().isOpen());
    f.player().OnTimerTick();
    EXPECT_EQ(f.list()->selection(), 2);
    EXPECT_TRUE(f.media().isPlaying());
    EXPECT_EQ(f.slider()->position(), 0) << "position and length of nothing are 0 and 0";
}

TEST_F(Playing, SliderClickMapsByTheFixedDivisorAndIsHeldAtTheMaximum)
{
    f.slider()->setMaximumPosition(200);
    // The position is x * maximum / 265 cut to a whole number: 100 gives 75.4 and so 75, 132 gives
    // 99.6 and so 99. At x 0 the result 0 is raised to 1, and at 280 the result 211 is held at
    // 200.
    const std::pair<int, int> clicks[] = {{0, 1}, {100, 75}, {132, 99}, {265, 200}, {280, 200}};
    for (const auto& [x, position] : clicks) {
        f.player().OnProgressMouseDown(x, 16, 0);
        EXPECT_EQ(f.slider()->position(), position) << "x " << x;
    }
    EXPECT_TRUE(f.media().plays.empty()) << "the press itself seeks nothing";
}

// Every left click on the slider, on the channel or on the thumb, seeks
// exactly once, to where the press put the slider or one page step on.
TEST_F(Playing, EveryClickOnTheSliderSeeksOnce)
{
    select(0);
    f.player().PlayCurrentSong();
    Slider* slider = f.slider();
    for (int maximum : {1, 10, 200, 32767}) {
        for (int x = 0; x < slider->width(); ++x) {
            SCOPED_TRACE(testing::Message() << "maximum " << maximum << ", x " << x);
            // Range, position and records are set afresh for each x, because the click before
            // moved the slider and left its own seek behind.
            slider->setMaximumPosition(maximum);
            slider->setPosition(maximum / 3);
            f.media().plays.clear();
            QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
            // An ASSERT, since plays[0] is read below and must exist.
            ASSERT_EQ(f.media().plays.size(), 1u);
            const int asked =
                std::max(slider->minimumPosition(), std::min(static_cast<int>(x * maximum / 265.0), maximum));
            const int sought = f.media().plays[0] / 1000;
            // The click may add one step to where the press put the slider, hence the tolerance of
            // 1. The next check has none: what was sought must be exactly what the slider shows.
            EXPECT_NEAR(sought, asked, 1);
            EXPECT_EQ(sought, slider->position()) << "the seek goes where the slider shows";
        }
    }
}

TEST_F(Playing, VolumeBarAppliesAndStoresEveryChange)
{
    select(0);
    f.player().PlayCurrentSong();
    f.volumeBar()->setPosition(50);
    // One page step is 5, so 50 becomes 45 on the device and in the settings file.
    f.volumeBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(f.media().volumeCalls.back(), std::make_pair(45, 45));
    EXPECT_TRUE(f.readIniText().contains("路径2=45"));
    f.volumeBar()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_TRUE(f.readIniText().contains("路径2=0"));
    int left = -1, right = -1;
    f.media().GetVolume(left, right);
    EXPECT_EQ(left + right, 0) << "0 silences the device";

    // Stored below 10, the next play restores 30.
    f.player().PlayCurrentSong();
    EXPECT_EQ(f.volumeBar()->position(), 30);
}

TEST_F(Playing, MuteLastsAcrossTicksUntilPressedAgainOrTheBarMoves)
{
    select(0);
    f.player().PlayCurrentSong();
    f.volumeBar()->setPosition(60);
    // The tick carries the bar's 60 to the device, so the mute starts from a known level.
    f.player().OnTimerTick();
    f.player().ToggleMute();
    int left = -1, right = -1;
    f.media().GetVolume(left, right);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(f.player().MuteVolume, 0);

    // A tick normally puts the bar's level back on the device, so a mute that merely set the
    // volume to 0 once would be undone here.
    f.player().OnTimerTick();
    f.player().PlayNextSong();
    f.player().OnTimerTick();
    f.media().GetVolume(left, right);
    EXPECT_EQ(right, 0) << "ticks and a new song keep the mute";
    EXPECT_EQ(f.volumeBar()->position(), 60) << "muting does not move the bar";

    f.player().ToggleMute();
    f.media().GetVolume(left, right);
    EXPECT_EQ(right, 60) << "pressed again: the bar's level comes back";
    EXPECT_EQ(f.player().MuteVolume, 60);

    f.player().ToggleMute();
    f.volumeBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    f.player().OnTimerTick();
    f.media().GetVolume(left, right);
    EXPECT_EQ(right, 61) << "moving the bar ends the mute";
}

TEST_F(Playing, MuteWithNothingOpenDoesNothing)
{
    // MuteVolume is 0 here without a mute being in force, and also 0 during the real mute in the
    // test above. The value alone therefore cannot tell whether sound is off, and the song played
    // next must be heard.
    f.player().ToggleMute();
    EXPECT_EQ(f.player().MuteVolume, 0);
    select(0);
    f.player().PlayCurrentSong();
    int left = -1, right = -1;
    f.media().GetVolume(left, right);
    EXPECT_GT(right, 0);
    EXPECT_EQ(right, f.volumeBar()->position()) << "the next song plays unmuted";
}

TEST_F(Playing, ModeCommandsOnlyRewriteTheCaption)
{
    select(1);
    f.player().PlayCurrentSong();
    // A copy, not a reference, so that the comparison at the end can notice a song opened by a
    // mode command.
    const auto opened = f.media().opened;
    const std::pair<void (Player::*)(), const char*> modes[] = {
        {&Player::SelectSingleLoopMode, "单曲循环模式:"},
        {&Player::SelectListLoopMode, "列表循环模式:"},
        {&Player::SelectSequentialMode, "顺序播放模式:"},
    };
    for (const auto& [command, caption] : modes) {
        (f.player().*command)();
        EXPECT_EQ(f.modeLabel()->caption(), QString::fromUtf8(caption));
    }
    EXPECT_EQ(f.media().opened, opened);
    EXPECT_TRUE(f.media().isPlaying());
}

} // namespace
