// The engine on the test desktop's sound server, where the player
// plays for real: what the server reports must give positions that move
// with what is heard, and ends that come when the song has been heard.

#include "platform/media/MediaPlaybackService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string song(const char* name)
{
    const char* data = std::getenv("QY_TEST_DATA");
    return std::string(data ? data : ".") + "/" + name;
}

int msSince(Clock::time_point start)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A two-second song fits the server's buffer whole, so it is written at
// once; the server's notice that it ran dry can arrive after that write.
// The song must still be heard through to its end, each time.
TEST(PulseEngine, AShortSongEndsWhenItHasBeenHeard)
{
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        auto engine = createMediaPlaybackService();
        ASSERT_TRUE(engine->Open(song("song1.mp3")));
        ASSERT_TRUE(engine->Play(-1));
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const int early = engine->GetPosition();
        EXPECT_GT(early, 100);
        EXPECT_LT(early, engine->GetLength()) << "ended " << msSince(start) << " ms after the start";
        while (engine->GetPosition() < engine->GetLength() && msSince(start) < 6000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int took = msSince(start);
        EXPECT_GE(took, 1800) << "a 2 s song ended early";
        EXPECT_LE(took, 5500) << "a 2 s song did not end";
    }
}

// Positions follow the clock while the song plays, hold while it is paused,
// and a seek is where the position then stands.
TEST(PulseEngine, PositionsFollowPlaybackPauseAndSeek)
{
    auto engine = createMediaPlaybackService();
    ASSERT_TRUE(engine->Open(song("cbr.mp3")));
    ASSERT_TRUE(engine->Play(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int first = engine->GetPosition();
    const auto at = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_NEAR(engine->GetPosition() - first, msSince(at), 60);

    ASSERT_TRUE(engine->TogglePause());
    const int paused = engine->GetPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(engine->GetPosition(), paused);
    ASSERT_TRUE(engine->TogglePause());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NEAR(engine->GetPosition(), paused + 300, 80) << "resumed from the frame heard at the pause";

    ASSERT_TRUE(engine->Play(3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_NEAR(engine->GetPosition(), 3200, 80);
}

} // namespace
