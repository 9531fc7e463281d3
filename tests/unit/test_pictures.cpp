// Pictures turned into bitmaps: ICO images drawn onto white with their
// transparency, JPEG files decoded to 24 bits, and anything else refused.
#include "platform/toolkit/Pictures.h"

#include <QBuffer>
#include <QFile>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The ":/skin/" prefix reads from Qt's resource system, not the disk. A file that cannot be opened
// gives an empty array, so a missing resource surfaces later as a failed size check in the calling
// test.
QByteArray resource(const QString& name)
{
    QFile file(":/skin/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Appends the low byte first whatever the host's byte order, because ICO and bitmap fields are
// stored little-endian.
void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// The BITMAPINFOHEADER of an uncompressed image; its height counts the
// colour rows and the mask rows.
QByteArray bitmapHeader(int width, int height, int bits)
{
    QByteArray header;
    put32(header, 40);
    put32(header, width);
    put32(header, 2 * height);
    put16(header, 1);
    put16(header, bits);
    // Six 32-bit fields remain, which brings the header to the 40 bytes announced in its first
    // field (16 + 6 * 4). The first of them, at offset 16, is the compression, and 0 there means
    // uncompressed.
    for (int i = 0; i < 6; ++i)
        put32(header, 0);
    return header;
}

// An ICO file of one image: its header and directory entry, then the image
// (a bitmap or a PNG file).
QByteArray icoFile(int width, int height, int bits, const QByteArray& image)
{
    QByteArray file;
    put16(file, 0);
    put16(file, 1);
    put16(file, 1);
    // Width and height take one byte each in a directory entry, so this helper can only describe
    // sides up to 255.
    file.append(char(width)).append(char(height)).append('\0').append('\0');
    put16(file, 1);
    put16(file, bits);
    put32(file, image.size());
    // The image starts right after the 6-byte file header and the single 16-byte directory entry,
    // hence 22. This offset field itself lies at byte 18 of the file.
    put32(file, 22);
    return file + image;
}

// A one-image ICO file stored as a bitmap. Pixels are given top row first;
// `masked` pixels get their AND-mask bit set.
QByteArray makeIco(int width, int height, int bits, const std::vector<QRgb>& pixels,
                   const std::vector<bool>& masked = {})
{
    // Both strides round up to whole 4-byte units. Two pixels of 24 bits are 48 bits: (48 + 31) /
    // 32 * 4 = 8 bytes, of which 6 are colour and 2 padding. The mask uses one bit a pixel, so the
    // same row needs 4 bytes.
    const int colourStride = (width * bits + 31) / 32 * 4, maskStride = (width + 31) / 32 * 4;
    QByteArray image = bitmapHeader(width, height, bits);
    // Bitmap rows are stored bottom-up while `pixels` is top row first, so the loop runs from the
    // last row to the first. The mask loop below must use the same order, or mask bits would land
    // on the wrong rows.
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row;
        for (int x = 0; x < width; ++x) {
            const QRgb p = pixels[y * width + x];
            // Channels go in as blue, green, red, and alpha follows only at 32 bits. Three or four
            // bytes are written whatever `bits` says, so this helper suits depths 24 and 32 only;
            // the palette test builds its image by hand.
            row.append(char(qBlue(p))).append(char(qGreen(p))).append(char(qRed(p)));
            if (bits == 32)
                row.append(char(qAlpha(p)));
        }
        row.resize(colourStride, '\0');
        image += row;
    }
    for (int y = height - 1; y >= 0; --y) {
        QByteArray row(maskStride, '\0');
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 1 sets 0x40. An empty
            // `masked` leaves the whole mask clear; otherwise it needs one entry per pixel.
            if (!masked.empty() && masked[y * width + x])
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        }
        image += row;
    }
    return icoFile(width, height, bits, image);
}

// What a channel becomes when a pixel of that alpha is drawn over white.
int overWhite(int channel, int alpha)
{
    // Black at alpha 128 gives 255 * (1 - 128 / 255) = 127, while a channel of 255 stays 255 at
    // any alpha.
    return qRound(channel * alpha / 255.0 + 255 * (1 - alpha / 255.0));
}

void expectNear(QRgb actual, int r, int g, int b, int tolerance)
{
    EXPECT_NEAR(qRed(actual), r, tolerance);
    EXPECT_NEAR(qGreen(actual), g, tolerance);
    EXPECT_NEAR(qBlue(actual), b, tolerance);
}

TEST(IconToBitmap, BlendsEachPixelWithWhiteByItsAlpha)
{
    // Opaque blue, half-transparent blue, clear, a faint dark pixel, opaque white.
    const QByteArray ico = makeIco(5, 1, 32,
                                   {qRgba(0, 0, 255, 255), qRgba(0, 0, 255, 128), qRgba(10, 20, 30, 0),
                                    qRgba(0, 0, 0, 3), qRgba(255, 255, 255, 255)});
    const QImage bitmap = IconToBitmap(ico);
    ASSERT_EQ(bitmap.size(), QSize(5, 1));
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(0, 0, 255));
    // Expects about (127, 127, 255); the tolerance of 1 leaves room for a different rounding in
    // the blend.
    expectNear(bitmap.pixel(1, 0), overWhite(0, 128), overWhite(0, 128), 255, 1);
    EXPECT_EQ(bitmap.pixel(2, 0), qRgb(255, 255, 255)) << "transparent becomes pure white";
    // Black at alpha 3 comes to about 252 in each channel, so treating very low alpha as fully
    // clear would fail here.
    EXPECT_NE(bitmap.pixel(3, 0), qRgb(255, 255, 255)) << "a faint pixel is near white, not white";
    EXPECT_EQ(bitmap.pixel(4, 0), qRgb(255, 255, 255));
}

TEST(IconToBitmap, MaskMakesTransparentPixelsOfOpaqueImages)
{
    // All four pixels differ, so swapped rows, columns or channels would show. The masked one is
    // black, which can only turn white through its mask bit.
    const QByteArray ico = makeIco(2, 2, 24, {qRgb(200, 10, 10), qRgb(0, 0, 0), qRgb(10, 200, 10), qRgb(1, 2, 3)},
                                   {false, true, false, false});
    const QImage bitmap = IconToBitmap(ico);
    ASSERT_EQ(bitmap.size(), QSize(2, 2));
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(200, 10, 10));
    EXPECT_EQ(bitmap.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(bitmap.pixel(0, 1), qRgb(10, 200, 10)) << "rows are stored bottom-up";
    EXPECT_EQ(bitmap.pixel(1, 1), qRgb(1, 2, 3));
}

// Old 32-bit icons leave every alpha byte at 0 and rely on the mask alone.
TEST(IconToBitmap, ThirtyTwoBitsWithoutAlphaUseTheMask)
{
    // Both pixels have the same colour and alpha 0 and differ only in the mask. Blending by alpha
    // would turn both white, so the first one keeping its colour shows that the mask decided.
    const QByteArray ico = makeIco(2, 1, 32, {qRgba(50, 60, 70, 0), qRgba(50, 60, 70, 0)}, {false, true});
    const QImage bitmap = IconToBitmap(ico);
    ASSERT_EQ(bitmap.size(), QSize(2, 1));
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(50, 60, 70));
    EXPECT_EQ(bitmap.pixel(1, 0), qRgb(255, 255, 255));
}

// A 4-bit image: two pixels a row, each a palette index in one nibble.
TEST(IconToBitmap, ReadsPaletteImages)
{
    QByteArray image = bitmapHeader(3, 1, 4);
    // The 16-entry palette sits between the header and the pixels. Entry 1 is (200, 30, 20) and
    // entry 2 is (20, 200, 30).
    for (int i = 0; i < 16; ++i)
        put32(image, i == 1 ? 0x00C81E14 : i == 2 ? 0x0014C81E : 0); // 0x00RRGGBB read as B, G, R, 0
    // The high nibble is the left pixel, and the low nibble of the second byte is unused. The
    // explicit length keeps the zero padding, at which a plain string constructor would stop.
    image += QByteArray("\x12\x10\0\0", 4);                          // indices 1, 2, 1
    // Pixel 2 is bit 0x80 >> 2 = 0x20. Its index is 1, so without the mask it would come out as
    // (200, 30, 20).
    image += QByteArray("\x20\0\0\0", 4);                            // the third pixel is masked
    const QImage bitmap = IconToBitmap(icoFile(3, 1, 4, image));
    ASSERT_EQ(bitmap.size(), QSize(3, 1));
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(200, 30, 20));
    EXPECT_EQ(bitmap.pixel(1, 0), qRgb(20, 200, 30));
    EXPECT_EQ(bitmap.pixel(2, 0), qRgb(255, 255, 255));
}

TEST(IconToBitmap, ReadsPngImagesToo)
{
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(qRgba(0, 0, 0, 0));
    source.setPixel(1, 1, qRgba(255, 0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.save(&buffer, "PNG"));
    // The PNG data goes in without a bitmap header or mask, so the clear pixels can only be known
    // from the PNG's own alpha.
    const QImage bitmap = IconToBitmap(icoFile(3, 2, 32, png));
    ASSERT_EQ(bitmap.size(), QSize(3, 2));
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(bitmap.pixel(1, 1), qRgb(255, 0, 0));
}

TEST(IconToBitmap, TakesTheFirstImageOfTheProgramIcon)
{
    const QImage bitmap = IconToBitmap(resource("program.ico"));
    ASSERT_EQ(bitmap.size(), QSize(128, 128));
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(bitmap.pixel(64, 64), qRgb(255, 255, 255)) << "the hole in the disc";
    // This point is about 43 pixels from the centre (36 across, 24 up), clear of the hole and on
    // the coloured ring.
    const QRgb disc = bitmap.pixel(100, 40);
    EXPECT_GT(qGreen(disc), qRed(disc));
    EXPECT_GT(qGreen(disc), qBlue(disc));
}

TEST(IconFromIco, HoldsEveryImageOfTheProgramIcon)
{
    const QIcon icon = IconFromIco(resource("program.ico"));
    QList<QSize> sizes = icon.availableSizes();
    // Sorting makes the comparison independent of the order in which the icon reports its sizes;
    // the widths all differ, so width alone settles it.
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
    EXPECT_EQ(icon.pixmap(16, 16).toImage().pixelColor(0, 0).alpha(), 0) << "keeps the transparency";
}

struct Strip {
    const char* name;
    QSize size;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter in messages, instead
// of dumping the struct's bytes.
void PrintTo(const Strip& s, std::ostream* os)
{
    *os << s.name << ' ' << s.size.width() << 'x' << s.size.height();
}

class SkyStrip : public ::testing::TestWithParam<Strip> {};

TEST_P(SkyStrip, DecodesToItsSizeIn24BitsWithSkyColours)
{
    const QImage image = DecodeJpeg(resource(GetParam().name));
    ASSERT_EQ(image.size(), GetParam().size);
    EXPECT_EQ(image.format(), QImage::Format_RGB888);
    EXPECT_EQ(image.depth(), 24);
    // The sky is blue at the top and paler towards the bottom.
    const QRgb top = image.pixel(2, 1), bottom = image.pixel(2, image.height() - 2);
    EXPECT_GT(qBlue(top), qRed(top) + 80);
    EXPECT_GT(qBlue(top), 200);
    EXPECT_GT(qRed(bottom), qRed(top) + 40);
    // QImage equality compares contents, so LoadPicture must give the very picture DecodeJpeg
    // gives.
    EXPECT_EQ(LoadPicture(resource(GetParam().name)), image);
}

// The name generator knows two strips only. A third value would also be called "lower", and
// GoogleTest requires unique names, so extend the lambda along with the list.
INSTANTIATE_TEST_SUITE_P(Pictures, SkyStrip,
                         ::testing::Values(Strip{"sky_upper.jpg", {345, 61}}, Strip{"sky_lower.jpg", {351, 58}}),
                         [](const auto& info) { return info.index == 0 ? "upper" : "lower"; });

TEST(LoadPicture, KnowsPicturesByContentNotByName)
{
    EXPECT_EQ(LoadPicture(resource("pause_hover.ico")).size(), QSize(18, 18));
    EXPECT_EQ(LoadPicture(resource("sky_lower.jpg")).size(), QSize(351, 58));
    EXPECT_EQ(LoadPicture(resource("sky_lower.jpg")).format(), QImage::Format_RGB888);
}

TEST(Pictures, BadDataGivesNullImages)
{
    // A well-formed icon from the builder used above. The altered copies below each change one
    // thing, and writing through data() detaches the copy, so `ico` itself stays intact.
    const QByteArray ico = makeIco(2, 2, 32, {0, 0, 0, 0});
    QByteArray pointsOutside = ico;
    qToLittleEndian<quint32>(100000, pointsOutside.data() + 18);
    QByteArray oddDepth = ico;
    // Byte 22 is the start of the bitmap header, and the bit count lies 14 bytes into it; the
    // compression field changed below follows at 16.
    qToLittleEndian<quint16>(16, oddDepth.data() + 22 + 14);
    QByteArray compressed = ico;
    qToLittleEndian<quint32>(1, compressed.data() + 22 + 16);
    // Keeps only the 6-byte file header, whose image count is at byte 4.
    QByteArray noImages = ico.left(6);
    qToLittleEndian<quint16>(0, noImages.data() + 4);
    const QByteArray jpeg = resource("sky_upper.jpg");
    QByteArray brokenJpeg = jpeg.left(2) + QByteArray(40, '\xFF');

    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"empty", {}},
        {"text", "not a picture"},
        {"ICO cut after its header", ico.left(30)},
        {"ICO image outside the file", pointsOutside},
        {"ICO of 16 bits", oddDepth},
        {"ICO compressed", compressed},
        {"ICO with no image", noImages},
        {"JPEG start then nothing", jpeg.left(3)},
        {"JPEG start then junk", brokenJpeg},
        {"JPEG headers only", jpeg.left(300)},
    };
    // Each input goes to all four functions, so a decoder must also return null for data of the
    // other format, such as a damaged ICO handed to DecodeJpeg.
    for (const auto& [what, data] : cases) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(LoadPicture(data).isNull());
        EXPECT_TRUE(IconToBitmap(data).isNull());
        EXPECT_TRUE(DecodeJpeg(data).isNull());
        EXPECT_TRUE(IconFromIco(data).isNull());
    }
}

} // namespace
