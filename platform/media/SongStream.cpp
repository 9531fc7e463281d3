#include "platform/media/SongStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kChunkFrames = 4096;

// Finds the exact length of songs whose header does not give it, one at a
// time, on a thread of its own with a decoder of its own, so that opening
// such a song waits for none of the file. A scan cannot be cut short, so
// a song closed before its scan began is not scanned, and only the song
// asked for last waits its turn: stepping through long songs starts no
// pile of scans. The thread lives as long as the process.
class LengthScans {
public:
    static LengthScans& instance()
    {
        static LengthScans* scans = new LengthScans;
        return *scans;
    }

    void ask(const std::string& path, std::weak_ptr<std::atomic<int64_t>> result)
    {
        {
            std::lock_guard lock(m_mutex);
            m_path = path;
            m_result = std::move(result);
            m_asked = true;
        }
        m_wake.notify_one();
    }

private:
    LengthScans()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_asked; });
            m_asked = false;
            const std::string path = std::move(m_path);
            std::weak_ptr<std::atomic<int64_t>> result = std::move(m_result);
            lock.unlock();
            if (result.expired())
                continue;
            const auto decoder = Mp3Decoder::open(path, Mp3Decoder::Scan::Always);
            if (const auto waiting = result.lock())
                waiting->store(decoder ? decoder->lengthFrames() : SongStream::kLengthUnknown);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    // The song asked for last, not yet taken by the thread; guarded by
    // m_mutex.
    std::string m_path;
    std::weak_ptr<std::atomic<int64_t>> m_result;
    bool m_asked = false;
};

} // namespace

std::unique_ptr<SongStream> SongStream::open(const std::string& path, size_t ringFrames, size_t primeFrames)
{
    auto decoder = Mp3Decoder::open(path, Mp3Decoder::Scan::Never);
    if (!decoder)
        return nullptr;
    const bool exact = decoder->exactLength();
    std::unique_ptr<SongStream> stream(new SongStream(std::move(decoder), ringFrames, primeFrames));
    if (exact)
        stream->m_scannedLength->store(stream->m_headerLength);
    else
        LengthScans::instance().ask(path, stream->m_scannedLength);
    stream->m_thread = std::thread(&SongStream::decodeLoop, stream.get());
    return stream;
}

// ringFrames must be a power of two, as indexes wrap by masking, and at least kChunkFrames. The
// priming level is capped because the decoder sleeps with less than a chunk free: in a ring of
// 16384, a level above 12288 might never be reached.
SongStream::SongStream(std::unique_ptr<Mp3Decoder> decoder, size_t ringFrames, size_t primeFrames)
    : m_decoder(std::move(decoder))
    , m_rate(m_decoder->rate())
    , m_headerLength(m_decoder->lengthFrames())
    , m_ringFrames(ringFrames)
    , m_primeFrames(std::min(primeFrames, ringFrames - kChunkFrames))
    , m_ring(ringFrames * 2)
{
}

SongStream::~SongStream()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

int64_t SongStream::lengthFrames() const
{
    const int64_t exact = m_scannedLength->load();
    std::lock_guard lock(m_mutex);
    if (m_endFrame >= 0)
        return exact >= 0 ? std::min(m_endFrame, exact) : m_endFrame;
    if (exact >= 0)
        return exact;
    // Still a guess: never at or before what was handed out, so that no
    // end of the song is seen before the scan or the decoder finds it.
    return std::max(m_headerLength, m_cursor + m_rate);
}

bool SongStream::lengthKnown() const
{
    if (m_scannedLength->load() >= 0)
        return true;
    std::lock_guard lock(m_mutex);
    return m_endFrame >= 0;
}

void SongStream::seek(int64_t frame)
{
    {
        std::lock_guard lock(m_mutex);
        m_readIndex = 0;
        m_filled = 0;
        m_cursor = frame;
        m_seekTo = frame;
        m_start = frame;
        m_primed = false;
        m_atEof = false;
    }
    m_wake.notify_one();
}

SongStream::Progress SongStream::progress() const
{
    std::lock_guard lock(m_mutex);
    return {m_start, m_cursor, m_atEof && m_filled == 0};
}

size_t SongStream::take(int16_t* out, size_t frames, bool& more)
{
    size_t given = 0;
    bool wakeDecoder = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_primed) {
            given = std::min(frames, m_filled);
            const size_t first = std::min(given, m_ringFrames - m_readIndex);
            std::memcpy(out, &m_ring[2 * m_readIndex], first * 2 * sizeof(int16_t));
            // With a ring of 8, read index 6 and 5 frames given, 2 come from the end and 3 from
            // the start; the index becomes 11 & 7 = 3.
            std::memcpy(out + 2 * first, &m_ring[0], (given - first) * 2 * sizeof(int16_t));
            m_readIndex = (m_readIndex + given) & (m_ringFrames - 1);
            m_filled -= given;
            m_cursor += static_cast<int64_t>(given);
            // A decoder asleep on a full ring is left so until half is free, not woken at each
            // take.
            wakeDecoder = !m_atEof && m_filled <= m_ringFrames / 2;
        }
        // Stays true before priming, when no frames are given yet.
        more = !(m_atEof && m_filled == 0);
    }
    if (wakeDecoder)
        m_wake.notify_one();
    return given;
}

// Needs the mutex held and count frames free, which the wait in decodeLoop ensures.
void SongStream::push(const int16_t* frames, size_t count)
{
    size_t writeIndex = (m_readIndex + m_filled) & (m_ringFrames - 1);
    while (count > 0) {
        const size_t run = std::min(count, m_ringFrames - writeIndex);
        std::memcpy(&m_ring[2 * writeIndex], frames, run * 2 * sizeof(int16_t));
        frames += 2 * run;
        count -= run;
        m_filled += run;
        writeIndex = (writeIndex + run) & (m_ringFrames - 1);
    }
}

void SongStream::decodeLoop()
{
    std::vector<int16_t> chunk(kChunkFrames * 2);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(
            lock, [this] { return m_quit || m_seekTo >= 0 || (!m_atEof && m_ringFrames - m_filled >= kChunkFrames); });
        if (m_quit)
            return;
        const int64_t seekTo = std::exchange(m_seekTo, -1);
        lock.unlock();

        const bool placed = seekTo < 0 || m_decoder->seek(seekTo);
        const size_t decoded = placed ? m_decoder->read(chunk.data(), kChunkFrames) : 0;

        lock.lock();
        if (m_seekTo >= 0)
            continue; // a newer seek waits; these frames belong to the old place
        push(chunk.data(), decoded);
        if (decoded == 0) {
            m_atEof = true;
            const int64_t end = m_cursor + static_cast<int64_t>(m_filled);
            m_endFrame = m_endFrame < 0 ? end : std::min(m_endFrame, end);
        }
        // Start the sound once the output's share is ready (or the whole
        // song), so that its first requests do not run the ring dry.
        if (m_atEof || m_filled >= m_primeFrames)
            m_primed = true;
    }
}
