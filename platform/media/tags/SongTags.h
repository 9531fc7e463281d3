#pragma once

#include <string>
#include <vector>

// What a song's ID3 tags say about it. Texts are UTF-8; a field the file
// does not have is empty (trackNumber 0).
struct SongTags {
    std::string title;
    std::vector<std::string> artists;
    std::string album;
    int trackNumber = 0;
    // The cover: the front-cover picture, else the first usable one; empty
    // when there is none. coverType is the file name extension its bytes
    // show it to be ("jpg", "png", "gif", "webp" or "bmp").
    std::vector<unsigned char> cover;
    std::string coverType;

    bool operator==(const SongTags&) const = default;
};

// Pictures larger than this are ignored.
constexpr size_t MaxCoverBytes = 16 * 1024 * 1024;

// Reads the ID3v2 tag (2.2 to 2.4) a file starts with and its ID3v1 tag,
// as the common tag libraries read them; a field of the ID3v2 tag wins
// over the same field of the ID3v1 tag. Frames of one kind add up: every
// artist of every artist frame is kept, in order, the first title is the
// title. path is the file name's bytes. A file that is missing, not a
// regular file or holds no readable tag gives empty tags. Of a broken tag,
// what can be read is read: a frame of an unknown or invalid id is passed
// over, a frame or tag that claims more bytes than there are gives what
// there is; compressed and encrypted frames, what a text frame holds past
// 64 KiB, values of a field past 256 and pictures of a format not known
// are left out. It reads the file and may take a while: call it off the
// GUI thread. Safe to call from several threads at once.
SongTags ReadSongTags(const std::string& path);
