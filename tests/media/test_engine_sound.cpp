// What the engine makes heard, read back from SDL's disk driver and compared
// with libmpg123's own decode of the same file.

#include "platform/media/MediaPlaybackService.h"
#include "platform/media/VolumeCurve.h"
#include "tests/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace media_test;

namespace {

class EngineSound : public EngineTest {
protected:
    // Plays the open song to its end and gives back everything heard.
    Pcm playToEnd(long rate, const std::string& output)
    {
        EXPECT_TRUE(waitUntil([&] { return m_engine->GetPosition() == m_engine->GetLength(); }));
        m_engine.reset(); // closes the device, so the file is complete
        return readDiskOutput(output, rate);
    }
};

// Full volume is the decoder's output unchanged, with silence on either side.
TEST_F(EngineSound, FullVolumeIsTheDecodersOwnOutput)
{
    for (const char* name : {"cbr.mp3", "vbr.mp3", "vbr-noheader.mp3", "mono.mp3", "song2.mp3"}) {
        SCOPED_TRACE(name);
        const Pcm ref = decodeReference(fixture(name));
        ASSERT_GT(ref.frames(), 0u);
        const std::string output = m_dir.file(std::string(name) + ".raw");
        setDiskOutput(output);
        m_engine = createMediaPlaybackService();
        ASSERT_TRUE(m_engine->Open(fixture(name)));
        ASSERT_TRUE(m_engine->Play(-1));
        const Pcm out = playToEnd(ref.rate, output);

        const size_t start = soundStart(out, 0, ref);
        ASSERT_GE(out.frames(), start + ref.frames());
        EXPECT_EQ(matchOffset(out, start, ref.frames(), ref, 0, 0), 0);
        for (size_t i = 0; i < start; ++i)
            ASSERT_EQ(out.at(i, 0) | out.at(i, 1), 0) << "frame " << i;
        for (size_t i = start + ref.frames(); i < out.frames(); ++i)
            ASSERT_EQ(out.at(i, 0) | out.at(i, 1), 0) << "frame " << i;
    }
}

TEST_F(EngineSound, MonoIsHeardOnBothChannels)
{
    ASSERT_TRUE(m_engine->Open(fixture("mono.mp3")));
    ASSERT_TRUE(m_engine->Play(0));
    const Pcm out = playToEnd(44100, m_dir.file("heard.raw"));
    size_t loud = 0;
    for (size_t i = 0; i < out.frames(); ++i) {
        ASSERT_EQ(out.at(i, 0), out.at(i, 1)) << "frame " << i;
        loud += std::abs(out.at(i, 0)) > 1000;
    }
    EXPECT_GT(loud, 44100u) << "a second of the two-second tone, at least";
}

TEST_F(EngineSound, VolumeScalesEachChannelOnItsOwn)
{
    const Pcm ref = decodeReference(fixture("song1.mp3"));
    struct Row {
        int left, right;
    };
    for (const Row row : {Row{50, 0}, Row{0, 75}, Row{30, 100}, Row{10, 60}}) {
        SCOPED_TRACE(testing::Message() << row.left << "," << row.right);
        const std::string output = m_dir.file("volume.raw");
        setDiskOutput(output);
        m_engine = createMediaPlaybackService();
        ASSERT_TRUE(m_engine->Open(fixture("song1.mp3")));
        ASSERT_TRUE(m_engine->SetVolume(row.left, row.right));
        ASSERT_TRUE(m_engine->Play(0));
        const Pcm out = playToEnd(ref.rate, output);

        const double gains[2] = {gainForVolume(row.left), gainForVolume(row.right)};
        const size_t start = soundStart(out, row.left > row.right ? 0 : 1, ref);
        ASSERT_GE(out.frames(), start + ref.frames());
        for (size_t i = 0; i < ref.frames(); ++i) {
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR(out.at(start + i, c), ref.at(i, c) * gains[c], 1.0) << "frame " << i << " channel " << c;
        }
    }
}

TEST_F(EngineSound, VolumeCurveRunsFromSilenceToUnity)
{
    EXPECT_EQ(gainForVolume(0), 0.0);
    EXPECT_EQ(gainForVolume(100), 1.0);
    EXPECT_EQ(gainQ15ForVolume(100), 32768);
    for (int v = 1; v <= 100; ++v)
        EXPECT_GT(gainForVolume(v), gainForVolume(v - 1)) << v;
    // Even to the ear: each tenth of the bar a few dB, the upper half not
    // crowded into the last steps as a linear gain would.
    EXPECT_NEAR(20 * std::log10(gainForVolume(50)), -18.1, 0.1);
    EXPECT_LT(20 * std::log10(gainForVolume(90)) - 20 * std::log10(gainForVolume(80)), 3.1);
}

// Paused, the device is closed: nothing more reaches the output. Resumed,
// the song goes on from the position reported while paused.
TEST_F(EngineSound, NothingIsHeardWhilePausedAndResumeGoesOnFromThere)
{
    const Pcm ref = decodeReference(fixture("cbr.mp3"));
    const std::string before = m_dir.file("before.raw");
    const std::string after = m_dir.file("after.raw");
    setDiskDelay(20); // about five times real time: the pause lands mid-song
    setDiskOutput(before);
    ASSERT_TRUE(m_engine->Open(fixture("cbr.mp3")));
    ASSERT_TRUE(m_engine->Play(0));
    ASSERT_TRUE(waitUntil([&] { return m_engine->GetPosition() >= 1000; }));
    ASSERT_TRUE(m_engine->TogglePause());
    const int pausedAt = m_engine->GetPosition();
    ASSERT_LT(pausedAt, m_engine->GetLength());
    // A buffer the device filled just before the pause may still reach the
    // file after this size was read (device buffers are at most 8192
    // frames); past it there is only silence, then the device closes and the
    // output stays as it is.
    const size_t framesAtPause = std::filesystem::file_size(before) / 4 + 8192;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const Pcm heardBefore = readDiskOutput(before, ref.rate);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(std::filesystem::file_size(before), heardBefore.frames() * 4) << "the device was closed";
    for (size_t i = framesAtPause; i < heardBefore.frames(); ++i)
        ASSERT_EQ(heardBefore.at(i, 0) | heardBefore.at(i, 1), 0) << "heard while paused, frame " << i;
    EXPECT_EQ(m_engine->GetPosition(), pausedAt);

    setDiskDelay(2);
    setDiskOutput(after);
    ASSERT_TRUE(m_engine->TogglePause());
    const Pcm out = playToEnd(ref.rate, after);
    const int64_t expected = int64_t(pausedAt) * ref.rate / 1000;
    const size_t start = soundStart(out, 0, ref, expected);
    // The rest of the song, whole: within one MP3 frame of the position.
    const size_t rest = ref.frames() - size_t(expected) - 1152;
    EXPECT_GE(matchOffset(out, start, rest, ref, expected, 1152), 0)
        << "the output after the pause is not the song from " << pausedAt << " ms on";
}

TEST_F(EngineSound, PlayFromAPositionIsHeardFromThere)
{
    for (const char* name : {"cbr.mp3", "vbr.mp3", "vbr-noheader.mp3"}) {
        for (int ms : {0, 1234, 2500, 3900}) {
            SCOPED_TRACE(testing::Message() << name << " from " << ms);
            const Pcm ref = decodeReference(fixture(name));
            const std::string output = m_dir.file("from.raw");
            setDiskOutput(output);
            m_engine = createMediaPlaybackService();
            ASSERT_TRUE(m_engine->Open(fixture(name)));
            ASSERT_TRUE(m_engine->Play(ms));
            const Pcm out = playToEnd(ref.rate, output);
            const int64_t expected = int64_t(ms) * ref.rate / 1000;
            const size_t count = std::min<size_t>(2048, ref.frames() - expected);
            const int64_t offset =
                matchOffset(out, soundStart(out, 0, ref, expected), count, ref, expected, ref.rate * 30 / 1000);
            EXPECT_GE(offset, 0) << "not within 30 ms";
            EXPECT_EQ(offset, expected) << "libmpg123 seeks to the sample";
        }
    }
}

TEST_F(EngineSound, ThePositionStaysAtTheLengthAfterTheEnd)
{
    ASSERT_TRUE(m_engine->Open(fixture("song1.mp3")));
    ASSERT_TRUE(m_engine->Play(1500));
    ASSERT_TRUE(waitUntil([&] { return tick(*m_engine) == m_engine->GetLength(); }));
    // A device left open would go on writing silence, fast on this driver.
    const std::string output = m_dir.file("heard.raw");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tick(*m_engine);
    const auto heard = std::filesystem::file_size(output);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_engine->GetPosition(), 2000);
    EXPECT_EQ(m_engine->GetLength(), 2000);
    EXPECT_EQ(std::filesystem::file_size(output), heard) << "the device closes after the end";
}

} // namespace
