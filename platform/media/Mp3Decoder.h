#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct mpg123_handle_struct;

// One MP3 file decoded by libmpg123 to 16-bit stereo frames at the file's
// own rate (mono is heard on both channels). Lengths and positions are in
// frames, encoder delay and padding excluded where the file's header says
// how long they are. Not thread-safe: one thread at a time uses it.
class Mp3Decoder {
public:
    // Whether a file without the encoder's header, whose length is only
    // guessed, is scanned to its end for its exact length as it opens.
    enum class Scan { Always, Never };
    // Null unless path is a readable regular file that holds MPEG audio.
    // Never blocks on FIFOs or devices: they are refused before reading.
    static std::unique_ptr<Mp3Decoder> open(const std::string& path, Scan scan = Scan::Always);
    ~Mp3Decoder();

    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    long rate() const { return m_rate; }
    int64_t lengthFrames() const { return m_lengthFrames; }
    // Whether lengthFrames is exact, not a guess from the file's size.
    bool exactLength() const { return m_exact; }

    // Moves to the frame; false if the file cannot go there.
    bool seek(int64_t frame);
    // Decodes up to maxFrames stereo frames into out; 0 at the end of the
    // file or at an error it cannot get past.
    size_t read(int16_t* out, size_t maxFrames);

private:
    Mp3Decoder(mpg123_handle_struct* handle, int fd) : m_handle(handle), m_fd(fd) {}

    mpg123_handle_struct* m_handle;
    int m_fd;
    long m_rate = 0;
    int64_t m_lengthFrames = 0;
    bool m_exact = false;
};
