/*
 * Decodes a song on its own thread into a ring of two-sample frames, from which take copies them
 * out. Once that thread runs, it alone uses the decoder: seek empties the ring and leaves a
 * request, which decodeLoop carries out. One mutex guards the ring and the positions; it is
 * released while decoding, so a slow read does not hold up take.
 */
#include "platform/media/SongStream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr size_t kChunkFrames = 4096;

} // namespace

std::unique_ptr<SongStream> SongStream::open(const std::string& path, size_t ringFrames, size_t primeFrames)
{
    auto decoder = Mp3Decoder::open(path);
    if (!decoder)
        return nullptr;
    std::unique_ptr<SongStream> stream(new SongStream(std::move(decoder), ringFrames, primeFrames));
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
    std::lock_guard lock(m_mutex);
    return m_endFrame >= 0 ? std::min(m_endFrame, m_headerLength) : m_headerLength;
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
        m_wake.wait(lock, [this] {
            return m_quit || m_seekTo >= 0 || (!m_atEof && m_ringFrames - m_filled >= kChunkFrames);
        });
        if (m_quit)
            return;
        // Cleared before unlocking, so a request found after decoding is a newer one.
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
            // Frames taken plus frames queued: a cursor at 1000 with 500 in the ring puts the end
            // at 1500.
            const int64_t end = m_cursor + static_cast<int64_t>(m_filled);
            m_endFrame = m_endFrame < 0 ? end : std::min(m_endFrame, end);
        }
        // Start the sound once the output's share is ready (or the whole
        // song), so that its first requests do not run the ring dry.
        if (m_atEof || m_filled >= m_primeFrames)
            m_primed = true;
    }
}
