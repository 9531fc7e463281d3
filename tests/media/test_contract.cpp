// One table of what the service does and answers, run against the real
// engine (on SDL's disk driver) and against the fake the player's tests use,
// so that the fake cannot drift from the engine.

#include "platform/media/MediaPlaybackService.h"
#include "tests/media/MediaTestSupport.h"

// The media tests link the engine alone; the fake is small enough to build in.
#include "tests/fakes/FakeMediaPlaybackService.cpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace media_test;

namespace {

// What differs between the two: how a test lets a song play to its end.
struct Subject {
    // Ends up as the last part of each test's name, so it must be unique among the subjects and
    // hold only letters, digits and underscores, as GoogleTest demands.
    std::string name;
    // A factory and not a finished service, so that each test starts from a fresh one and no state
    // passes between tests.
    std::function<std::unique_ptr<MediaPlaybackService>()> make;
    std::function<void(MediaPlaybackService&)> playToEnd;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name where it would
// otherwise dump the struct's bytes.
void PrintTo(const Subject& subject, std::ostream* out)
{
    *out << subject.name;
}

const std::string kSong = fixture("song1.mp3");  // 2000 ms
const std::string kOther = fixture("song2.mp3"); // 2500 ms
const std::string kBroken = fixture("text.mp3");

// The engine plays in real threads, so its end is awaited by polling until position and length
// agree. A timeout is not reported here; the position checks after playToEnd() catch it.
Subject engine()
{
    return {"Engine", [] { return createMediaPlaybackService(); },
            [](MediaPlaybackService& s) { waitUntil([&] { return s.GetPosition() == s.GetLength(); }); }};
}

// The fake is told the lengths and which path fails, so these entries must agree with the fixture
// files. Its playToEnd casts down to the fake, which holds because a subject's functions are only
// used on a service from its own make.
Subject fake()
{
    return {"Fake",
            [] {
                auto f = std::make_unique<FakeMediaPlaybackService>();
                f->lengths = {{kSong, 2000}, {kOther, 2500}};
                f->unopenablePaths = {kBroken};
                return std::unique_ptr<MediaPlaybackService>(std::move(f));
            },
            [](MediaPlaybackService& s) { static_cast<FakeMediaPlaybackService&>(s).advance(s.GetLength()); }};
}

class Contract : public ::testing::TestWithParam<Subject> {
protected:
    void SetUp() override
    {
        // Comes before make(), so that a device opened later already writes into this test's
        // folder.
        setDiskOutput(m_dir.file("heard.raw"));
        m_service = GetParam().make();
    }
    void playToEnd() { GetParam().playToEnd(*m_service); }
    void expectNothingOpen()
    {
        EXPECT_EQ(m_service->GetPosition(), -1);
        EXPECT_EQ(m_service->GetLength(), 0);
        // Starting from 7 shows that a failing GetVolume still writes zeros to both channels.
        int left = 7, right = 7;
        EXPECT_FALSE(m_service->GetVolume(left, right));
        EXPECT_EQ(left, 0);
        EXPECT_EQ(right, 0);
        EXPECT_EQ(m_service->OpenPath(), std::string());
    }

    // Declared before the service and so destroyed after it: the folder outlives whatever still
    // writes there.
    TempDir m_dir;
    std::unique_ptr<MediaPlaybackService> m_service;
};

TEST_P(Contract, NothingOpenFailsEveryOperation)
{
    MediaPlaybackService& s = *m_service;
    expectNothingOpen();
    EXPECT_FALSE(s.Play(-1));
    EXPECT_FALSE(s.Play(0));
    EXPECT_FALSE(s.SetVolume(50, 50));
    EXPECT_FALSE(s.IsPaused());
    // The return value tells whether the command worked, not the new flag. The second call flips
    // the flag back.
    EXPECT_FALSE(s.TogglePause());
    EXPECT_TRUE(s.IsPaused()) << "the flag flips even when the command fails";
    EXPECT_FALSE(s.TogglePause());
    EXPECT_FALSE(s.IsPaused());
    expectNothingOpen();
}

TEST_P(Contract, OpenStandsAtTheStartWithoutPlaying)
{
    MediaPlaybackService& s = *m_service;
    ASSERT_TRUE(s.Open(kSong));
    EXPECT_EQ(s.OpenPath(), kSong);
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.GetLength(), 2000);
    int left = 0, right = 0;
    EXPECT_TRUE(s.GetVolume(left, right));
    EXPECT_EQ(left, 100);
    EXPECT_EQ(right, 100);
    EXPECT_FALSE(s.IsPaused());
}

TEST_P(Contract, FailedOpenClosesWhatWasOpen)
{
    MediaPlaybackService& s = *m_service;
    ASSERT_TRUE(s.Open(kSong));
    ASSERT_TRUE(s.Play(0));
    EXPECT_FALSE(s.Open(kBroken));
    expectNothingOpen();
    EXPECT_FALSE(s.Play(-1));
}

TEST_P(Contract, OpenDuringPlaybackStopsAndStartsTheNewSongAtZero)
{
    MediaPlaybackService& s = *m_service;
    ASSERT_TRUE(s.Open(kSong));
    // Moves the place away from zero, so that the zero read below can only come from the new song.
    ASSERT_TRUE(s.Play(1500));
    ASSERT_TRUE(s.Open(kOther));
    EXPECT_EQ(s.OpenPath(), kOther);
    EXPECT_EQ(s.GetLength(), 2500);
    EXPECT_EQ(s.GetPosition(), 0);
}

TEST_P(Contract, PlayFromAPositionAndPauseThere)
{
    MediaPlaybackService& s = *m_service;
    ASSERT_TRUE(s.Open(kSong));
    ASSERT_TRUE(s.TogglePause()); // paused before anything plays
    EXPECT_TRUE(s.IsPaused());
    ASSERT_TRUE(s.Play(1200));
    EXPECT_FALSE(s.IsPaused()) << "Play clears the flag";
    ASSERT_TRUE(s.TogglePause()) << "TogglePause right after Play pauses";
    EXPECT_TRUE(s.IsPaused());
    const int paused = s.GetPosition();
    // A range, as the engine may play on between Play and TogglePause.
    EXPECT_GE(paused, 1200);
    EXPECT_LE(paused, 2000);
    EXPECT_EQ(s.GetPosition(), paused) << "a paused song stands still";
    ASSERT_TRUE(s.TogglePause());
    EXPECT_FALSE(s.IsPaused());
}

TEST_P(Contract, PlayRejectsPositionsOutsideTheSong)
{
    MediaPlaybackService& s = *m_service;
    ASSERT_TRUE(s.Open(kSong));
    EXPECT_FALSE(s.Play(-2));
    // The song's length is the last position accepted: 2000 is taken, 2001 refused, and a refused
    // Play leaves the place at 0.
    EXPECT_FALSE(s.Play(2001));
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_TRUE(s.Play(2000));
    EXPECT_EQ(s.GetPosition(), 2000);
}

TEST_P(Contract, AtTheEndThePositionStaysAtTheLength)
{
    MediaPlaybackService& s = *m_service;
    ASSERT_TRUE(s.Open(kSong));
    ASSERT_TRUE(s.Play(0));
    playToEnd();
    EXPECT_EQ(s.GetPosition(), 2000);
    EXPECT_EQ(s.GetLength(), 2000);
    EXPECT_TRUE(s.TogglePause());
    EXPECT_EQ(s.GetPosition(), 2000);
    EXPECT_TRUE(s.TogglePause());
    // Play(-1) goes on from the current place, so at the end it succeeds without starting over.
    EXPECT_TRUE(s.Play(-1));
    EXPECT_EQ(s.GetPosition(), 2000);
    ASSERT_TRUE(s.Play(500));
    EXPECT_LT(s.GetPosition(), 2000) << "Play from a position leaves the end";
}

TEST_P(Contract, SetVolumeAppliesOnlyChannelsInRange)
{
    MediaPlaybackService& s = *m_service;
    ASSERT_TRUE(s.Open(kSong));
    struct Row {
        int left, right;
        bool result;
        int heardLeft, heardRight;
    };
    // The rows build on each other, each channel judged alone: after 40/60, the row 30/101 sets
    // left to 30 and keeps right at 60, then -1/20 keeps 30 and sets 20. The result is true only
    // if both were in range.
    const Row rows[] = {
        {40, 60, true, 40, 60},  {101, 101, false, 40, 60}, {30, 101, false, 30, 60},
        {-1, 20, false, 30, 20}, {0, 100, true, 0, 100},    {100, -5, false, 100, 100},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(s.SetVolume(row.left, row.right), row.result) << row.left << "," << row.right;
        int left = -1, right = -1;
        EXPECT_TRUE(s.GetVolume(left, right));
        EXPECT_EQ(left, row.heardLeft) << row.left << "," << row.right;
        EXPECT_EQ(right, row.heardRight) << row.left << "," << row.right;
    }
}

TEST_P(Contract, VolumeHoldsAcrossSongs)
{
    MediaPlaybackService& s = *m_service;
    ASSERT_TRUE(s.Open(kSong));
    ASSERT_TRUE(s.SetVolume(20, 45));
    ASSERT_TRUE(s.Open(kOther));
    int left = 0, right = 0;
    EXPECT_TRUE(s.GetVolume(left, right));
    EXPECT_EQ(left, 20);
    EXPECT_EQ(right, 45);
    EXPECT_FALSE(s.Open(kBroken));
    expectNothingOpen();
    EXPECT_FALSE(s.SetVolume(90, 90)) << "nothing open: nothing applied";
    // Brings back 20 and 45: the volume outlives a failed open, and the refused 90 was not kept
    // for later.
    ASSERT_TRUE(s.Open(kSong));
    EXPECT_TRUE(s.GetVolume(left, right));
    EXPECT_EQ(left, 20);
    EXPECT_EQ(right, 45);
}

// Runs every test once per subject, named like Service/Contract.VolumeHoldsAcrossSongs/Fake.
INSTANTIATE_TEST_SUITE_P(Service, Contract, ::testing::Values(engine(), fake()),
                         [](const auto& info) { return info.param.name; });

} // namespace
