#include "platform/media/SongTags.h"

#include "platform/media/TagText.h"

#include <mpg123.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Tags larger than this are read for their texts only: holding such a tag
// and a copy of a picture in it would take too much memory for a cover.
constexpr unsigned long MaxTagBytesWithPictures = 64ul * 1024 * 1024;

// No title, artist or album runs to this many bytes: a frame this long is
// broken, and would only flood the desktop's media panel.
constexpr size_t MaxTextFrameBytes = 64 * 1024;

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const
    {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

struct FileCloser {
    void operator()(int* fd) const
    {
        ::close(*fd);
        delete fd;
    }
};

// The whole size of the ID3v2 tag at the start of the file (header and
// footer included), or 0 when it starts with none.
unsigned long leadingTagSize(int fd)
{
    unsigned char header[10];
    if (::pread(fd, header, sizeof header, 0) != ssize_t(sizeof header) || std::memcmp(header, "ID3", 3) != 0)
        return 0;
    unsigned long size = 0;
    for (int i = 6; i < 10; ++i) {
        // A size that is not synchsafe makes no tag; libmpg123 skips it too.
        if (header[i] & 0x80)
            return 0;
        size = (size << 7) | header[i];
    }
    const bool footer = header[5] & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

// The values of a text frame as libmpg123 keeps it untranslated: the ID3
// encoding byte, then the text, several values separated by a null
// character of that encoding.
std::vector<std::string> frameValues(const mpg123_string& raw)
{
    std::vector<std::string> values;
    if (!raw.p || raw.fill < 1 || raw.fill > MaxTextFrameBytes)
        return values;
    const auto encoding = static_cast<unsigned char>(raw.p[0]);
    if (encoding > mpg123_id3_enc_max)
        return values;
    const std::string_view text(raw.p + 1, raw.fill - 1);
    const size_t width = (encoding == mpg123_id3_utf16bom || encoding == mpg123_id3_utf16be) ? 2 : 1;
    size_t start = 0;
    const auto take = [&](size_t end) {
        std::string_view piece = text.substr(start, end - start);
        start = end + width;
        std::string value;
        if (width == 1) {
            value = encoding == mpg123_id3_latin1 ? Latin1TagTextToUtf8(piece) : ValidUtf8(piece);
        } else {
            // libmpg123 reads the byte order marks and gives UTF-8.
            mpg123_string converted;
            mpg123_init_string(&converted);
            if (mpg123_store_utf8(&converted, mpg123_enc_from_id3(encoding),
                                  reinterpret_cast<const unsigned char*>(piece.data()), piece.size()) &&
                converted.fill > 0) {
                value = ValidUtf8(std::string_view(converted.p, ::strnlen(converted.p, converted.fill)));
            }
            mpg123_free_string(&converted);
        }
        if (!value.empty())
            values.push_back(std::move(value));
    };
    for (size_t i = 0; i + width <= text.size(); i += width) {
        if (text[i] == 0 && (width == 1 || text[i + 1] == 0))
            take(i);
    }
    if (start < text.size())
        take(text.size() - (text.size() - start) % width);
    return values;
}

// An ID3v1 field: its bytes up to the first null, without trailing blanks.
std::string v1Field(const char* field, size_t size)
{
    std::string_view bytes(field, size);
    bytes = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.remove_suffix(1);
    return Latin1TagTextToUtf8(bytes);
}

// "3" or "3/12" gives 3; anything else, 0.
int trackOf(const std::string& text)
{
    long number = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const size_t digits = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        number = number * 10 + (text[i] - '0');
        if (number > 0x7FFFFFFF)
            return 0;
    }
    if (i == digits || (i < text.size() && text[i] != '/' && text[i] != ' '))
        return 0;
    return int(number);
}

// The picture format its bytes show, as a file name extension; empty when
// they are no picture this reader knows.
std::string pictureType(const unsigned char* data, size_t size)
{
    const auto startsWith = [&](std::string_view magic, size_t at = 0) {
        return size >= at + magic.size() && std::memcmp(data + at, magic.data(), magic.size()) == 0;
    };
    if (startsWith("\xFF\xD8\xFF"))
        return "jpg";
    if (startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return "gif";
    if (startsWith("RIFF") && startsWith("WEBP", 8))
        return "webp";
    if (startsWith("BM") && size > 26)
        return "bmp";
    return {};
}

void readCover(const mpg123_id3v2& v2, SongTags& tags)
{
    const mpg123_picture* chosen = nullptr;
    for (size_t i = 0; i < v2.pictures; ++i) {
        const mpg123_picture& picture = v2.picture[i];
        if (!picture.data || picture.size == 0 || picture.size > MaxCoverBytes ||
            pictureType(picture.data, picture.size).empty())
            continue;
        if (!chosen || (picture.type == mpg123_id3_pic_front_cover && chosen->type != mpg123_id3_pic_front_cover))
            chosen = &picture;
    }
    if (!chosen)
        return;
    tags.cover.assign(chosen->data, chosen->data + chosen->size);
    tags.coverType = pictureType(chosen->data, chosen->size);
}

void readV2(const mpg123_id3v2& v2, SongTags& tags)
{
    for (size_t i = 0; i < v2.texts; ++i) {
        const mpg123_text& frame = v2.text[i];
        const std::string_view id(frame.id, 4);
        // A later frame of the same kind replaces an earlier one.
        if (id == "TIT2" || id == "TALB" || id == "TRCK") {
            const std::vector<std::string> values = frameValues(frame.text);
            const std::string first = values.empty() ? std::string() : values.front();
            if (id == "TIT2")
                tags.title = first;
            else if (id == "TALB")
                tags.album = first;
            else
                tags.trackNumber = trackOf(first);
        } else if (id == "TPE1") {
            tags.artists = frameValues(frame.text);
        }
    }
    readCover(v2, tags);
}

void readV1(const mpg123_id3v1& v1, SongTags& tags)
{
    if (std::memcmp(v1.tag, "TAG", 3) != 0)
        return;
    if (tags.title.empty())
        tags.title = v1Field(v1.title, sizeof v1.title);
    if (tags.artists.empty()) {
        if (std::string artist = v1Field(v1.artist, sizeof v1.artist); !artist.empty())
            tags.artists.push_back(std::move(artist));
    }
    if (tags.album.empty())
        tags.album = v1Field(v1.album, sizeof v1.album);
    // ID3v1.1 keeps the track number in the comment's last byte.
    if (tags.trackNumber == 0 && v1.comment[28] == 0)
        tags.trackNumber = static_cast<unsigned char>(v1.comment[29]);
}

} // namespace

SongTags ReadSongTags(const std::string& path)
{
    SongTags tags;
    // Non-blocking, so a FIFO put in place of the file cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return tags;
    const std::unique_ptr<int, FileCloser> closer(new int(fd));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return tags;

    int error = MPG123_OK;
    const std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &error));
    if (!handle)
        return tags;
    long flags = MPG123_QUIET | MPG123_PLAIN_ID3TEXT;
    const unsigned long tagSize = leadingTagSize(fd);
    // A tag that claims more than the file holds would have libmpg123 set
    // aside memory for all it claims before it finds the file too short.
    if (tagSize > static_cast<unsigned long>(info.st_size))
        flags |= MPG123_SKIP_ID3V2;
    else if (tagSize <= MaxTagBytesWithPictures)
        flags |= MPG123_PICTURE;
    if (mpg123_param(handle.get(), MPG123_ADD_FLAGS, flags, 0) != MPG123_OK ||
        mpg123_open_fd(handle.get(), fd) != MPG123_OK)
        return tags;
    // Looking for the first frame reads the ID3v2 tag in front of it; the
    // ID3v1 tag at the end was read by the open.
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    mpg123_getformat(handle.get(), &rate, &channels, &encoding);

    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if (mpg123_id3(handle.get(), &v1, &v2) != MPG123_OK)
        return tags;
    if (v2)
        readV2(*v2, tags);
    if (v1)
        readV1(*v1, tags);
    return tags;
}
