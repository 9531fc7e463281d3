// The skin's picture files as the program carries them: their formats, sizes,
// colour depths and byte counts, read straight from the bytes so that a
// mistake in the drawing program cannot hide behind the decoder.
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

QByteArray resource(const QString& name)
{
    QFile file(":/skin/" + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Numbers of the file's bytes; 0 past its end, which the checks then catch.
template <typename T>
T read(const QByteArray& d, qsizetype at, bool bigEndian)
{
    if (at < 0 || at + qsizetype(sizeof(T)) > d.size())
        return 0;
    T value;
    std::memcpy(&value, d.constData() + at, sizeof(T));
    return bigEndian ? qFromBigEndian(value) : qFromLittleEndian(value);
}

quint16 u16le(const QByteArray& d, qsizetype at)
{
    return read<quint16>(d, at, false);
}
quint32 u32le(const QByteArray& d, qsizetype at)
{
    return read<quint32>(d, at, false);
}
quint16 u16be(const QByteArray& d, qsizetype at)
{
    return read<quint16>(d, at, true);
}

// A test name from the case's file name: "play_normal.ico" gives play_normal_ico.
template <typename File>
std::string nameOfFile(const ::testing::TestParamInfo<File>& info)
{
    return QByteArray(info.param.name).replace('.', '_').toStdString();
}

struct IcoFile {
    const char* name;
    qsizetype bytes;
    std::vector<int> sizes; // in file order
    int bits;
};

void PrintTo(const IcoFile& f, std::ostream* os)
{
    *os << f.name << ", " << f.bytes << " bytes, " << f.bits << "-bit, sizes";
    for (int size : f.sizes)
        *os << ' ' << size;
}

const IcoFile IcoFiles[] = {
    {"program.ico", 99678, {128, 64, 48, 32, 16}, 32},
    {"play_normal.ico", 2462, {24}, 32},
    {"play_hover.ico", 2462, {24}, 32},
    {"pause_normal.ico", 1430, {18}, 32},
    {"pause_hover.ico", 1142, {18}, 24},
    {"resume_normal.ico", 1430, {18}, 32},
    {"resume_hover.ico", 1430, {18}, 32},
    {"previous_normal.ico", 1430, {18}, 32},
    {"previous_hover.ico", 1430, {18}, 32},
    {"next_normal.ico", 1430, {18}, 32},
    {"next_hover.ico", 1430, {18}, 32},
    {"mute_normal.ico", 1142, {18}, 24},
    {"mute_hover.ico", 1142, {18}, 24},
    {"exit_normal.ico", 1430, {18}, 32},
    {"exit_hover.ico", 1430, {18}, 32},
};

class SkinIco : public ::testing::TestWithParam<IcoFile> {};

// Each image is a bitmap (BITMAPINFOHEADER, no PNG), of its size twice over
// for the colour rows and the mask, uncompressed, of the stated depth.
TEST_P(SkinIco, FormatSizesDepthAndBytes)
{
    const IcoFile& want = GetParam();
    const QByteArray data = resource(want.name);
    ASSERT_EQ(data.size(), want.bytes) << want.name;
    ASSERT_EQ(u16le(data, 0), 0);
    ASSERT_EQ(u16le(data, 2), 1);
    ASSERT_EQ(u16le(data, 4), want.sizes.size());
    for (std::size_t i = 0; i < want.sizes.size(); ++i) {
        SCOPED_TRACE(want.sizes[i]);
        const qsizetype entry = 6 + 16 * qsizetype(i);
        const int size = want.sizes[i];
        EXPECT_EQ(uchar(data[entry]), size);
        EXPECT_EQ(uchar(data[entry + 1]), size);
        EXPECT_EQ(u16le(data, entry + 6), want.bits);
        const quint32 length = u32le(data, entry + 8), offset = u32le(data, entry + 12);
        ASSERT_LE(quint64(offset) + length, quint64(data.size()));
        const int colourStride = (size * want.bits + 31) / 32 * 4, maskStride = (size + 31) / 32 * 4;
        EXPECT_EQ(length, quint32(40 + (colourStride + maskStride) * size));
        EXPECT_EQ(u32le(data, offset), 40u);
        EXPECT_EQ(u32le(data, offset + 4), quint32(size));
        EXPECT_EQ(u32le(data, offset + 8), quint32(2 * size));
        EXPECT_EQ(u16le(data, offset + 14), want.bits);
        EXPECT_EQ(u32le(data, offset + 16), 0u);
    }
}

// The 32-bit pictures have transparent surroundings and soft edges: their
// corners have alpha 0 and some pixels are neither clear nor opaque. The
// 24-bit ones are opaque: white corners and an empty mask.
TEST_P(SkinIco, SurroundingsByDepth)
{
    const IcoFile& want = GetParam();
    const QByteArray data = resource(want.name);
    ASSERT_EQ(data.size(), want.bytes);
    const qsizetype offset = u32le(data, 6 + 12);
    const int size = want.sizes.front();
    const qsizetype pixels = offset + 40;
    const int colourStride = (size * want.bits + 31) / 32 * 4, maskStride = (size + 31) / 32 * 4;
    const auto pixel = [&](int x, int y) { // y counted from the top
        return data.constData() + pixels + qsizetype(colourStride) * (size - 1 - y) + x * (want.bits / 8);
    };
    const int corners[4][2] = {{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}};
    if (want.bits == 32) {
        for (const auto& c : corners)
            EXPECT_EQ(uchar(pixel(c[0], c[1])[3]), 0) << c[0] << "," << c[1];
        int soft = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                soft += uchar(pixel(x, y)[3]) > 0 && uchar(pixel(x, y)[3]) < 255;
        EXPECT_GT(soft, size) << "edges should blend into the background";
    } else {
        for (const auto& c : corners) {
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_EQ(uchar(pixel(c[0], c[1])[channel]), 255) << c[0] << "," << c[1];
        }
        const QByteArray mask = data.mid(pixels + qsizetype(colourStride) * size, qsizetype(maskStride) * size);
        EXPECT_EQ(mask, QByteArray(mask.size(), '\0'));
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, SkinIco, ::testing::ValuesIn(IcoFiles), nameOfFile<IcoFile>);

struct JpegFile {
    const char* name;
    qsizetype bytes;
    int width, height;
};

void PrintTo(const JpegFile& f, std::ostream* os)
{
    *os << f.name << ", " << f.bytes << " bytes, " << f.width << 'x' << f.height;
}

class SkinJpeg : public ::testing::TestWithParam<JpegFile> {};

// JFIF 1.01 at 96 dots per inch, baseline, three components with the
// chroma halved both ways.
TEST_P(SkinJpeg, FormatSizeSamplingAndBytes)
{
    const JpegFile& want = GetParam();
    const QByteArray data = resource(want.name);
    ASSERT_EQ(data.size(), want.bytes);
    ASSERT_EQ(u16be(data, 0), 0xFFD8);
    ASSERT_EQ(u16be(data, 2), 0xFFE0);
    EXPECT_EQ(data.mid(6, 5), QByteArray("JFIF", 5));
    EXPECT_EQ(uchar(data[11]), 1);
    EXPECT_EQ(uchar(data[12]), 1);
    EXPECT_EQ(uchar(data[13]), 1) << "density in dots per inch";
    EXPECT_EQ(u16be(data, 14), 96);
    EXPECT_EQ(u16be(data, 16), 96);

    bool sawFrame = false;
    for (qsizetype at = 2; at + 4 <= data.size() && !sawFrame;) {
        ASSERT_EQ(uchar(data[at]), 0xFF);
        const uchar marker = uchar(data[at + 1]);
        ASSERT_TRUE(marker != 0xDA) << "scan before any frame header";
        ASSERT_TRUE(marker < 0xC1 || marker > 0xCF || marker == 0xC4 || marker == 0xCC)
            << "frame other than baseline: " << int(marker);
        if (marker == 0xC0) {
            sawFrame = true;
            EXPECT_EQ(uchar(data[at + 4]), 8);
            EXPECT_EQ(u16be(data, at + 5), want.height);
            EXPECT_EQ(u16be(data, at + 7), want.width);
            ASSERT_EQ(uchar(data[at + 9]), 3);
            EXPECT_EQ(uchar(data[at + 11]), 0x22);
            EXPECT_EQ(uchar(data[at + 14]), 0x11);
            EXPECT_EQ(uchar(data[at + 17]), 0x11);
        }
        at += 2 + u16be(data, at + 2);
    }
    EXPECT_TRUE(sawFrame);
    EXPECT_EQ(u16be(data, data.size() - 2), 0xFFD9);
}

INSTANTIATE_TEST_SUITE_P(Pictures, SkinJpeg,
                         ::testing::Values(JpegFile{"sky_upper.jpg", 4177, 345, 61},
                                           JpegFile{"sky_lower.jpg", 5615, 351, 58}),
                         nameOfFile<JpegFile>);

} // namespace
