#pragma once

// Helpers for the media tests: fixture paths, libmpg123's own decode of a
// file as the reference, the disk driver's output and a temporary folder.

#include "platform/media/MediaPlaybackService.h"

#include <mpg123.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace media_test {

// Every device these tests open is SDL's disk driver: what would have been
// heard goes to a file the test reads. A buffer every 2 ms is some 95 times
// real time; with no delay at all the driver writes silence as fast as the
// disk takes it whenever a busy machine keeps the decoder waiting, and the
// files grow by gigabytes.
inline const bool diskDriverChosen = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIODELAY", "2", 0);
    return true;
}();

inline std::string fixture(const std::string& name)
{
    return std::string(QY_TEST_DATA) + "/" + name;
}

// Interleaved 16-bit stereo frames.
struct Pcm {
    long rate = 0;
    std::vector<int16_t> samples;
    size_t frames() const { return samples.size() / 2; }
    int16_t at(size_t frame, int channel) const { return samples[2 * frame + channel]; }
};

// The file decoded start to end by libmpg123 with its default settings,
// stereo 16-bit at the file's rate, after a scan where the file has no
// Info tag (so that seeks in it are exact).
inline Pcm decodeReference(const std::string& path)
{
    Pcm pcm;
    mpg123_init();
    int error = 0;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(handle, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle, path.c_str()) == MPG123_OK) {
        int channels = 0;
        int encoding = 0;
        mpg123_getformat(handle, &pcm.rate, &channels, &encoding);
        std::vector<int16_t> buffer(16384);
        for (;;) {
            size_t done = 0;
            const int result = mpg123_read(handle, buffer.data(), buffer.size() * 2, &done);
            pcm.samples.insert(pcm.samples.end(), buffer.begin(), buffer.begin() + done / 2);
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;
        }
    }
    mpg123_delete(handle);
    return pcm;
}

inline int lengthMs(const Pcm& pcm)
{
    return static_cast<int>(int64_t(pcm.frames()) * 1000 / pcm.rate);
}

inline Pcm readDiskOutput(const std::string& path, long rate)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Pcm pcm;
    pcm.rate = rate;
    pcm.samples.resize(bytes.size() / 2);
    std::copy(bytes.begin(), bytes.begin() + pcm.samples.size() * 2, reinterpret_cast<char*>(pcm.samples.data()));
    return pcm;
}

// The frame of out where the song's sound starts. The device plays whole
// buffers of silence until the song's ring is full, so the sound starts on a
// buffer boundary, a multiple of 256 frames. The song itself may begin with
// zeros (ref from refFrom on shows how many), and at a low volume its first
// quiet samples round to zero: the first loud frame of out, less the song's
// own leading zeros, rounded down to that boundary.
inline size_t soundStart(const Pcm& out, int channel, const Pcm& ref, size_t refFrom = 0)
{
    size_t loud = 0;
    while (loud < out.frames() && out.at(loud, channel) == 0)
        ++loud;
    size_t leading = 0;
    while (refFrom + leading < ref.frames() && ref.at(refFrom + leading, channel) == 0)
        ++leading;
    return loud < leading ? 0 : (loud - leading) / 256 * 256;
}

// The frame of ref where out (from outStart on, count frames) matches
// exactly, searched within window frames either side of expected; -1 if
// nowhere.
inline int64_t matchOffset(const Pcm& out, size_t outStart, size_t count, const Pcm& ref, int64_t expected,
                           int64_t window)
{
    for (int64_t d = 0; d <= window; ++d) {
        for (int64_t offset : {expected - d, expected + d}) {
            if (offset < 0 || size_t(offset) + count > ref.frames() || outStart + count > out.frames())
                continue;
            if (std::equal(out.samples.begin() + 2 * outStart, out.samples.begin() + 2 * (outStart + count),
                           ref.samples.begin() + 2 * offset))
                return offset;
        }
    }
    return -1;
}

inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// What the player does at every tick: reads the place and the length, and
// sets the volume again, the call that lets the engine stop an output that
// was heard to its end or reopen one that came back.
inline int tick(MediaPlaybackService& service)
{
    const int position = service.GetPosition();
    service.GetLength();
    int left = 0;
    int right = 0;
    if (service.GetVolume(left, right))
        service.SetVolume(left, right);
    return position;
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qy-media-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// Points SDL's disk driver at a file of its own for the next device opened.
inline void setDiskOutput(const std::string& path)
{
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
}

// How fast the disk driver plays, in ms per buffer.
inline void setDiskDelay(int msPerBuffer)
{
    setenv("SDL_DISKAUDIODELAY", std::to_string(msPerBuffer).c_str(), 1);
}

// A fresh engine whose sound goes to a file of the test's own, on the disk
// driver at its usual pace.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setDiskDelay(2);
        setDiskOutput(m_dir.file("heard.raw"));
        m_engine = createMediaPlaybackService();
    }
    void TearDown() override { setDiskDelay(2); }

    TempDir m_dir;
    std::unique_ptr<MediaPlaybackService> m_engine;
};

} // namespace media_test
