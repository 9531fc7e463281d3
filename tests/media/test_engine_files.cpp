// The engine with files of every kind: exact lengths of CBR and VBR files,
// files that must not open (and must not hang the caller), files damaged
// before or while they play, and a machine without an audio output.

#include "platform/media/MediaPlaybackService.h"
#include "tests/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace media_test;
namespace fs = std::filesystem;

namespace {

class EngineFiles : public EngineTest {
protected:
    // The length once the engine knows it exactly: a file without a length
    // header is scanned on another thread after it opens.
    int settledLength(int expectedMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int length = m_engine->GetLength();
        while (std::abs(length - expectedMs) > 30 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            length = m_engine->GetLength();
        }
        return length;
    }
};

// Bytes this thread has read from files so far.
long long bytesReadByThisThread()
{
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// The real length is the number of frames the file decodes to. For a file
// with the encoder's Info tag that excludes the encoder's delay and padding,
// so it is the length the sound was made with; a file without the tag (the
// header frame cut off) says nothing of them, and is as long as it sounds.
TEST_F(EngineFiles, LengthsAreExact)
{
    struct Row {
        const char* name;
        int madeMs; // length of the sound encoded; -1 where the file cannot know it
    };
    for (const Row row :
         {Row{"cbr.mp3", 4000}, Row{"vbr.mp3", 4000}, Row{"vbr-noheader.mp3", -1}, Row{"mono.mp3", 2000},
          Row{"song1.mp3", 2000}, Row{"song2.mp3", 2500}, Row{"song3.mp3", 3000}, Row{"big-id3.mp3", 2000}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(m_engine->Open(fixture(row.name)));
        const int reference = lengthMs(decodeReference(fixture(row.name)));
        const int length = settledLength(reference);
        EXPECT_NEAR(length, reference, 30);
        if (row.madeMs >= 0) {
            EXPECT_NEAR(length, row.madeMs, 30);
        }
    }
    // A length guessed from the first frame's bit rate would be 2.1 s.
    ASSERT_TRUE(m_engine->Open(fixture("vbr-noheader.mp3")));
    EXPECT_NEAR(settledLength(4049), 4049, 30);
}

// A long song without a length header opens without its caller reading the
// whole file (a scan of an hour takes over 100 ms, the window would freeze
// that long), and its exact length comes all the same; until then the
// length is never at or before the place heard, so no end is seen early.
TEST_F(EngineFiles, ALongSongWithoutHeaderOpensWithoutReadingItAll)
{
    const std::string song = m_dir.file("long-noheader.mp3");
    {
        std::ifstream piece(fixture("vbr-noheader.mp3"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(piece)), std::istreambuf_iterator<char>());
        std::ofstream out(song, std::ios::binary);
        for (int i = 0; i < 60; ++i)
            out << bytes;
    }
    const auto size = static_cast<long long>(fs::file_size(song));
    const long long before = bytesReadByThisThread();
    ASSERT_GE(before, 0);
    ASSERT_TRUE(m_engine->Open(song));
    const long long read = bytesReadByThisThread() - before;
    EXPECT_LT(read, size / 10) << "Open read " << read << " of the file's " << size << " bytes";
    EXPECT_GT(m_engine->GetLength(), m_engine->GetPosition());
    const int reference = lengthMs(decodeReference(song));
    EXPECT_NEAR(settledLength(reference), reference, 30);
}

TEST_F(EngineFiles, BadFilesDoNotOpenAndDoNotBlock)
{
    const std::string fifo = m_dir.file("fifo.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string unreadable = m_dir.file("unreadable.mp3");
    fs::copy_file(fixture("song1.mp3"), unreadable);
    fs::permissions(unreadable, fs::perms::none);
    const std::string folder = m_dir.file("folder.mp3");
    fs::create_directory(folder);

    struct Row {
        std::string path;
        const char* what;
    };
    const Row rows[] = {
        {fixture("empty.mp3"), "0-byte file"},
        {fixture("text.mp3"), "text file named .mp3"},
        {fixture("garbage.mp3"), "noise named .mp3"},
        {fixture("huge-id3.mp3"), "ID3v2 tag larger than the file"},
        {folder, "directory"},
        {fifo, "FIFO with no writer"},
        {"/dev/zero", "character device"},
        {m_dir.file("missing.mp3"), "missing file"},
        {unreadable, "unreadable file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.path == unreadable && geteuid() == 0)
            continue; // permissions do not stop root
        ASSERT_TRUE(m_engine->Open(fixture("song1.mp3")));
        ASSERT_TRUE(m_engine->Play(0));
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(m_engine->Open(row.path));
        // A FIFO or a device would block for good; a busy machine (the
        // desktop tier's sessions beside this test) can take half a second
        // to close the song that was playing and scan a noise file.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
        EXPECT_EQ(m_engine->GetPosition(), -1);
        EXPECT_EQ(m_engine->GetLength(), 0);
        EXPECT_FALSE(m_engine->Play(-1));
    }
}

// Damaged files open and play what decodes, to an end like any other song:
// the truncated file's header promises 4 s of which half is there; the other
// has half a second of noise in the middle, skipped.
TEST_F(EngineFiles, DamagedFilesPlayWhatDecodesToTheEnd)
{
    struct Row {
        const char* name;
        int minMs, maxMs;
    };
    for (const Row row : {Row{"truncated.mp3", 1980, 2040}, Row{"corrupt-middle.mp3", 3300, 3800}}) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(m_engine->Open(fixture(row.name)));
        ASSERT_TRUE(m_engine->Play(0));
        ASSERT_TRUE(waitUntil([&] { return m_engine->GetPosition() == m_engine->GetLength(); }));
        EXPECT_GE(m_engine->GetLength(), row.minMs);
        EXPECT_LE(m_engine->GetLength(), row.maxMs);
    }
}

// A song longer than the engine decodes ahead: the frames of cbr.mp3 (its
// Info frame cut off) ten times over, 40 s.
std::string writeLongSong(const std::string& path)
{
    std::ifstream in(fixture("cbr.mp3"), std::ios::binary);
    std::string frames((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t infoFrame = 417; // 128 kbit/s at 44.1 kHz, no padding bit
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 10; ++i)
        out.write(frames.data() + infoFrame, std::streamsize(frames.size() - infoFrame));
    return path;
}

TEST_F(EngineFiles, AFileTruncatedWhilePlayingEndsThere)
{
    const std::string song = writeLongSong(m_dir.file("long.mp3"));
    ASSERT_TRUE(m_engine->Open(song));
    const int fullLength = m_engine->GetLength();
    ASSERT_NEAR(fullLength, 40500, 500);
    ASSERT_TRUE(m_engine->TogglePause());
    ASSERT_TRUE(m_engine->Play(0));
    ASSERT_TRUE(waitUntil([&] { return m_engine->GetPosition() > 1000; }));
    fs::resize_file(song, fs::file_size(song) / 2);
    ASSERT_TRUE(waitUntil([&] { return m_engine->GetPosition() == m_engine->GetLength(); }, 20000));
    EXPECT_LT(m_engine->GetLength(), 30000) << "it ended where the file did";
}

TEST_F(EngineFiles, AFileDeletedWhilePlayingPlaysOnToItsEnd)
{
    const std::string song = writeLongSong(m_dir.file("long.mp3"));
    ASSERT_TRUE(m_engine->Open(song));
    ASSERT_TRUE(m_engine->Play(0));
    fs::remove(song);
    ASSERT_TRUE(waitUntil([&] { return m_engine->GetPosition() == m_engine->GetLength(); }, 20000));
    EXPECT_NEAR(m_engine->GetLength(), 40500, 500);
}

// Songs switched faster than a device closes keep the one device: no press
// waits for an output, and the last song is heard whole.
TEST_F(EngineFiles, QuickSwitchesKeepTheOneOutput)
{
    testing::internal::CaptureStderr();
    for (int press = 0; press < 40; ++press) {
        ASSERT_TRUE(m_engine->Open(fixture(press % 2 ? "song1.mp3" : "song2.mp3")));
        ASSERT_TRUE(m_engine->Play(-1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(waitUntil([&] { return m_engine->GetPosition() == m_engine->GetLength(); }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("no audio output"), std::string::npos) << said;
    // The disk driver says where it writes each time a device opens.
    size_t opened = 0;
    for (size_t at = said.find("Writing to file"); at != std::string::npos; at = said.find("Writing to file", at + 1))
        ++opened;
    EXPECT_EQ(opened, 1u) << said;
    EXPECT_EQ(m_engine->GetLength(), 2000);
}

// A missing output is not a bad song: the song opens, shows its length and
// waits, one line on stderr says why, and it plays once an output can be
// opened (here the disk driver's folder appears).
TEST_F(EngineFiles, WithoutAnOutputTheSongOpensAndWaitsForOne)
{
    m_engine.reset();
    struct Row {
        const char* driver;
        bool outputComesBack;
    };
    for (const Row row : {Row{"no-such-driver", false}, Row{"disk", true}}) {
        SCOPED_TRACE(row.driver);
        TempDir dir;
        const std::string folder = dir.file("later");
        setenv("SDL_AUDIODRIVER", row.driver, 1);
        setDiskOutput(folder + "/heard.raw");
        auto engine = createMediaPlaybackService();
        testing::internal::CaptureStderr();
        const bool opened = engine->Open(fixture("song1.mp3"));
        const bool played = engine->Play(-1);
        for (int tick = 0; tick < 5; ++tick) {
            EXPECT_EQ(engine->GetPosition(), 0) << "the position holds while nothing is heard";
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(opened);
        EXPECT_TRUE(played);
        EXPECT_EQ(engine->GetLength(), 2000);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find("audio"), std::string::npos) << said;
        if (row.outputComesBack) {
            fs::create_directory(folder);
            EXPECT_TRUE(waitUntil([&] { return tick(*engine) == 2000; }));
            engine.reset();
            const Pcm out = readDiskOutput(folder + "/heard.raw", 44100);
            const Pcm ref = decodeReference(fixture("song1.mp3"));
            EXPECT_GE(matchOffset(out, soundStart(out, 0, ref), ref.frames(), ref, 0, 0), 0)
                << "the whole song is heard once the output is there";
        }
    }
    setenv("SDL_AUDIODRIVER", "disk", 1);
}

} // namespace
