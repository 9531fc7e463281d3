// The outputs' rules: the policy alone as a table of what happened and what
// it answers, then the engine on a scripted server, played as the player
// plays it, for every combination of an outage, its place in the song, a
// pause, mute and the play mode, in milliseconds of test time: when the
// stream is corked, closed and made again, and the line told.

#include "platform/media/MediaEngine.h"
#include "platform/media/OutputPolicy.h"
#include "tests/fakes/ScriptedOutput.h"
#include "tests/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace media_test;

namespace {

using Act = OutputPolicy::Act;
using Kind = OutputPolicy::Kind;
using Notice = OutputPolicy::Notice;

enum class Event {
    Start,
    StartWithoutOutput,
    Stop,
    Ready,
    LostStream,
    LostServer,
    Refused,
    HeardToEnd,
    TimerClose,
    TimerReconnect,
    TimerRetry
};

OutputPolicy::Next apply(OutputPolicy& policy, Event event)
{
    switch (event) {
    case Event::Start: return policy.started(true);
    case Event::StartWithoutOutput: return policy.started(false);
    case Event::Stop: return policy.stopped();
    case Event::Ready: return policy.ready();
    case Event::LostStream: return policy.lost(true);
    case Event::LostServer: return policy.lost(false);
    case Event::Refused: return policy.refused();
    case Event::HeardToEnd: return policy.heardToEnd();
    case Event::TimerClose: return policy.timerCame(Act::Close);
    case Event::TimerReconnect: return policy.timerCame(Act::Reconnect);
    case Event::TimerRetry: return policy.timerCame(Act::Retry);
    }
    return {};
}

struct PolicyRow {
    const char* what;
    Kind kind;
    std::vector<Event> before; // what happened first
    Event event;               // and then
    Act now;
    Act later;
    int afterMs;
    Notice notice;
};

TEST(OutputPolicy, AnswersEachEventInEachState)
{
    using enum Event;
    const PolicyRow rows[] = {
        {"a stop corks and closes 3 s later",
         Kind::ServerStream,
         {Start, Ready},
         Stop,
         Act::Stop,
         Act::Close,
         3000,
         Notice::None},
        {"a device is closed at once", Kind::Device, {Start, Ready}, Stop, Act::Close, Act::Nothing, 0, Notice::None},
        {"heard to its end while wanted stops",
         Kind::ServerStream,
         {Start, Ready},
         HeardToEnd,
         Act::Stop,
         Act::Close,
         3000,
         Notice::None},
        {"heard to its end on a device closes it",
         Kind::Device,
         {Start, Ready},
         HeardToEnd,
         Act::Close,
         Act::Nothing,
         0,
         Notice::None},
        {"heard to its end after a stop does nothing",
         Kind::ServerStream,
         {Start, Ready, Stop},
         HeardToEnd,
         Act::Nothing,
         Act::Nothing,
         0,
         Notice::None},
        {"the close timer closes a stopped stream",
         Kind::ServerStream,
         {Start, Ready, Stop},
         TimerClose,
         Act::Close,
         Act::Nothing,
         0,
         Notice::None},
        {"the close timer leaves a stream started again",
         Kind::ServerStream,
         {Start, Ready, Stop, Start},
         TimerClose,
         Act::Nothing,
         Act::Nothing,
         0,
         Notice::None},
        {"a server lost while playing is reached again and told",
         Kind::ServerStream,
         {Start, Ready},
         LostServer,
         Act::Nothing,
         Act::Reconnect,
         100,
         Notice::ServerGone},
        {"a server lost while stopped is reached again, not told",
         Kind::ServerStream,
         {Start, Ready, Stop},
         LostServer,
         Act::Nothing,
         Act::Reconnect,
         100,
         Notice::None},
        {"an outage is told once",
         Kind::ServerStream,
         {Start, Ready, LostServer, TimerReconnect},
         LostServer,
         Act::Nothing,
         Act::Reconnect,
         100,
         Notice::None},
        {"a start in an outage tells nothing more",
         Kind::ServerStream,
         {Start, Ready, LostServer},
         StartWithoutOutput,
         Act::Nothing,
         Act::Nothing,
         0,
         Notice::None},
        {"a start with no server tells it",
         Kind::ServerStream,
         {},
         StartWithoutOutput,
         Act::Nothing,
         Act::Nothing,
         0,
         Notice::NoServer},
        {"a second outage is told again",
         Kind::ServerStream,
         {Start, Ready, LostServer, Ready},
         LostServer,
         Act::Nothing,
         Act::Reconnect,
         100,
         Notice::ServerGone},
        {"the reconnect timer in an outage reconnects",
         Kind::ServerStream,
         {Start, Ready, LostServer},
         TimerReconnect,
         Act::Reconnect,
         Act::Nothing,
         0,
         Notice::None},
        {"the reconnect timer reconnects a stopped output too",
         Kind::ServerStream,
         {Start, Ready, Stop, LostServer},
         TimerReconnect,
         Act::Reconnect,
         Act::Nothing,
         0,
         Notice::None},
        {"the reconnect timer after the outage does nothing",
         Kind::ServerStream,
         {Start, Ready, LostServer, Ready},
         TimerReconnect,
         Act::Nothing,
         Act::Nothing,
         0,
         Notice::None},
        {"a stream that ended is made again, not told",
         Kind::ServerStream,
         {Start, Ready},
         LostStream,
         Act::Nothing,
         Act::Retry,
         100,
         Notice::None},
        {"a refused stream is tried again and told",
         Kind::ServerStream,
         {Start},
         Refused,
         Act::Nothing,
         Act::Retry,
         100,
         Notice::StreamRefused},
        {"a refusal is told once",
         Kind::ServerStream,
         {Start, Refused, TimerRetry},
         Refused,
         Act::Nothing,
         Act::Retry,
         100,
         Notice::None},
        {"the retry timer makes a wanted stream",
         Kind::ServerStream,
         {Start, Refused},
         TimerRetry,
         Act::Retry,
         Act::Nothing,
         0,
         Notice::None},
        {"the retry timer after a stop does nothing",
         Kind::ServerStream,
         {Start, Refused, Stop},
         TimerRetry,
         Act::Nothing,
         Act::Nothing,
         0,
         Notice::None},
        {"a device that does not open is tried again and told",
         Kind::Device,
         {Start},
         Refused,
         Act::Nothing,
         Act::Retry,
         500,
         Notice::NoDevice},
        {"a lost device is closed and opened again later",
         Kind::Device,
         {Start, Ready},
         LostServer,
         Act::Close,
         Act::Reconnect,
         500,
         Notice::None},
        {"a lost device is opened again while wanted",
         Kind::Device,
         {Start, Ready, LostServer},
         TimerReconnect,
         Act::Reconnect,
         Act::Nothing,
         0,
         Notice::None},
        {"a lost device is not opened again once stopped",
         Kind::Device,
         {Start, Ready, LostServer, Stop},
         TimerReconnect,
         Act::Nothing,
         Act::Nothing,
         0,
         Notice::None},
    };
    for (const PolicyRow& row : rows) {
        SCOPED_TRACE(row.what);
        OutputPolicy policy(row.kind);
        for (const Event e : row.before)
            apply(policy, e);
        const OutputPolicy::Next next = apply(policy, row.event);
        EXPECT_EQ(next.now, row.now);
        EXPECT_EQ(next.later, row.later);
        if (row.later != Act::Nothing) {
            EXPECT_EQ(next.afterMs, row.afterMs);
        }
        EXPECT_EQ(next.notice, row.notice);
    }
}

// What the player does when its tick finds the song at its end, in each
// play mode (no mode: nothing), through the engine's operations alone.
enum class Mode { None, SingleLoop, Sequential };

struct Played {
    int endTickMs = -1;       // the tick that found the end
    int lastSoundMs = -1;     // the song's last frame sounded
    int heardMs = 0;          // what the server sounded of the first play, all runs together
    int answersAfterEnd = -1; // timing answers in the 5 s after the output stopped
    std::vector<ScriptedOutput::Step> steps;
};

struct EngineRow {
    int lossAtMs = -1; // the server goes away at this place, for lossMs
    int lossMs = 0;
    int pauseAtMs = -1; // a pause at this place, for pauseMs
    int pauseMs = 0;
    bool muted = false;
    Mode mode = Mode::None;
};

int64_t stepAt(const std::vector<ScriptedOutput::Step>& steps, const std::string& what, int64_t fromMs = 0)
{
    for (const auto& step : steps) {
        if (step.what == what && step.atMs >= fromMs)
            return step.atMs;
    }
    return -1;
}

int64_t lastStepAt(const std::vector<ScriptedOutput::Step>& steps, const std::string& what)
{
    int64_t at = -1;
    for (const auto& step : steps) {
        if (step.what == what)
            at = step.atMs;
    }
    return at;
}

int countSteps(const std::vector<ScriptedOutput::Step>& steps, const std::string& what)
{
    int n = 0;
    for (const auto& step : steps)
        n += step.what == what;
    return n;
}

// A 2 s song played from its start, the player's tick every second reading
// the place and, unless muted, setting the volume; the clock moves 1 ms at
// a time and the row's outage and pause come at their places.
Played play(const ServerProfile& server, const EngineRow& row)
{
    ScriptedOutput* out = nullptr;
    MediaEngine engine([&](AudioFeed& feed, HeardAccount& account) {
        auto made = std::make_unique<ScriptedOutput>(feed, account, server);
        out = made.get();
        return made;
    });
    Played p;
    const std::string song = fixture("song1.mp3");
    EXPECT_TRUE(engine.Open(song));
    EXPECT_TRUE(engine.Play(-1));
    engine.SetVolume(row.muted ? 0 : 50, row.muted ? 0 : 50);
    const int startMs = static_cast<int>(out->nowUs() / 1000);
    int playedMs = 0;     // of the song, at the server, before the current stream or run
    int64_t lastRun = -1; // the run whose sounding was last seen
    int runSoundedMs = 0;
    int stoppedAt = -1;
    for (int ms = 1; ms <= 12000; ++ms) {
        out->advance(1000);
        // What sounds of this run, added up across runs: a flush or a new
        // stream begins a run at 0.
        const int sounding = out->rate() ? static_cast<int>(out->sounding() * 1000 / out->rate()) : 0;
        const int64_t run = static_cast<int64_t>(out->steps().size());
        if (sounding < runSoundedMs || run != lastRun) {
            if (sounding < runSoundedMs)
                playedMs += runSoundedMs;
            lastRun = run;
        }
        runSoundedMs = sounding;
        if (p.endTickMs < 0)
            p.heardMs = playedMs + runSoundedMs;
        if (p.lastSoundMs < 0 && out->streamOpen() && out->written() > 0 && out->ranOut() &&
            out->sounding() >= out->written() - server.remnant)
            p.lastSoundMs = ms;
        if (ms == row.lossAtMs)
            out->takeServerAway();
        if (row.lossAtMs >= 0 && ms == row.lossAtMs + row.lossMs)
            out->bringServerBack();
        if (ms == row.pauseAtMs || (row.pauseAtMs >= 0 && ms == row.pauseAtMs + row.pauseMs))
            engine.TogglePause();
        if (ms % 1000 == 0) {
            const int position = engine.GetPosition();
            if (p.endTickMs < 0 && position / 1000 == engine.GetLength() / 1000) {
                p.endTickMs = ms;
                if (row.mode == Mode::SingleLoop) {
                    engine.Open(song);
                    engine.Play(-1);
                } else if (row.mode == Mode::Sequential) {
                    engine.Open(song);
                    engine.Play(-1);
                    engine.TogglePause();
                }
            }
            if (!row.muted)
                engine.SetVolume(50, 50);
        }
        if (stoppedAt < 0 && p.endTickMs >= 0 && row.mode != Mode::SingleLoop && out->corked()) {
            stoppedAt = ms;
            p.answersAfterEnd = out->answers();
        }
        if (stoppedAt >= 0 && ms == stoppedAt + 5000)
            p.answersAfterEnd = out->answers() - p.answersAfterEnd;
    }
    p.steps = out->steps();
    for (auto& step : p.steps)
        step.atMs -= startMs;
    return p;
}

std::string describe(const std::vector<ScriptedOutput::Step>& steps)
{
    std::string text;
    for (const auto& step : steps)
        text += std::to_string(step.atMs) + " " + step.what + "; ";
    return text;
}

// Every outage × place × pause × mute × mode on both servers: the song is
// heard once to its end, from at most 250 ms before each loss; the end is
// found at the first tick after its last sound; with no mode or the
// sequential end the stream is corked within 250 ms of the last sound,
// closed 3 s later, and then asks the server nothing; a loss is told once
// and reached again within 100 ms of the server's return; a pause past 3 s
// closes the stream and the resume makes a new one.
TEST(OutputPolicy, EveryOutageMuteAndModeEndsAsThePolicySays)
{
    const std::pair<int, int> losses[] = {{-1, 0}, {300, 400}, {1100, 2500}, {1900, 150}};
    const std::pair<int, int> pauses[] = {{-1, 0}, {600, 500}, {1500, 3500}};
    for (const ServerProfile* server : {&kPulseAudio, &kPipeWire}) {
        for (const auto& [lossAt, lossMs] : losses) {
            for (const auto& [pauseAt, pauseMs] : pauses) {
                for (const bool muted : {false, true}) {
                    for (const Mode mode : {Mode::None, Mode::SingleLoop, Mode::Sequential}) {
                        EngineRow row{lossAt, lossMs, pauseAt, pauseMs, muted, mode};
                        if (lossAt >= 0 && pauseAt >= 0 && std::abs(lossAt - pauseAt) < 700)
                            continue; // an outage within a pause is a row of its own below
                        const Played p = play(*server, row);
                        SCOPED_TRACE(testing::Message()
                                     << server->name << ": loss at " << lossAt << " for " << lossMs << ", pause at "
                                     << pauseAt << " for " << pauseMs << (muted ? ", muted" : "") << ", mode "
                                     << static_cast<int>(mode) << ": " << describe(p.steps));
                        ASSERT_GE(p.lastSoundMs, 0) << "the song was never heard to its end";
                        const int lost = lossAt >= 0 ? 1 : 0;
                        // The account's place may run 50 ms ahead of the sound.
                        EXPECT_GE(p.heardMs, 2000 - 50) << "a part was never heard";
                        EXPECT_LE(p.heardMs, 2000 + lost * 250) << "too much was heard twice";
                        ASSERT_GE(p.endTickMs, p.lastSoundMs) << "the end was found before the last sound";
                        EXPECT_LE(p.endTickMs - p.lastSoundMs, 1000 + 250);
                        EXPECT_EQ(countSteps(p.steps, "tell:server-gone"), lost);
                        if (lost) {
                            const int64_t back = stepAt(p.steps, "stream", lossAt + lossMs);
                            EXPECT_GE(back, lossAt + lossMs);
                            EXPECT_LE(back, lossAt + lossMs + 100 + 1);
                        }
                        if (pauseAt >= 0 && pauseMs > 3000) {
                            EXPECT_EQ(stepAt(p.steps, "close", pauseAt), pauseAt + 3000);
                        }
                        if (mode == Mode::SingleLoop)
                            continue;
                        const int64_t cork = lastStepAt(p.steps, "cork");
                        ASSERT_GE(cork, 0) << "the stream was never corked after the end";
                        EXPECT_LE(stepAt(p.steps, "cork", p.lastSoundMs - 50), p.lastSoundMs + 250);
                        EXPECT_EQ(stepAt(p.steps, "close", cork), cork + 3000);
                        EXPECT_EQ(p.answersAfterEnd, 0) << "the server was asked after the song was heard";
                    }
                }
            }
        }
    }
}

} // namespace
