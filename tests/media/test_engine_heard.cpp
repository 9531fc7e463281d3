// The engine on a scripted sound server whose clock the test moves: what
// the player reads from it (the place, the end of a song) against what the
// server sounded, for song ends at every phase of the player's tick, songs
// at every other rate after one another, and outages at every 100 ms.

#include "platform/media/MediaEngine.h"
#include "tests/fakes/ScriptedOutput.h"
#include "tests/media/MediaTestSupport.h"

#include <gtest/gtest.h>

using namespace media_test;

namespace {

constexpr int kAheadMs = 50;
constexpr int kBehindMs = 250;

class Scripted {
public:
    explicit Scripted(const ServerProfile& profile)
        : engine([this, profile](AudioFeed& feed, HeardAccount& account) {
            auto made = std::make_unique<ScriptedOutput>(feed, account, profile);
            out = made.get();
            return made;
        })
    {
    }

    // What the server has sounded of the current stream, in ms.
    int soundedMs() const { return out && out->rate() ? static_cast<int>(out->sounding() * 1000 / out->rate()) : 0; }

    ScriptedOutput* out = nullptr;
    MediaEngine engine;
};

const ServerProfile* const kServers[] = {&kPulseAudio, &kPipeWire};

// A 2.000 s song played from every 10 ms of its first second, the player's
// tick at another phase each time: the tick that finds the song at its end comes after its last
// sound, and no later than a tick and 100 ms after. The place read every
// 5 ms is never more than 50 ms ahead of what sounded nor more than 250 ms
// behind.
TEST(EngineHeard, EverySongEndIsFoundAtTheNextTick)
{
    for (const ServerProfile* server : kServers) {
        for (int startMs = 0; startMs < 1000; startMs += 10) {
            SCOPED_TRACE(testing::Message() << server->name << ", played from " << startMs << " ms");
            Scripted s(*server);
            ASSERT_TRUE(s.engine.Open(fixture("song1.mp3")));
            ASSERT_TRUE(s.engine.Play(startMs));
            const int tickPhaseMs = startMs * 37 % 1000 / 5 * 5;
            int lastSoundMs = -1;
            int endTickMs = -1;
            for (int ms = 5; ms < 5000 && endTickMs < 0; ms += 5) {
                s.out->advance(5000);
                const int position = s.engine.GetPosition();
                const int sounded = startMs + s.soundedMs();
                ASSERT_LE(position, sounded + kAheadMs) << "at " << ms;
                ASSERT_GE(position, std::min(sounded, 2000) - kBehindMs) << "at " << ms;
                if (lastSoundMs < 0 && s.out->ranOut() && s.out->sounding() >= s.out->written() - server->remnant)
                    lastSoundMs = ms;
                if (ms % 1000 == tickPhaseMs) {
                    if (s.engine.GetPosition() / 1000 == s.engine.GetLength() / 1000)
                        endTickMs = ms;
                    s.engine.SetVolume(100, 100);
                }
            }
            ASSERT_GE(lastSoundMs, 0);
            ASSERT_GE(endTickMs, lastSoundMs) << "the end was found before the song was heard to its end";
            ASSERT_LE(endTickMs - lastSoundMs, 1100);
            EXPECT_EQ(s.engine.GetPosition(), 2000);
        }
    }
}

// A seek from every 100 ms of a 2 s song to every 100 ms of it: the new
// place is heard within 100 ms, and the place read every 5 ms for 400 ms
// after is true to what sounded from the new place on.
TEST(EngineHeard, EverySeekIsHeardFromItsPlace)
{
    for (const ServerProfile* server : kServers) {
        for (int fromMs = 100; fromMs < 2000; fromMs += 100) {
            for (int toMs = 0; toMs < 2000; toMs += 100) {
                SCOPED_TRACE(testing::Message() << server->name << ", from " << fromMs << " to " << toMs << " ms");
                Scripted s(*server);
                ASSERT_TRUE(s.engine.Open(fixture("song1.mp3")));
                ASSERT_TRUE(s.engine.Play(-1));
                s.out->advance(int64_t(fromMs) * 1000);
                ASSERT_TRUE(s.engine.Play(toMs));
                int firstSoundMs = -1;
                for (int ms = 5; ms <= 400; ms += 5) {
                    s.out->advance(5000);
                    const int sounded = s.soundedMs();
                    if (firstSoundMs < 0 && sounded > 0)
                        firstSoundMs = ms;
                    const int position = s.engine.GetPosition();
                    ASSERT_LE(position, toMs + sounded + kAheadMs) << "at " << ms;
                    ASSERT_GE(position, std::min(toMs + sounded, 2000) - kBehindMs) << "at " << ms;
                }
                ASSERT_GE(firstSoundMs, 0) << "the new place was never heard";
                EXPECT_LE(firstSoundMs, 100);
            }
        }
    }
}

// Another song at the same rate, as 下一首 or the end of a song starts it,
// at several moments of the first: the same stream is flushed, the second
// is heard from its start within 100 ms and to its end, which is found.
TEST(EngineHeard, ASongAtTheSameRateIsHeardFromItsStartToItsEnd)
{
    for (const ServerProfile* server : kServers) {
        for (const int switchMs : {0, 100, 700, 1300, 1900, 2600}) {
            SCOPED_TRACE(testing::Message() << server->name << ", the next song after " << switchMs << " ms");
            Scripted s(*server);
            ASSERT_TRUE(s.engine.Open(fixture("song1.mp3")));
            ASSERT_TRUE(s.engine.Play(-1));
            s.out->advance(int64_t(switchMs) * 1000);
            ASSERT_TRUE(s.engine.Open(fixture("song2.mp3")));
            ASSERT_TRUE(s.engine.Play(-1));
            int firstSoundMs = -1;
            int ms = 0;
            for (; ms < 5000 && s.engine.GetPosition() < 2500; ms += 5) {
                s.out->advance(5000);
                const int sounded = s.soundedMs();
                if (firstSoundMs < 0 && sounded > 0)
                    firstSoundMs = ms;
                const int position = s.engine.GetPosition();
                ASSERT_LE(position, sounded + kAheadMs) << "at " << ms;
                ASSERT_GE(position, std::min(sounded, 2500) - kBehindMs) << "at " << ms;
            }
            ASSERT_GE(firstSoundMs, 0) << "the next song was never heard";
            EXPECT_LE(firstSoundMs, 100);
            EXPECT_EQ(s.engine.GetPosition(), 2500) << "the next song's end was never found";
            EXPECT_GE(s.soundedMs(), 2500 - 30);
        }
    }
}

// A song at another rate after one, as the end-of-song rule or a press
// starts it: it is first heard within 100 ms, from its first frame (the
// place read when 100 ms of it have sounded is about 100 ms).
TEST(EngineHeard, ASongAtAnotherRateIsHeardFromItsStart)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"song1.mp3", "rate-48000.mp3"}, {"song1.mp3", "rate-32000.mp3"},     {"song1.mp3", "rate-22050.mp3"},
        {"song1.mp3", "rate-8000.mp3"},  {"rate-48000.mp3", "song1.mp3"},     {"rate-22050.mp3", "rate-48000.mp3"},
        {"rate-8000.mp3", "song1.mp3"},  {"rate-32000.mp3", "rate-22050.mp3"}};
    for (const ServerProfile* server : kServers) {
        for (const auto& [first, second] : pairs) {
            for (const int switchMs : {300, 1200}) {
                SCOPED_TRACE(testing::Message()
                             << server->name << ": " << first << " then " << second << " after " << switchMs << " ms");
                Scripted s(*server);
                ASSERT_TRUE(s.engine.Open(fixture(first)));
                ASSERT_TRUE(s.engine.Play(-1));
                s.out->advance(int64_t(switchMs) * 1000);
                ASSERT_TRUE(s.engine.Open(fixture(second)));
                ASSERT_TRUE(s.engine.Play(-1));
                int firstSoundMs = -1;
                for (int ms = 1; ms < 1000 && s.soundedMs() < 100; ++ms) {
                    s.out->advance(1000);
                    if (firstSoundMs < 0 && s.out->sounding() > 0)
                        firstSoundMs = ms;
                }
                ASSERT_GE(firstSoundMs, 0) << "never heard";
                EXPECT_LE(firstSoundMs, 100);
                const int position = s.engine.GetPosition();
                EXPECT_LE(position, 100 + kAheadMs);
                EXPECT_GE(position, 100 - kBehindMs + kAheadMs) << "the start of the song was lost";
            }
        }
    }
}

// The server goes away at every 100 ms of a song and is back a second
// later: the place then holds at what was heard, and the song plays on
// from there to its end, which is found.
TEST(EngineHeard, AnOutageLosesNothingThatWasNotHeard)
{
    for (const ServerProfile* server : kServers) {
        for (int failMs = 100; failMs < 2000; failMs += 100) {
            SCOPED_TRACE(testing::Message() << server->name << ", the server goes at " << failMs << " ms");
            Scripted s(*server);
            ASSERT_TRUE(s.engine.Open(fixture("song1.mp3")));
            ASSERT_TRUE(s.engine.Play(-1));
            s.out->advance(int64_t(failMs) * 1000);
            const int sounded = s.soundedMs();
            s.out->takeServerAway();
            const int held = s.engine.GetPosition();
            EXPECT_LE(held, sounded + kAheadMs);
            EXPECT_GE(held, sounded - kBehindMs);
            s.out->advance(1000000);
            EXPECT_EQ(s.engine.GetPosition(), held) << "the place moved while nothing could be heard";
            s.out->bringServerBack();
            int heardAgain = 0;
            for (int ms = 0; ms < 4000 && s.engine.GetPosition() != 2000; ms += 5) {
                s.out->advance(5000);
                heardAgain = s.soundedMs();
            }
            EXPECT_EQ(s.engine.GetPosition(), 2000);
            EXPECT_NEAR(held + heardAgain, 2000, 30) << "what was heard before and after adds up to the song";
        }
    }
}

} // namespace
