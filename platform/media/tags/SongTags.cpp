#include "platform/media/tags/SongTags.h"

#include "platform/media/tags/TagText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// No more of a tag than this is read: a picture larger than a cover may be
// is ignored anyway, and what lies beyond would cost memory for nothing.
constexpr size_t MaxTagBytes = 64 * 1024 * 1024;

// No title, artist or album runs to this many bytes: a value this long,
// and whatever a frame holds past this point, is broken, and would only
// flood the desktop's media panel.
constexpr size_t MaxTextFrameBytes = 64 * 1024;

// No song has more artists than this; values past it are left out, so that
// a broken tag of many thousand values costs no time.
constexpr size_t MaxValues = 256;

constexpr unsigned char FrontCover = 3;

enum Encoding : unsigned char { Latin1 = 0, Utf16 = 1, Utf16BigEndian = 2, Utf8 = 3 };

struct FileCloser {
    void operator()(int* fd) const
    {
        ::close(*fd);
        delete fd;
    }
};

// Up to size bytes of the file from offset on, fewer where it ends first.
std::string readAt(int fd, off_t offset, size_t size)
{
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes.data() + done, size - done, offset + off_t(done));
        if (got <= 0)
            break;
        done += size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

unsigned long bigEndian(std::string_view bytes)
{
    unsigned long value = 0;
    for (char b : bytes)
        value = (value << 8) | static_cast<unsigned char>(b);
    return value;
}

// A size of 7-bit bytes (ID3's "synchsafe" integer). A set high bit makes
// it no such size: with strict, the result is then -1, else that bit is
// dropped.
long synchsafe(std::string_view bytes, bool strict)
{
    long value = 0;
    for (char b : bytes) {
        const auto byte = static_cast<unsigned char>(b);
        if (strict && (byte & 0x80))
            return -1;
        value = (value << 7) | (byte & 0x7F);
    }
    return value;
}

// Undoes unsynchronisation: each 0xFF 0x00 back to 0xFF.
std::string resynchronised(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (bytes[i] == '\xFF' && i + 1 < bytes.size() && bytes[i + 1] == '\0')
            ++i;
    }
    return out;
}

bool isFrameIdCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool isFrameId(std::string_view id)
{
    return std::all_of(id.begin(), id.end(), isFrameIdCharacter);
}

// Where the value that starts at from ends in text of the given encoding:
// at its null character (two bytes, at an even distance, in UTF-16), or at
// the end. The terminator's width is returned in width.
size_t valueEnd(std::string_view text, size_t from, unsigned char encoding, size_t& width)
{
    width = (encoding == Utf16 || encoding == Utf16BigEndian) ? 2 : 1;
    for (size_t i = from; i + width <= text.size(); i += width) {
        if (text[i] == 0 && (width == 1 || text[i + 1] == 0))
            return i;
    }
    width = 0;
    return text.size();
}

std::string decodedValue(std::string_view bytes, unsigned char encoding)
{
    switch (encoding) {
    case Latin1: return EightBitTagTextToUtf8(bytes);
    case Utf16: return Utf16TagTextToUtf8(bytes, false);
    case Utf16BigEndian: return Utf16TagTextToUtf8(bytes, true);
    default: return WithoutC1Controls(bytes);
    }
}

// The values of a text frame's body: its encoding byte, then the texts,
// each ended by a null character of that encoding (the last need not be),
// those that end within the first MaxTextFrameBytes. Empty values are
// kept, as they count where frames are merged.
std::vector<std::string> textValues(std::string_view body)
{
    std::vector<std::string> values;
    if (body.empty() || static_cast<unsigned char>(body[0]) > Utf8)
        return values;
    const auto encoding = static_cast<unsigned char>(body[0]);
    const std::string_view text = body.substr(1, MaxTextFrameBytes + 2);
    size_t start = 0;
    while (start < text.size()) {
        size_t width = 0;
        const size_t end = valueEnd(text, start, encoding, width);
        if (end > MaxTextFrameBytes)
            break;
        values.push_back(decodedValue(text.substr(start, end - start), encoding));
        start = end + width;
        if (width == 0)
            break;
    }
    return values;
}

// "3", "3/12" or " 3 /12" gives 3; anything else, 0.
int trackOf(const std::string& text)
{
    std::string_view number(text);
    number = number.substr(0, number.find('/'));
    const char* blanks = " \t\n\r\v\f";
    number.remove_prefix(std::min(number.find_first_not_of(blanks), number.size()));
    number = number.substr(0, number.find_last_not_of(blanks) + 1);
    if (!number.empty() && number[0] == '+')
        number.remove_prefix(1);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return std::stoi(std::string(number));
}

// The picture format its bytes show, as a file name extension; empty when
// they are no picture this reader knows.
std::string pictureType(std::string_view data)
{
    const auto startsWith = [&](std::string_view magic, size_t at = 0) {
        return data.size() >= at + magic.size() && data.substr(at, magic.size()) == magic;
    };
    if (startsWith("\xFF\xD8\xFF"))
        return "jpg";
    if (startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return "gif";
    if (startsWith("RIFF") && startsWith("WEBP", 8))
        return "webp";
    if (startsWith("BM") && data.size() > 26)
        return "bmp";
    return {};
}

enum class Field { None, Title, Artist, Album, Track, Picture, OldPicture };

// What a frame id stands for. ID3v2.2's three-letter ids also count in
// later versions with a null after them, as some writers put them there.
Field fieldOf(std::string_view id)
{
    if (id.size() == 4 && id[3] == '\0')
        id.remove_suffix(1);
    static constexpr std::pair<std::string_view, Field> ids[] = {
        {"TIT2", Field::Title},   {"TPE1", Field::Artist},   {"TALB", Field::Album}, {"TRCK", Field::Track},
        {"APIC", Field::Picture}, {"TT2", Field::Title},     {"TP1", Field::Artist}, {"TAL", Field::Album},
        {"TRK", Field::Track},    {"PIC", Field::OldPicture}};
    for (const auto& [name, field] : ids) {
        if (name == id)
            return field;
    }
    return Field::None;
}

// The fields of an ID3v2 tag as its frames give them, frame by frame.
class V2Fields {
public:
    void take(Field field, std::string_view body)
    {
        if (field == Field::Picture || field == Field::OldPicture) {
            takePicture(field, body);
            return;
        }
        std::vector<std::string>& values = field == Field::Title    ? m_titles
                                           : field == Field::Artist ? m_artists
                                           : field == Field::Album  ? m_albums
                                                                    : m_tracks;
        // Frames of one kind make one list of values: a later frame adds
        // the values the list does not hold yet.
        const bool first = values.empty();
        for (std::string& value : textValues(body)) {
            if (values.size() == MaxValues)
                break;
            if (first || std::find(values.begin(), values.end(), value) == values.end())
                values.push_back(std::move(value));
        }
    }

    void fill(SongTags& tags) const
    {
        tags.title = firstOf(m_titles);
        tags.album = firstOf(m_albums);
        tags.trackNumber = trackOf(firstOf(m_tracks));
        for (const std::string& artist : m_artists) {
            if (!artist.empty())
                tags.artists.push_back(artist);
        }
        if (!m_cover.empty()) {
            tags.cover.assign(m_cover.begin(), m_cover.end());
            tags.coverType = pictureType(m_cover);
        }
    }

private:
    static std::string firstOf(const std::vector<std::string>& values)
    {
        const auto found = std::find_if(values.begin(), values.end(), [](const std::string& v) { return !v.empty(); });
        return found == values.end() ? std::string() : *found;
    }

    // The front cover wins, else the first picture of a format known.
    // ID3v2.2 names the format in three letters where later versions give
    // a MIME type; either way the bytes tell.
    void takePicture(Field field, std::string_view body)
    {
        if (m_coverIsFront || body.size() < 2 || static_cast<unsigned char>(body[0]) > Utf8)
            return;
        const auto encoding = static_cast<unsigned char>(body[0]);
        size_t at = 1;
        if (field == Field::OldPicture) {
            at += 3;
        } else {
            const size_t mimeEnd = body.find('\0', at);
            if (mimeEnd == std::string_view::npos)
                return;
            at = mimeEnd + 1;
        }
        if (at >= body.size())
            return;
        const auto kind = static_cast<unsigned char>(body[at]);
        const std::string_view rest = body.substr(at + 1);
        size_t width = 0;
        const size_t descriptionEnd = valueEnd(rest, 0, encoding, width);
        const std::string_view data = rest.substr(std::min(rest.size(), descriptionEnd + width));
        if (data.empty() || data.size() > MaxCoverBytes || pictureType(data).empty())
            return;
        if (m_cover.empty() || kind == FrontCover) {
            m_cover.assign(data);
            m_coverIsFront = kind == FrontCover;
        }
    }

    std::vector<std::string> m_titles, m_artists, m_albums, m_tracks;
    std::string m_cover;
    bool m_coverIsFront = false;
};

// The frame sizes of an ID3v2.4 tag are 7-bit bytes, but some writers put
// plain 32-bit sizes there. Walks the frames both ways and tells whether
// the plain reading finds more frames, or as many while the 7-bit one runs
// past the end.
bool hasPlainFrameSizes(std::string_view frames)
{
    struct Walk {
        int frames = 0;
        bool clean = false;
    };
    const auto walk = [&](bool plain) {
        Walk result;
        size_t at = 0;
        while (at + 10 <= frames.size()) {
            const std::string_view header = frames.substr(at, 10);
            if (header.substr(0, 4) == std::string_view("\0\0\0\0", 4))
                break;
            const unsigned long size = plain ? bigEndian(header.substr(4, 4)) : synchsafe(header.substr(4, 4), false);
            if (isFrameId(header.substr(0, 4)))
                ++result.frames;
            if (size > frames.size() - at - 10)
                return result;
            at += 10 + size;
        }
        result.clean = true;
        return result;
    };
    const Walk synchsafeWalk = walk(false), plainWalk = walk(true);
    return plainWalk.frames > synchsafeWalk.frames ||
           (plainWalk.frames == synchsafeWalk.frames && plainWalk.clean && !synchsafeWalk.clean);
}

// The frames of an ID3v2 tag, after its header (and, where the tag is
// unsynchronised as a whole, resynchronised). A frame that runs past the
// end of the tag gives what it holds up to there; frames of unknown ids,
// empty ones and those compressed or encrypted are passed over.
void readFrames(int version, bool unsynchronised, std::string_view frames, V2Fields& fields)
{
    const size_t headerSize = version == 2 ? 6 : 10;
    const size_t idSize = version == 2 ? 3 : 4;
    const bool plainSizes = version < 4 || hasPlainFrameSizes(frames);
    size_t at = 0;
    while (at + headerSize <= frames.size()) {
        const std::string_view header = frames.substr(at, headerSize);
        const std::string_view id = header.substr(0, idSize);
        // Padding.
        if (id.find_first_not_of('\0') == std::string_view::npos)
            break;
        const std::string_view sizeBytes = header.substr(idSize, version == 2 ? 3 : 4);
        const unsigned long size = plainSizes ? bigEndian(sizeBytes) : synchsafe(sizeBytes, false);
        std::string_view body = frames.substr(at + headerSize, size);
        at = size > frames.size() - at - headerSize ? frames.size() : at + headerSize + size;
        const Field field = fieldOf(id);
        if (field == Field::None || body.empty())
            continue;
        const unsigned flags = version == 2 ? 0 : unsigned(bigEndian(header.substr(8, 2)));
        // A frame's group byte is not looked for: the tag libraries read
        // the frame as if it had none.
        std::string resynched;
        if (version == 3) {
            // Compressed, encrypted.
            if (flags & 0x00C0)
                continue;
        } else if (version == 4) {
            if (flags & 0x000C)
                continue;
            // The size of the data before unsynchronisation.
            if (flags & 0x0001)
                body.remove_prefix(std::min<size_t>(4, body.size()));
            if ((flags & 0x0002) || unsynchronised) {
                resynched = resynchronised(body);
                body = resynched;
            }
        }
        fields.take(field, body);
    }
}

// Reads the ID3v2 tag the file starts with; a tag after it is not read, as
// the tag libraries read none. A tag that claims more than the file holds
// gives the frames it does hold.
void readV2(int fd, off_t fileSize, SongTags& tags)
{
    const std::string header = readAt(fd, 0, 10);
    if (header.size() < 10 || header.compare(0, 3, "ID3") != 0)
        return;
    const int version = static_cast<unsigned char>(header[3]);
    const long size = synchsafe(std::string_view(header).substr(6, 4), true);
    if (version < 2 || version > 4 || size < 0)
        return;
    const auto flags = static_cast<unsigned char>(header[5]);
    const bool unsynchronised = flags & 0x80;
    std::string tag = readAt(fd, 10, std::min({size_t(size), size_t(fileSize - 10), MaxTagBytes}));
    if (unsynchronised && version < 4)
        tag = resynchronised(tag);
    std::string_view frames = tag;
    // An extended header, unless what follows is a frame after all: some
    // writers set the flag and write none.
    if (version > 2 && (flags & 0x40) && frames.size() >= 4 && !isFrameId(frames.substr(0, 4))) {
        const unsigned long extended =
            version == 3 ? 4 + bigEndian(frames.substr(0, 4)) : std::max(4l, synchsafe(frames.substr(0, 4), false));
        frames.remove_prefix(std::min<size_t>(extended, frames.size()));
    }
    V2Fields fields;
    readFrames(version, unsynchronised, frames, fields);
    fields.fill(tags);
}

// An ID3v1 field: its bytes up to the first null, without the blanks
// around them.
std::string v1Field(std::string_view field)
{
    field = field.substr(0, std::min(field.find('\0'), field.size()));
    const char* blanks = " \t\n\r\v\f";
    const size_t first = field.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    field = field.substr(first, field.find_last_not_of(blanks) - first + 1);
    return EightBitTagTextToUtf8(field);
}

// The ID3v1 tag, the file's last 128 bytes, fills in the fields the ID3v2
// tag left empty.
void readV1(int fd, off_t fileSize, SongTags& tags)
{
    if (fileSize < 128)
        return;
    const std::string v1 = readAt(fd, fileSize - 128, 128);
    if (v1.size() < 128 || v1.compare(0, 3, "TAG") != 0)
        return;
    const std::string_view bytes = v1;
    if (tags.title.empty())
        tags.title = v1Field(bytes.substr(3, 30));
    if (tags.artists.empty()) {
        if (std::string artist = v1Field(bytes.substr(33, 30)); !artist.empty())
            tags.artists.push_back(std::move(artist));
    }
    if (tags.album.empty())
        tags.album = v1Field(bytes.substr(63, 30));
    // ID3v1.1 keeps the track number in the comment's last byte, after a
    // null.
    if (tags.trackNumber == 0 && bytes[125] == 0)
        tags.trackNumber = static_cast<unsigned char>(bytes[126]);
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
    if (info.st_size >= 10)
        readV2(fd, info.st_size, tags);
    readV1(fd, info.st_size, tags);
    return tags;
}
