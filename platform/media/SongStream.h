#pragma once

#include "platform/media/Mp3Decoder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One open song, decoded ahead on its own thread into a ring of frames that
// the output drains. Once the song is open (which reads its headers and,
// without a length header, scans it on the GUI thread) only the decoder
// thread reads the file, so the output never waits for I/O: the mutex below
// is held only while frames are copied or fields are set.
class SongStream {
public:
    // ringFrames, a power of two, is how many frames are decoded ahead;
    // after an open or a seek, take gives nothing until primeFrames of them
    // (or the whole song) are decoded.
    static std::unique_ptr<SongStream> open(const std::string& path, size_t ringFrames, size_t primeFrames);
    ~SongStream();

    SongStream(const SongStream&) = delete;
    SongStream& operator=(const SongStream&) = delete;

    static constexpr int64_t kLengthUnknown = -1;

    long rate() const { return m_rate; }
    // The exact length: the header's, or for a file without one what a
    // scan of the whole file on another thread found, until decoding has
    // reached the real end of the file, which is shorter in a truncated
    // file. Until the scan ends (a few hundred ms for hours of sound) it
    // is guessed from the file's size, and always more than was handed
    // out, so the song's end is never seen early.
    int64_t lengthFrames() const;
    // Whether lengthFrames is exact yet.
    bool lengthKnown() const;

    // Throws away what was decoded and decodes from the frame (0 or more)
    // on; take gives nothing until the ring is full again (a few ms). Called
    // by the GUI thread, or by the output thread when its output was lost.
    void seek(int64_t frame);

    struct Progress {
        int64_t start;  // song frame of the last seek, 0 before any
        int64_t cursor; // song frame handed out next
        bool handedOut; // the end of the file was decoded and handed out
    };
    Progress progress() const;

    // Output thread: copies up to frames decoded frames into out and
    // returns how many. Gives none until the ring is primed after an open
    // or a seek; more is false once the song was handed out to its end.
    // No allocation, no I/O, no waiting beyond the short mutex.
    size_t take(int16_t* out, size_t frames, bool& more);

private:
    SongStream(std::unique_ptr<Mp3Decoder> decoder, size_t ringFrames, size_t primeFrames);
    void decodeLoop();
    void push(const int16_t* frames, size_t count);

    // Used by the decoder thread alone once that thread runs.
    std::unique_ptr<Mp3Decoder> m_decoder;
    // The decoder's figures, copied at open so that other threads can read
    // them without touching the decoder.
    const long m_rate;
    const int64_t m_headerLength;
    // The exact length in frames, kLengthUnknown until known; written once
    // by the thread that scans, read by any.
    const std::shared_ptr<std::atomic<int64_t>> m_scannedLength =
        std::make_shared<std::atomic<int64_t>>(kLengthUnknown);
    const size_t m_ringFrames;
    const size_t m_primeFrames;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Allocated once; the frames, the fields below and the wake-ups are
    // guarded by m_mutex.
    std::vector<int16_t> m_ring;
    size_t m_readIndex = 0;
    size_t m_filled = 0;
    int64_t m_cursor = 0;
    int64_t m_endFrame = -1;
    int64_t m_start = 0;
    // A seek not yet taken up by the decoder thread; -1 when there is none.
    int64_t m_seekTo = -1;
    bool m_primed = false;
    bool m_atEof = false;
    bool m_quit = false;

    std::thread m_thread;
};
