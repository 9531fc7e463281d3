// The account of what was heard, fed with what the sound servers really
// said (traces recorded from PulseAudio and PipeWire by traces/record) and
// with a model of them built from those traces, checked against what was
// heard on the sink's monitor: the place is never more than 50 ms ahead of
// what could have been heard, never more than 250 ms behind, and a song
// counts as heard to its end within that of its last sound.

#include "platform/media/HeardAccount.h"
#include "platform/media/output/PulseTiming.h"
#include "tests/fakes/ScriptedServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int64_t kAheadUs = 50000;
constexpr int64_t kBehindUs = 250000;
// The monitor's windows are 25 ms long: a sound is placed within one.
constexpr int64_t kWindowUs = 25000;

struct Event {
    int64_t at = 0;
    std::string kind;
    std::vector<std::string> args;
};

struct Stretch {
    int song = 0;
    int64_t from = 0;
    int64_t to = 0;
};

struct Trace {
    std::string name;
    std::vector<Event> events;
    std::vector<Stretch> heard;
};

Trace readTrace(const std::filesystem::path& path)
{
    Trace trace;
    trace.name = path.stem().string();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Event event;
        fields >> event.at >> event.kind;
        for (std::string arg; fields >> arg;)
            event.args.push_back(arg);
        if (event.kind == "heard")
            trace.heard.push_back({std::stoi(event.args[0]), std::stoll(event.args[1]), std::stoll(event.args[2])});
        else
            trace.events.push_back(event);
    }
    return trace;
}

std::vector<Trace> recordedTraces()
{
    std::vector<Trace> traces;
    for (const auto& entry : std::filesystem::directory_iterator(QY_SOURCE_DIR "/tests/media/traces")) {
        if (entry.path().extension() == ".trace")
            traces.push_back(readTrace(entry.path()));
    }
    std::sort(traces.begin(), traces.end(), [](const Trace& a, const Trace& b) { return a.name < b.name; });
    return traces;
}

// How long song had sounded by at, by the monitor.
int64_t soundedUs(const Trace& trace, int song, int64_t at)
{
    int64_t sounded = 0;
    for (const Stretch& s : trace.heard) {
        if (s.song == song)
            sounded += std::clamp<int64_t>(at - s.from, 0, s.to - s.from);
    }
    return sounded;
}

// The end of song's last sound before the next song began: a window of
// its tone heard later is the next song's start, or a remnant the server
// played once more came.
int64_t lastSoundUs(const Trace& trace, int song, int64_t before)
{
    int64_t last = -1;
    for (const Stretch& s : trace.heard) {
        if (s.song == song && s.from < before)
            last = std::max(last, s.to);
    }
    return last;
}

// One recorded event to the account, as the driver passes it on; rate is
// the current run's. A loss returns what it left unheard, anything else 0.
int64_t apply(HeardAccount& account, const Event& e, long& rate)
{
    if (e.kind == "run") {
        rate = std::stol(e.args[0]);
        account.beginRun(rate, true, e.at);
    } else if (e.kind == "wrote") {
        account.wrote(std::stoll(e.args[0]), e.at);
    } else if (e.kind == "cork") {
        account.corked(e.at);
    } else if (e.kind == "uncork") {
        account.uncorked(e.at);
    } else if (e.kind == "lost") {
        return account.lost(e.at);
    } else if (e.kind == "timing") {
        StreamTiming t;
        t.queued = std::stoll(e.args[0]);
        t.sinkUs = std::stoll(e.args[1]);
        t.transportUs = std::stoll(e.args[2]);
        t.takenAtUs = std::stoll(e.args[3]);
        t.playing = e.args[4] == "1";
        account.timing(fromPulseAnswer(t, account.written(), rate), e.at);
    }
    return 0;
}

// Replays the trace and checks the place every 5 ms against the monitor.
// A trace recorded with nobody on the monitor has no sound to compare with:
// there the place must only never run ahead of real time.
//
// Where the stream or its server went away, the frame the account names
// as heard is checked against the frame the monitor heard when the server
// stopped: at most 250 ms before it and never past it. Where nobody
// recorded the monitor in the moments before (the recorder was stopped
// first), the frame heard is the one heard last moved on in real time to
// the stop. The song then plays on from the frame the tracer took, on a new
// stream, and is checked against the monitor from there, once a recorder
// heard the new stream from its start.
void checkTrace(const Trace& trace)
{
    SCOPED_TRACE(trace.name);
    HeardAccount account;
    int song = -1;
    int64_t songFrames = 0;
    long rate = 0;
    long runRate = 0;
    int64_t songStart = 0;
    int64_t allHeardAt = -1;
    int64_t worstAhead = INT64_MIN;
    int64_t worstBehind = INT64_MIN;
    // The song's frame the run began at, and the monitor's count at that
    // moment: the place the monitor heard is runFromUs + sounded - soundedBase.
    int64_t runFrom = 0;
    int64_t soundedBase = 0;
    int64_t quietAt = -1;  // the monitor's recorder was stopped
    int64_t stopAt = -1;   // the server was told to stop
    bool monitored = true; // the monitor hears the current run
    bool lostRun = false;  // between a loss and the next run
    int64_t lostAt = -1;
    Event next;
    auto toUs = [&](int64_t frames) { return frames * 1000000 / rate; };
    auto endSong = [&](int64_t nextAt) {
        // A song left before it could have sounded to its end (下一首 in
        // the middle) has no end to count.
        if (song < 0 || trace.heard.empty() || nextAt - songStart < songFrames * 1000000 / rate)
            return;
        const int64_t last = lastSoundUs(trace, song, nextAt);
        ASSERT_GE(last, 0) << "song " << song << " was never heard";
        if (!monitored)
            return;
        EXPECT_GE(allHeardAt, last - kAheadUs - kWindowUs) << "song " << song << " counted as heard too soon";
        EXPECT_LE(allHeardAt, last + kBehindUs) << "song " << song << " counted as heard too late";
    };
    int64_t t = trace.events.front().at;
    for (const Event& e : trace.events) {
        for (; song >= 0 && t < e.at; t += 5000) {
            const int64_t heardUs = toUs(runFrom + account.heard(t));
            if (allHeardAt < 0 && runFrom + account.written() == songFrames && account.allHeard(t))
                allHeardAt = t;
            if (trace.heard.empty()) {
                EXPECT_LE(heardUs, t - songStart + kAheadUs) << "ahead of real time at " << t;
                continue;
            }
            if (!monitored || lostRun || quietAt >= 0)
                continue;
            const int64_t sounded = toUs(runFrom) + soundedUs(trace, song, t) - soundedBase;
            worstAhead = std::max(worstAhead, heardUs - sounded);
            worstBehind = std::max(worstBehind, sounded - heardUs);
            ASSERT_LE(heardUs, sounded + kAheadUs + kWindowUs) << "song " << song << " at " << t;
            ASSERT_GE(heardUs, sounded - kBehindUs - kWindowUs) << "song " << song << " at " << t;
        }
        t = e.at;
        if (e.kind == "song" || e.kind == "done") {
            endSong(e.at);
            if (e.kind == "done")
                break;
            // The song's place is checked from its run on.
            song = -1;
            next = e;
        }
        if (e.kind == "command" && e.args.size() == 1 && e.args[0].find("QUIET") != std::string::npos)
            quietAt = e.at;
        if (e.kind == "command" && e.args.size() == 2 && e.args[0].find("RESTART") != std::string::npos)
            stopAt = e.at;
        // PipeWire's null sink goes on taking a stream once it was suspended
        // and says it plays, but nothing more of it reaches the monitor:
        // there the place cannot be checked.
        if (e.kind == "command" && e.args.size() >= 2 && e.args[1] == "suspend-sink" && song >= 0 && monitored &&
            lastSoundUs(trace, song, INT64_MAX) <= e.at + kWindowUs) {
            std::printf("%s: nothing of song %d was heard after its sink was suspended\n", trace.name.c_str(), song);
            monitored = false;
        }
        const int64_t writtenBefore = account.written();
        const int64_t unheard = apply(account, e, runRate);
        if (e.kind == "lost" && song >= 0 && !trace.heard.empty()) {
            lostAt = e.at;
            lostRun = true;
            const int64_t placeUs = toUs(runFrom + writtenBefore - unheard);
            const int64_t stop = stopAt >= 0 ? stopAt : e.at;
            // With nobody recording, from the end of the last sound heard.
            const int64_t lastHeard = quietAt >= 0 ? std::min(quietAt, lastSoundUs(trace, song, quietAt)) : stop;
            const int64_t truthUs =
                toUs(runFrom) + soundedUs(trace, song, lastHeard) - soundedBase + (stop - lastHeard);
            std::printf("%s: lost at %.3f s of song %d, heard %.3f s by the monitor%s; the account names %.3f s\n",
                        trace.name.c_str(), (e.at - songStart) / 1e6, song, truthUs / 1e6,
                        quietAt >= 0 ? " (moved on from the last heard)" : "", placeUs / 1e6);
            EXPECT_LE(placeUs, truthUs + kWindowUs) << "the song would play on past the frame heard";
            EXPECT_GE(placeUs, truthUs - kBehindUs - kWindowUs) << "the song would play on too far before it";
        }
        if (e.kind == "resume" && lostRun) {
            // What the tracer took then is what the monitor hears next.
            const int64_t resume = std::stoll(e.args[0]);
            soundedBase = soundedUs(trace, song, lostAt);
            runFrom = resume;
        }
        if (e.kind == "run" && lostRun) {
            lostRun = false;
            quietAt = -1;
            stopAt = -1;
            // A recorder that came after the new stream began missed its start.
            monitored = false;
            for (const Stretch& st : trace.heard) {
                if (st.song == song && st.from >= lostAt) {
                    monitored = st.from <= e.at + 100000;
                    break;
                }
            }
        }
        if (e.kind == "run" && !next.kind.empty()) {
            song = std::stoi(next.args[0]);
            rate = std::stol(next.args[2]);
            songFrames = std::llround(std::stod(next.args[1]) * rate);
            songStart = e.at;
            allHeardAt = -1;
            runFrom = 0;
            soundedBase = 0;
            monitored = true;
            next = Event();
        }
    }
    if (!trace.heard.empty())
        std::printf("%s: at worst %.1f ms ahead of the monitor, %.1f ms behind\n", trace.name.c_str(),
                    worstAhead / 1000.0, worstBehind / 1000.0);
}

TEST(HeardAccount, RecordedTracesAgreeWithWhatWasHeard)
{
    const std::vector<Trace> traces = recordedTraces();
    ASSERT_FALSE(traces.empty());
    for (const Trace& trace : traces)
        checkTrace(trace);
}

// One song played on a scripted server as the PulseAudio output plays it:
// two seconds written at the start, more whenever the server holds no more
// than a second and a half, the timing asked for every 200 ms and answered
// at once. The clock moves a millisecond at a time.
struct Playing {
    const ServerProfile* server;
    long rate = 44100;
    int64_t lengthMs = 2000;
    int64_t lengthFrames = -1; // in place of lengthMs where set
    int64_t answerPhaseUs = 0; // the first answer, after the first write
    int64_t failAtMs = -1;     // the server stops sounding and answering
    int64_t lostAfterMs = 0;   // and the connection closes this much later
    int64_t corkAtMs = -1;     // a pause, of corkForMs
    int64_t corkForMs = 0;
    int64_t unrecordedAtMs = -1; // the monitor's last recorder leaves
};

struct Outcome {
    int64_t worstAheadUs = INT64_MIN;
    int64_t worstBehindUs = INT64_MIN;
    int64_t endHeardUs = -1;    // the last frame sounded
    int64_t endCountedUs = -1;  // the account said all was heard
    int64_t unheardAtLoss = -1; // what the account gave back at the loss
    int64_t unsoundedAtLoss = -1;
};

Outcome play(const Playing& run)
{
    ScriptedServer server(*run.server, run.rate);
    HeardAccount account;
    Outcome out;
    const int64_t length = run.lengthFrames >= 0 ? run.lengthFrames : run.lengthMs * run.rate / 1000;
    const int64_t buffer = 2 * run.rate;
    const int64_t request = run.rate / 2;
    int64_t given = 0;
    int64_t nextAnswer = run.answerPhaseUs;
    const int64_t failAt = run.failAtMs < 0 ? -1 : run.failAtMs * 1000;
    const int64_t lostAt = failAt < 0 ? -1 : failAt + run.lostAfterMs * 1000;
    const int64_t corkAt = run.corkAtMs < 0 ? -1 : run.corkAtMs * 1000;
    const int64_t uncorkAt = corkAt + run.corkForMs * 1000;
    if (failAt >= 0)
        server.failAt(failAt);
    if (run.unrecordedAtMs >= 0)
        server.unrecordedFrom(run.unrecordedAtMs * 1000);
    account.beginRun(run.rate, true, 0);
    const int64_t endUs = (run.lengthMs + run.corkForMs) * 1000 + 3000000;
    for (int64_t us = 0; us < endUs; us += 1000) {
        if (us == corkAt) {
            server.cork(us);
            account.corked(us);
        }
        if (us == uncorkAt && corkAt >= 0) {
            server.uncork(us);
            account.uncorked(us);
        }
        const bool corked = corkAt >= 0 && us >= corkAt && us < uncorkAt;
        if (us == lostAt) {
            out.unheardAtLoss = account.lost(us);
            out.unsoundedAtLoss = given - server.sounding(us);
            return out;
        }
        const int64_t queued = given - server.taken(us);
        if (given < length && server.answers(us) && (given == 0 || queued <= buffer - request)) {
            const int64_t frames = std::min(length - given, buffer - queued);
            server.wrote(frames, us);
            account.wrote(frames, us);
            given += frames;
        }
        if (us >= nextAnswer && !corked) {
            if (server.answers(us))
                account.timing(fromPulseAnswer(server.timing(us), account.written(), run.rate), us);
            nextAnswer += 200000;
        }
        const int64_t heardUs = account.heard(us) * 1000000 / run.rate;
        const int64_t soundedUs = server.sounding(us) * 1000000 / run.rate;
        out.worstAheadUs = std::max(out.worstAheadUs, heardUs - soundedUs);
        out.worstBehindUs = std::max(out.worstBehindUs, soundedUs - heardUs);
        if (out.endHeardUs < 0 && given == length && server.sounding(us) >= length - run.server->remnant - 1)
            out.endHeardUs = us;
        if (out.endCountedUs < 0 && given == length && account.allHeard(us))
            out.endCountedUs = us;
    }
    return out;
}

const ServerProfile* const kServers[] = {&kPulseAudio, &kPipeWire, &kPulseAudioUnheard};

// Songs whose lengths end at every 10 ms of a second, with the answers at
// two phases: the place is true all along, and the end is counted within
// 250 ms of the last frame's sound, never before it.
TEST(HeardAccount, EveryLengthIsCountedHeardAtItsEnd)
{
    for (const ServerProfile* server : kServers) {
        for (int64_t lengthMs = 1000; lengthMs < 3000; lengthMs += 10) {
            for (const int64_t phase : {0, 137000}) {
                Playing run{server};
                run.lengthMs = lengthMs;
                run.answerPhaseUs = phase;
                const Outcome out = play(run);
                SCOPED_TRACE(testing::Message() << server->name << ", " << lengthMs << " ms, answers from " << phase);
                ASSERT_LE(out.worstAheadUs, kAheadUs);
                ASSERT_LE(out.worstBehindUs, kBehindUs);
                ASSERT_GE(out.endCountedUs, out.endHeardUs - 5000) << "counted as heard before its end";
                ASSERT_LE(out.endCountedUs, out.endHeardUs + kBehindUs);
            }
        }
    }
}

// A song of a few frames on the null sink that nobody records, which takes
// a second at a time and says it holds what is left of that second: all
// of it fits in the sink's first take, after the first answer, and it still
// counts as heard, within its length and the latency the sink claims (the
// rest of its block), never before its sound. A sound card that takes a
// short song in one go sounds it only after its latency, so the latency a
// sink claims is waited for. Every length from one frame to 0.2 s, with the
// answers at two phases.
TEST(HeardAccount, ASongOfAFewFramesEndsOnASinkThatTakesASecondAtATime)
{
    std::vector<int64_t> lengths{1};
    for (int64_t ms = 1; ms <= 200; ++ms)
        lengths.push_back(ms * 44100 / 1000);
    for (const int64_t frames : lengths) {
        for (const int64_t phase : {0, 137000}) {
            Playing run{&kPulseAudioUnheard};
            run.lengthFrames = frames;
            run.answerPhaseUs = phase;
            const Outcome out = play(run);
            SCOPED_TRACE(testing::Message() << frames << " frames, answers from " << phase);
            ASSERT_GE(out.endHeardUs, 0);
            ASSERT_GE(out.endCountedUs, 0) << "never counted as heard";
            ASSERT_LE(out.worstAheadUs, kAheadUs);
            ASSERT_GE(out.endCountedUs, out.endHeardUs - 5000) << "counted as heard before its end";
            ASSERT_LE(out.endCountedUs, out.endHeardUs + kPulseAudioUnheard.blockUs + kBehindUs)
                << "counted as heard too late";
        }
    }
}

// Every rate libmpg123 decodes: the place follows the rate of the run.
TEST(HeardAccount, EveryRateKeepsThePlaceTrue)
{
    for (const ServerProfile* server : kServers) {
        for (const long rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000}) {
            Playing run{server};
            run.rate = rate;
            run.lengthMs = 2370;
            const Outcome out = play(run);
            SCOPED_TRACE(testing::Message() << server->name << " at " << rate);
            EXPECT_LE(out.worstAheadUs, kAheadUs);
            EXPECT_LE(out.worstBehindUs, kBehindUs);
            EXPECT_GE(out.endCountedUs, out.endHeardUs - 5000);
            EXPECT_LE(out.endCountedUs, out.endHeardUs + kBehindUs);
        }
    }
}

// Outages begun at every 100 ms of a 4.5 s song, the connection closing at
// once, a little later or seconds later, on a sink that is recorded to the
// end, and on one whose monitor's recorder left a moment before, so that
// it took a second ahead at once: what the account gives back is what the
// server had not sounded when it stopped, up to what it sounded since its
// last answer, never more than was written.
TEST(HeardAccount, AnOutageGivesBackWhatWasNotSounded)
{
    for (const ServerProfile* server : kServers) {
        for (int64_t failMs = 100; failMs < 4500; failMs += 100) {
            for (const int64_t lostAfterMs : {0, 150, 2000}) {
                for (const int64_t quietMs : {-1, 0, 200, 600}) {
                    if (quietMs >= 0 && (server->blockUs != 0 || quietMs >= failMs))
                        continue;
                    Playing run{server};
                    run.lengthMs = 4500;
                    run.failAtMs = failMs;
                    run.lostAfterMs = lostAfterMs;
                    run.unrecordedAtMs = quietMs < 0 ? -1 : failMs - quietMs;
                    const Outcome out = play(run);
                    SCOPED_TRACE(testing::Message()
                                 << server->name << ", fails at " << failMs << " ms, lost " << lostAfterMs
                                 << " ms later, unrecorded " << quietMs << " ms before");
                    const int64_t rate = run.rate;
                    ASSERT_GE(out.unheardAtLoss, out.unsoundedAtLoss - kAheadUs * rate / 1000000)
                        << "the place ran ahead of what was heard";
                    ASSERT_LE(out.unheardAtLoss, out.unsoundedAtLoss + kBehindUs * rate / 1000000)
                        << "more than the last answer's interval would be heard again";
                }
            }
        }
    }
}

// A pause at every 100 ms of a 2 s song: the place holds while corked and
// goes on from there, and the end is still counted at the end.
TEST(HeardAccount, APauseHoldsThePlace)
{
    for (const ServerProfile* server : {&kPulseAudio, &kPipeWire}) {
        for (int64_t corkMs = 100; corkMs < 2000; corkMs += 100) {
            Playing run{server};
            run.corkAtMs = corkMs;
            run.corkForMs = 700;
            const Outcome out = play(run);
            SCOPED_TRACE(testing::Message() << server->name << ", paused at " << corkMs << " ms");
            ASSERT_LE(out.worstAheadUs, kAheadUs);
            ASSERT_LE(out.worstBehindUs, kBehindUs);
            ASSERT_GE(out.endCountedUs, out.endHeardUs - 5000);
            ASSERT_LE(out.endCountedUs, out.endHeardUs + kBehindUs);
        }
    }
}

} // namespace
