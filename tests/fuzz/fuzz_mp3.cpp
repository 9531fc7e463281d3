// The MP3 path the engine takes on a file: open, length, reads, seeks and
// reads again, on mutated songs. Nothing crashes or reads or writes out of
// bounds; a read never gives more frames than asked; an opened file has a
// rate and a length.
//
// Input: two seek targets (4 bytes each, scaled to the song's length) and
// the rest is the file.
#include "platform/media/Mp3Decoder.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

namespace {

// Reads up to limit frames in chunks of chunk; the frames read.
size_t readFrames(Mp3Decoder& decoder, size_t chunk, size_t limit)
{
    std::vector<int16_t> buffer(2 * chunk);
    size_t total = 0;
    while (total < limit) {
        const size_t got = decoder.read(buffer.data(), chunk);
        FUZZ_CHECK(got <= chunk);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const uint32_t seek1 = in.number(), seek2 = in.number();
    const QByteArray song = in.rest();

    const QString path = QDir(scratchFolder()).filePath(QStringLiteral("song.mp3"));
    writeWhole(path, song);
    std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::open(QFile::encodeName(path).toStdString());
    if (!decoder)
        return 0;
    FUZZ_CHECK(decoder->rate() > 0);
    FUZZ_CHECK(decoder->lengthFrames() > 0);

    // Odd chunk sizes cross libmpg123's frame boundaries.
    readFrames(*decoder, 1000, 20000);
    const int64_t length = decoder->lengthFrames();
    for (const uint32_t target : {seek1, seek2}) {
        // Anywhere from the start to a little past the end.
        const int64_t frame = int64_t(double(target) / 0xFFFFFFFFu * double(length + 2000));
        decoder->seek(frame);
        readFrames(*decoder, 577, 5000);
    }
    decoder->seek(0);
    readFrames(*decoder, 1, 10);
    return 0;
}
