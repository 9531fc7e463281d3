// The tags of a song as the desktop's media controls show them: every ID3
// version and text encoding of the fixtures in tags/, the cover chosen and
// its bytes, and files and tags that are broken in the ways that matter.
// Then a table of every shape of tag, read beside mutagen, the tag library
// of Debian's python3-mutagen: the player reads what it reads, except
// where a row says why the player is right.

#include "platform/media/tags/SongTags.h"
#include "tests/media/MediaTestSupport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace media_test;

namespace {

std::vector<unsigned char> bytesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string tagFixture(const std::string& name)
{
    return fixture("tags/" + name);
}

struct Expected {
    const char* file;
    std::string title;
    std::vector<std::string> artists;
    std::string album;
    int track;
    const char* cover; // the picture file in tags/, or nullptr
};

TEST(SongTags, EveryVersionAndEncodingReadsRight)
{
    const std::vector<Expected> table = {
        {"01 lame-v2.mp3", "Morning Light", {"Lime Grove"}, "Four Seasons", 3, nullptr},
        {"02 lame-v1.mp3", "Evening Rain", {"Lime Grove"}, "Four Seasons", 7, nullptr},
        {"03 lame-utf16.mp3", "春天的歌", {"青柚乐队"}, "四季", 1, nullptr},
        {"04 gbk-latin1.mp3", "夏夜", {"青柚乐队"}, "四季", 2, nullptr},
        {"05 gbk-v1.mp3", "秋风", {"青柚乐队"}, "四季", 5, nullptr},
        {"06 latin1.mp3", "Café", {"José"}, "À la carte", 0, nullptr},
        {"07 v24.mp3", "冬日", {"青柚乐队", "小柚"}, "四季", 4, nullptr},
        {"08 v22.mp3", "Old Format", {"青柚乐队"}, "Archive", 9, nullptr},
        {"09 cover.mp3", "With Cover", {}, "", 0, "front.png"},
        {"10 cover-again.mp3", "Same Cover", {}, "", 0, "front.png"},
        {"11 cover-first.mp3", "First Picture", {}, "", 0, "other.png"},
        // The picture that is a link and the unknown encoding are left
        // out, the frame past the tag's end gives what the tag holds of
        // it; the title before them is read.
        {"12 broken-frames.mp3", "Survivor", {}, "Read Short", 0, nullptr},
        // The tag claims 4 MB of a 4 KB file: its frame that is there is
        // read, the ID3v1 tag fills in the artist.
        {"13 past-end.mp3", "Head Title", {"Tail Artist"}, "", 0, nullptr},
        {"14 no-tags.mp3", "", {}, "", 0, nullptr},
    };
    for (const Expected& row : table) {
        SCOPED_TRACE(row.file);
        const SongTags tags = ReadSongTags(tagFixture(row.file));
        EXPECT_EQ(tags.title, row.title);
        EXPECT_EQ(tags.artists, row.artists);
        EXPECT_EQ(tags.album, row.album);
        EXPECT_EQ(tags.trackNumber, row.track);
        if (row.cover) {
            EXPECT_EQ(tags.cover, bytesOf(tagFixture(row.cover)));
            EXPECT_EQ(tags.coverType, "png");
        } else {
            EXPECT_TRUE(tags.cover.empty());
            EXPECT_TRUE(tags.coverType.empty());
        }
    }
}

// An ID3v2.3 tag of the given frames (each id, then its body) in front of
// a real song.
std::vector<unsigned char> taggedSong(const std::vector<std::pair<std::string, std::vector<unsigned char>>>& frames)
{
    std::vector<unsigned char> body;
    for (const auto& [id, data] : frames) {
        body.insert(body.end(), id.begin(), id.end());
        const size_t size = data.size();
        for (int shift : {24, 16, 8, 0})
            body.push_back(static_cast<unsigned char>(size >> shift));
        body.push_back(0);
        body.push_back(0);
        body.insert(body.end(), data.begin(), data.end());
    }
    std::vector<unsigned char> file = {'I', 'D', '3', 3, 0, 0};
    for (int shift : {21, 14, 7, 0})
        file.push_back(static_cast<unsigned char>((body.size() >> shift) & 127));
    file.insert(file.end(), body.begin(), body.end());
    const std::vector<unsigned char> song = bytesOf(tagFixture("14 no-tags.mp3"));
    file.insert(file.end(), song.begin(), song.end());
    return file;
}

std::vector<unsigned char> latin1Frame(const std::string& text)
{
    std::vector<unsigned char> body = {0};
    body.insert(body.end(), text.begin(), text.end());
    return body;
}

std::vector<unsigned char> pictureFrame(unsigned char kind, const std::vector<unsigned char>& picture)
{
    std::vector<unsigned char> body = {0};
    for (char c : std::string("image/png"))
        body.push_back(static_cast<unsigned char>(c));
    body.push_back(0);
    body.push_back(kind);
    body.push_back(0);
    body.insert(body.end(), picture.begin(), picture.end());
    return body;
}

TEST(SongTags, APictureOverSixteenMegabytesIsIgnored)
{
    TempDir dir;
    const std::vector<unsigned char> small = bytesOf(tagFixture("other.png"));
    std::vector<unsigned char> huge = bytesOf(tagFixture("front.png"));
    huge.resize(MaxCoverBytes + 1, 0);
    std::vector<unsigned char> largest = huge;
    largest.resize(MaxCoverBytes);

    // The oversized front cover is passed over for the small picture.
    const std::string over = dir.file("over.mp3");
    writeFile(over, taggedSong({{"TIT2", latin1Frame("Big Cover")},
                                {"APIC", pictureFrame(3, huge)},
                                {"APIC", pictureFrame(0, small)}}));
    SongTags tags = ReadSongTags(over);
    EXPECT_EQ(tags.title, "Big Cover");
    EXPECT_EQ(tags.cover, small);

    // One of exactly 16 MB is still taken.
    const std::string limit = dir.file("limit.mp3");
    writeFile(limit, taggedSong({{"APIC", pictureFrame(3, largest)}}));
    tags = ReadSongTags(limit);
    EXPECT_EQ(tags.cover.size(), MaxCoverBytes);
    EXPECT_EQ(tags.coverType, "png");
}

TEST(SongTags, BrokenTagsGiveWhatIsReadable)
{
    TempDir dir;
    const std::vector<unsigned char> good =
        taggedSong({{"TIT2", latin1Frame("Kept")}, {"TPE1", latin1Frame("Also Kept")}});

    // The file ends inside its tag, in the header of the second frame: the
    // first is read.
    const std::string cut = dir.file("cut.mp3");
    writeFile(cut, std::vector<unsigned char>(good.begin(), good.begin() + 30));
    SongTags expected;
    expected.title = "Kept";
    EXPECT_EQ(ReadSongTags(cut), expected);

    // A frame whose size runs past the tag gives what the tag holds of it.
    std::vector<unsigned char> overrun = taggedSong({{"TIT2", latin1Frame("Kept")}, {"TALB", latin1Frame("Lost")}});
    overrun[10 + 10 + 5 + 4] = 0x7F; // the TALB frame's size, high byte of the low word
    const std::string overrunFile = dir.file("overrun.mp3");
    writeFile(overrunFile, overrun);
    SongTags tags = ReadSongTags(overrunFile);
    EXPECT_EQ(tags.title, "Kept");
    EXPECT_EQ(tags.album, "Lost");

    // A title frame whose size runs far past the tag, over a picture
    // larger than any title: the title it begins with is read.
    std::vector<unsigned char> farOverrun =
        taggedSong({{"TIT2", latin1Frame(std::string("Kept\0", 5))},
                    {"APIC", pictureFrame(3, std::vector<unsigned char>(70000, 'x'))}});
    farOverrun[10 + 4] = 0x7F;
    writeFile(overrunFile, farOverrun);
    EXPECT_EQ(ReadSongTags(overrunFile).title, "Kept");

    // A title frame far longer than any title; the album beside it stays.
    const std::string longTitle = dir.file("long-title.mp3");
    writeFile(longTitle, taggedSong({{"TIT2", latin1Frame(std::string(70000, 'x'))}, {"TALB", latin1Frame("Album")}}));
    tags = ReadSongTags(longTitle);
    EXPECT_EQ(tags.title, "");
    EXPECT_EQ(tags.album, "Album");

    // Thousands of artists: the first 256 are kept.
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "artist" + std::to_string(i) + '\0';
    const std::string crowd = dir.file("crowd.mp3");
    writeFile(crowd, taggedSong({{"TPE1", latin1Frame(many)}, {"TPE1", latin1Frame(many)}}));
    tags = ReadSongTags(crowd);
    ASSERT_EQ(tags.artists.size(), 256u);
    EXPECT_EQ(tags.artists.front(), "artist0");
    EXPECT_EQ(tags.artists.back(), "artist255");

    // Empty frames, a frame of only an encoding byte, a picture without
    // data, and a track number that is no number.
    const std::string empty = dir.file("empty-frames.mp3");
    writeFile(empty, taggedSong({{"TIT2", {}},
                                 {"TPE1", {1}},
                                 {"TALB", {3, 0, 0}},
                                 {"TRCK", latin1Frame("x3")},
                                 {"APIC", pictureFrame(3, {})}}));
    EXPECT_EQ(ReadSongTags(empty), SongTags());

    // The fixture whose tag claims 256 MB.
    EXPECT_EQ(ReadSongTags(fixture("huge-id3.mp3")), SongTags());
}

TEST(SongTags, WhatIsNoSongGivesNoTags)
{
    TempDir dir;
    const std::string fifo = dir.file("fifo.mp3");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = dir.file("folder.mp3");
    std::filesystem::create_directory(folder);
    for (const std::string& path :
         {dir.file("missing.mp3"), fifo, folder, fixture("empty.mp3"), fixture("text.mp3"), fixture("garbage.mp3")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadSongTags(path), SongTags());
    }
}

// The tag libraries' python runs from Debian's own interpreter, where
// python3-mutagen installs it.
constexpr const char* Python = "/usr/bin/python3";

// Runs tests/media/tag_table.py with the arguments; its output.
QByteArray tagTable(const QStringList& arguments)
{
    QProcess python;
    python.start(Python, QStringList{QStringLiteral(QY_SOURCE_DIR "/tests/media/tag_table.py")} + arguments);
    const bool done = python.waitForFinished(60000);
    EXPECT_TRUE(done && python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0)
        << python.readAllStandardError().toStdString();
    return python.readAllStandardOutput();
}

// One song of the table, named after the shape of its tag, and what the
// player reads otherwise than mutagen, where it deliberately does.
struct Shape {
    const char* name;
    std::optional<std::string> title = {};
    std::optional<std::vector<std::string>> artists = {};
    std::optional<std::string> album = {};
    std::optional<int> track = {};
    const char* cover = nullptr; // a picture file of tags/
};

TEST(SongTags, EveryShapeReadsAsMutagenReadsIt)
{
    if (QProcess::execute(Python, {"-c", "import mutagen"}) != 0)
        GTEST_SKIP() << "python3-mutagen is not installed";
    const std::vector<Shape> table = {
        {"utf16-bom"},
        {"utf16-le-no-bom"},
        // Without a byte order mark mutagen always takes little-endian;
        // text that reads only as big-endian is big-endian.
        {"utf16-be-no-bom", "Tony Hawk VS Ninja", {{"青柚乐队"}}, "Big End"},
        {"utf16be-v24"},
        {"utf8-v24-several-values"},
        {"seven-artist-frames"},
        {"latin1"},
        // GBK in frames marked Latin-1, as Chinese collections hold it.
        {"gbk-in-latin1", "夏夜", {{"青柚乐队"}}, "四季"},
        // Bytes that are valid UTF-8 beyond ASCII are UTF-8 whatever the
        // frame says.
        {"utf8-in-latin1", "サンプル", {{"Björk"}}},
        // No title holds a C1 control character: these codes are
        // Windows-1252's.
        {"windows-1252-in-latin1", "“Quoted” – 5 €"},
        {"v22-pic"},
        {"v23-unsynchronised"},
        {"v24-unsynchronised-frames"},
        {"v23-extended-header"},
        {"v24-extended-header"},
        {"v24-plain-frame-sizes"},
        {"two-tags"},
        {"bad-frame-id"},
        {"frame-overruns-tag"},
        {"pictures-front-after-other"},
        // Bytes that are no picture cannot be shown: the picture that is
        // one is the cover.
        {"picture-unknown-format", {}, {}, {}, {}, "other.png"},
        // A comment of all 30 bytes ends in text, not in an ID3v1.1 track
        // number, which mutagen takes it for.
        {"id3v1-latin1", {}, {}, {}, 0},
        {"id3v1.1-gbk", "秋风", {{"青柚乐队"}}, "四季"},
        {"id3v1.1-utf8", "サンプルのタイトル", {{"歌手"}}},
        {"id3v2-and-id3v1"},
    };
    TempDir dir;
    const QString folder = QString::fromStdString(dir.file("shapes"));
    tagTable({"write", folder, QString::fromStdString(tagFixture("14 no-tags.mp3")),
              QString::fromStdString(tagFixture("front.png")), QString::fromStdString(tagFixture("other.png"))});
    QStringList songs;
    std::set<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString())) {
        songs << QString::fromStdString(entry.path().string());
        written.insert(entry.path().stem().string());
    }
    std::set<std::string> listed;
    for (const Shape& shape : table)
        listed.insert(shape.name);
    ASSERT_EQ(written, listed) << "every song the script writes has its row";

    const QJsonObject mutagen = QJsonDocument::fromJson(tagTable(QStringList{"read"} + songs)).object();
    for (const Shape& shape : table) {
        SCOPED_TRACE(shape.name);
        const QJsonObject theirs = mutagen.value(QString(shape.name) + ".mp3").toObject();
        ASSERT_FALSE(theirs.contains("error")) << theirs.value("error").toString().toStdString();
        const SongTags ours = ReadSongTags(dir.file("shapes/" + std::string(shape.name) + ".mp3"));

        std::vector<std::string> theirArtists;
        for (const QJsonValue& artist : theirs.value("artists").toArray())
            theirArtists.push_back(artist.toString().toStdString());
        const std::string theirCover = theirs.value("cover").toString().toStdString();
        const std::string ourCover =
            QByteArray(reinterpret_cast<const char*>(ours.cover.data()), qsizetype(ours.cover.size()))
                .toHex()
                .toStdString();
        // Where the player reads otherwise, mutagen must read otherwise
        // too, so that the row still says what it claims.
        const auto compare = [](const auto& our, const auto& their, const auto& deliberate, const char* field) {
            SCOPED_TRACE(field);
            if (deliberate) {
                EXPECT_EQ(our, *deliberate);
                EXPECT_NE(their, *deliberate);
            } else {
                EXPECT_EQ(our, their);
            }
        };
        compare(ours.title, theirs.value("title").toString().toStdString(), shape.title, "title");
        compare(ours.artists, theirArtists, shape.artists, "artists");
        compare(ours.album, theirs.value("album").toString().toStdString(), shape.album, "album");
        compare(ours.trackNumber, theirs.value("track").toInt(), shape.track, "track");
        std::optional<std::string> cover;
        if (shape.cover) {
            const std::vector<unsigned char> bytes = bytesOf(tagFixture(shape.cover));
            cover =
                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())).toHex().toStdString();
        }
        compare(ourCover, theirCover, cover, "cover");
        EXPECT_EQ(ours.cover.empty(), ours.coverType.empty());
    }
}

} // namespace
