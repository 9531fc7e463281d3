#include "platform/media/Mp3Decoder.h"

#include <mpg123.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace {

constexpr int kBytesPerFrame = 2 * sizeof(int16_t);
// libmpg123's default gives up after 1 KiB of junk; a damaged stretch in the
// middle of a song is often longer. 64 KiB keeps the search for the first
// frame of a file that holds no audio short.
constexpr long kResyncLimit = 64 * 1024;

bool isRegularFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_size > 0;
}

// O_NONBLOCK so that a path swapped for a FIFO after the stat cannot hang
// the open; the fstat then refuses it.
int openRegularFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !isRegularFile(st))
        return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !isRegularFile(st)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

mpg123_handle* newHandle()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { mpg123_init(); });
    int error = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &error);
    if (!handle)
        return nullptr;
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0.0);
    mpg123_param(handle, MPG123_RESYNC_LIMIT, kResyncLimit, 0.0);
    mpg123_format_none(handle);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
    return handle;
}

} // namespace

std::unique_ptr<Mp3Decoder> Mp3Decoder::open(const std::string& path, Scan scan)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return nullptr;
    mpg123_handle* handle = newHandle();
    if (!handle) {
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder(handle, fd));
    if (mpg123_open_fd(handle, fd) != MPG123_OK)
        return nullptr;

    long rate = 0;
    int channels = 0;
    int encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || rate <= 0)
        return nullptr;
    // Keep this rate for the whole file: a later frame at another rate is
    // resampled instead of changing the speed.
    mpg123_format_none(handle);
    mpg123_format(handle, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16);

    // Without the encoder's Info tag the frame count and the delay are
    // unknown and the length is only guessed from the file size; a scan of
    // every frame header gives the exact length and a seek index. It reads
    // the whole file (over 100 ms for an hour, more from a cold disk), so
    // it is made only when asked for. With the tag the header's count is
    // exact, so large files open without a scan.
    long encoderDelay = -1;
    double unused = 0;
    mpg123_getstate(handle, MPG123_ENC_DELAY, &encoderDelay, &unused);
    decoder->m_exact = encoderDelay >= 0;
    if (!decoder->m_exact && scan == Scan::Always) {
        if (mpg123_scan(handle) != MPG123_OK)
            return nullptr;
        decoder->m_exact = true;
    }

    off_t length = mpg123_length(handle);
    // The header's frame count is believed only when the file is large
    // enough to hold that much audio at the lowest bitrate there is
    // (8 kbit/s, 1000 bytes a second); else the frames are counted. A
    // damaged header can claim years, and a seek into such a length keeps
    // libmpg123 busy for minutes.
    struct stat st {};
    const off_t mostFrames = ::fstat(fd, &st) == 0 ? (st.st_size / 1000 + 1) * rate : 0;
    if (length > mostFrames) {
        if (mpg123_scan(handle) != MPG123_OK || (length = mpg123_length(handle)) > mostFrames)
            return nullptr;
        decoder->m_exact = true;
    }
    if (length <= 0)
        return nullptr;
    decoder->m_rate = rate;
    decoder->m_lengthFrames = length;
    return decoder;
}

Mp3Decoder::~Mp3Decoder()
{
    mpg123_close(m_handle);
    mpg123_delete(m_handle);
    ::close(m_fd);
}

bool Mp3Decoder::seek(int64_t frame)
{
    return mpg123_seek(m_handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
}

size_t Mp3Decoder::read(int16_t* out, size_t maxFrames)
{
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    const size_t wanted = maxFrames * kBytesPerFrame;
    size_t filled = 0;
    while (filled < wanted) {
        size_t done = 0;
        const int result = mpg123_read(m_handle, bytes + filled, wanted - filled, &done);
        filled += done;
        if (result == MPG123_NEW_FORMAT || (result == MPG123_OK && done > 0))
            continue;
        // MPG123_DONE, a read error (the file shrank or vanished) or data
        // the decoder cannot get past: the song ends here.
        break;
    }
    return filled / kBytesPerFrame;
}
