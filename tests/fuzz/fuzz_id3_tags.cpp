// Feeds arbitrary bytes to the tag reader as the contents of a song file,
// and to the readings of tag texts. Everything read must come out as valid
// UTF-8 without C1 control characters, and a cover only with its type and
// within its limit.

#include "platform/media/tags/SongTags.h"
#include "platform/media/tags/TagText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void checkText(const std::string& text)
{
    check(ValidUtf8(text) == text);
    check(WithoutC1Controls(text) == text);
}

// One file in memory for every input, opened by the reader by its path.
const std::string& songPath()
{
    static const std::string path = [] {
        const int fd = ::memfd_create("fuzz-song.mp3", MFD_CLOEXEC);
        check(fd >= 0);
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The text rules see the start of the input only: they read text
    // character by character, and inputs the size of a song would leave
    // little time for the tag reader.
    const std::string_view bytes(reinterpret_cast<const char*>(data), std::min<size_t>(size, 512));
    checkText(Latin1TagTextToUtf8(bytes));
    checkText(EightBitTagTextToUtf8(bytes));
    checkText(Utf16TagTextToUtf8(bytes, false));
    checkText(Utf16TagTextToUtf8(bytes, true));
    checkText(WithoutC1Controls(bytes));

    const std::string& path = songPath();
    const int fd = std::stoi(path.substr(path.rfind('/') + 1));
    check(::ftruncate(fd, 0) == 0);
    check(::pwrite(fd, data, size, 0) == ssize_t(size));

    const SongTags tags = ReadSongTags(path);
    checkText(tags.title);
    checkText(tags.album);
    for (const std::string& artist : tags.artists) {
        check(!artist.empty());
        checkText(artist);
    }
    check(tags.trackNumber >= 0);
    check(tags.cover.size() <= MaxCoverBytes);
    check(tags.cover.empty() == tags.coverType.empty());
    return 0;
}
