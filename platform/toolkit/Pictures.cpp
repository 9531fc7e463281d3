/*
 * Turns JPEG and ICO bytes held in memory into images. LoadPicture picks a decoder by the leading
 * bytes; JPEG data goes through libjpeg, while each ICO entry is either a PNG handed to Qt or a
 * bitmap unpacked here pixel by pixel. IconToBitmap then flattens the first entry onto white, and
 * IconFromIco keeps every readable entry with its transparency. Failure travels up as false or an
 * empty optional and reaches the caller as a null image or icon.
 */
#include "platform/toolkit/Pictures.h"

#include <QPixmap>
#include <QtEndian>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <jpeglib.h>

namespace {

// Pictures larger than this are refused rather than allocated.
constexpr int MaxSide = 16384;

// base must stay the first member: libjpeg hands back only a pointer to it, which jpegErrorExit
// casts to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit never return, and its default one ends the process. This one
// jumps back into decodeJpegInto instead.
[[noreturn]] void jpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Warnings (a truncated scan, for one) are not failures: libjpeg fills what
// is missing and the picture is still shown.
void jpegSilence(j_common_ptr, int) {}

// Only plain pointers live in this frame, so a longjmp out of libjpeg skips
// no destructor; the image object lives in the caller.
bool decodeJpegInto(jpeg_decompress_struct* info, JpegErrorManager* errors, const QByteArray& data, QImage* image)
{
    // The handlers are set before the decompressor is created, because creation can already report
    // an error.
    info->err = jpeg_std_error(&errors->base);
    errors->base.error_exit = jpegErrorExit;
    errors->base.emit_message = jpegSilence;
    // setjmp gives 0 at first and 1 when jpegErrorExit jumps back, so every libjpeg error below
    // ends in this branch.
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_CreateDecompress(info, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    // The size is checked before decompression starts, so an oversized header costs no pixel
    // memory. A side of 16384 passes, 16385 does not.
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK || info->image_width > MaxSide || info->image_height > MaxSide) {
        jpeg_destroy_decompress(info);
        return false;
    }
    // Must come after jpeg_read_header, which sets a default here, and before
    // jpeg_start_decompress, which acts on it.
    info->out_color_space = JCS_RGB;
    jpeg_start_decompress(info);
    *image = QImage(static_cast<int>(info->output_width), static_cast<int>(info->output_height), QImage::Format_RGB888);
    // Format_RGB888 holds three bytes a pixel; any other component count would not fit the rows.
    if (image->isNull() || info->output_components != 3) {
        jpeg_destroy_decompress(info);
        return false;
    }
    // jpeg_read_scanlines advances output_scanline itself. Asking scanLine for each row allows for
    // the padding QImage puts at row ends.
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = image->scanLine(static_cast<int>(info->output_scanline));
        jpeg_read_scanlines(info, &row, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return true;
}

quint16 readU16(const uchar* p)
{
    return qFromLittleEndian<quint16>(p);
}
quint32 readU32(const uchar* p)
{
    return qFromLittleEndian<quint32>(p);
}
qint32 readI32(const uchar* p)
{
    return qFromLittleEndian<qint32>(p);
}

bool isIco(const QByteArray& data)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    return data.size() >= 6 && readU16(p) == 0 && readU16(p + 2) == 1 && readU16(p + 4) > 0;
}

bool isJpeg(const QByteArray& data)
{
    return data.size() >= 3 && uchar(data[0]) == 0xFF && uchar(data[1]) == 0xD8 && uchar(data[2]) == 0xFF;
}

// Rows are padded to whole 4-byte units: 17 pixels of 1 bit take 4 bytes, 3 pixels of 24 bits take
// 12 rather than 9.
int rowBytes(int width, int bitCount)
{
    return ((width * bitCount + 31) / 32) * 4;
}

// A device-independent bitmap as ICO files store it: BITMAPINFOHEADER, the
// palette for 1, 4 and 8 bits, the colour rows bottom-up, then the 1-bit AND
// mask rows bottom-up, whose set bits mark transparent pixels. A 32-bit image
// carries its own alpha; when every alpha byte is 0 it is an old-style icon
// and the mask decides, as the desktop systems that made the format do.
std::optional<QImage> decodeIconBitmap(const uchar* p, qsizetype size)
{
    if (size < 40 || readU32(p) < 40)
        return std::nullopt;
    const quint32 headerSize = readU32(p);
    const qint32 width = readI32(p + 4);
    // The stored height counts colour and mask rows together, so a 32-pixel icon says 64.
    const qint32 doubledHeight = readI32(p + 8);
    const quint16 bitCount = readU16(p + 14);
    const quint32 compression = readU32(p + 16);
    quint32 paletteCount = readU32(p + 32);
    if (width <= 0 || width > MaxSide || doubledHeight <= 0 || doubledHeight > 2 * MaxSide || compression != 0)
        return std::nullopt;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return std::nullopt;
    const int height = doubledHeight / 2;
    if (height == 0)
        return std::nullopt;
    // Above 8 bits the pixels hold their colours directly. Below, a count of 0 means a full
    // palette, 16 entries for 4 bits, and a larger count is cut to that.
    if (bitCount > 8)
        paletteCount = 0;
    else if (paletteCount == 0 || paletteCount > (1u << bitCount))
        paletteCount = 1u << bitCount;

    const qsizetype paletteStart = headerSize;
    const qsizetype colourStart = paletteStart + qsizetype(paletteCount) * 4;
    const int colourStride = rowBytes(width, bitCount);
    const int maskStride = rowBytes(width, 1);
    const qsizetype maskStart = colourStart + qsizetype(colourStride) * height;
    // For 32 by 32 at 4 bits with a 40-byte header, colours start at 104, the mask at 616, and the
    // data must reach 744. Only a 32-bit image may lack the mask, since its alpha can stand in.
    const bool hasMask = maskStart + qsizetype(maskStride) * height <= size;
    if (maskStart > size || (!hasMask && bitCount != 32))
        return std::nullopt;

    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull())
        return std::nullopt;
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const uchar* row = p + colourStart + qsizetype(colourStride) * (height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bitCount == 32) {
                const uchar* px = row + x * 4;
                out[x] = qRgba(px[2], px[1], px[0], px[3]);
                anyAlpha = anyAlpha || px[3] != 0;
            } else if (bitCount == 24) {
                const uchar* px = row + x * 3;
                out[x] = qRgb(px[2], px[1], px[0]);
            } else {
                const int bit = x * bitCount;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 gives bit 4 and a
                // shift of 0, the low half of byte 0.
                const int index = (row[bit / 8] >> (8 - bitCount - bit % 8)) & ((1 << bitCount) - 1);
                // An index past a short palette becomes black; looking it up would read colour
                // rows as palette entries.
                if (quint32(index) >= paletteCount) {
                    out[x] = qRgb(0, 0, 0);
                    continue;
                }
                const uchar* entry = p + paletteStart + index * 4;
                out[x] = qRgb(entry[2], entry[1], entry[0]);
            }
        }
    }
    if (bitCount == 32 && anyAlpha)
        return image;
    if (!hasMask)
        return std::nullopt;
    for (int y = 0; y < height; ++y) {
        const uchar* mask = p + maskStart + qsizetype(maskStride) * (height - 1 - y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
            // The OR makes kept pixels opaque, which matters for 32-bit images whose alpha bytes
            // were all 0.
            out[x] = transparent ? qRgba(0, 0, 0, 0) : (out[x] | 0xFF000000u);
        }
    }
    return image;
}

std::optional<QImage> decodeIconImage(const QByteArray& data, int index)
{
    const auto* p = reinterpret_cast<const uchar*>(data.constData());
    // Directory entries of 16 bytes follow the 6-byte header, so index 2 starts at byte 38.
    const qsizetype entry = 6 + qsizetype(index) * 16;
    if (entry + 16 > data.size())
        return std::nullopt;
    const quint32 length = readU32(p + entry + 8);
    const quint32 offset = readU32(p + entry + 12);
    // Subtracting, once offset is known to be inside the data, avoids a sum of two 32-bit values
    // that could wrap.
    if (offset >= quint64(data.size()) || length > quint64(data.size()) - offset)
        return std::nullopt;
    static const char pngSignature[] = "\x89PNG\r\n\x1a\n";
    if (length >= 8 && std::memcmp(p + offset, pngSignature, 8) == 0) {
        QImage png = QImage::fromData(data.mid(offset, length), "PNG");
        if (png.isNull())
            return std::nullopt;
        // Both routes must yield ARGB32, because IconToBitmap reads the rows as QRgb.
        return png.convertToFormat(QImage::Format_ARGB32);
    }
    return decodeIconBitmap(p + offset, length);
}

std::vector<QImage> decodeIco(const QByteArray& data)
{
    std::vector<QImage> images;
    if (!isIco(data))
        return images;
    const int count = readU16(reinterpret_cast<const uchar*>(data.constData()) + 4);
    for (int i = 0; i < count; ++i) {
        // An unreadable entry is skipped and the rest are kept.
        if (auto image = decodeIconImage(data, i))
            images.push_back(*image);
    }
    return images;
}

// The blend of one colour channel over white, rounded to nearest.
int overWhite(int channel, int alpha)
{
    // Adding 127 before dividing rounds to nearest. Alpha 0 gives exactly 255, alpha 255 the
    // channel itself, and black at alpha 128 gives 32512 / 255 = 127.
    return (channel * alpha + 255 * (255 - alpha) + 127) / 255;
}

} // namespace

QImage DecodeJpeg(const QByteArray& data)
{
    if (!isJpeg(data))
        return {};
    // Zeroed so that jpeg_destroy_decompress finds nothing to free if an error strikes before
    // creation is done.
    jpeg_decompress_struct info{};
    JpegErrorManager errors{};
    QImage image;
    if (!decodeJpegInto(&info, &errors, data, &image))
        return {};
    return image;
}

QImage IconToBitmap(const QByteArray& data)
{
    // Only entry 0 counts; if it is unreadable the result is null, even when later entries could
    // be read.
    const std::optional<QImage> first = isIco(data) ? decodeIconImage(data, 0) : std::nullopt;
    if (!first)
        return {};
    const QImage& icon = *first;
    // The blend is done here, not by QPainter, so that its rounding is fixed:
    // whether a pixel comes out exactly white decides a button's shape.
    QImage bitmap(icon.size(), QImage::Format_RGB32);
    for (int y = 0; y < icon.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(icon.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < icon.width(); ++x) {
            const int a = qAlpha(in[x]);
            out[x] = qRgb(overWhite(qRed(in[x]), a), overWhite(qGreen(in[x]), a), overWhite(qBlue(in[x]), a));
        }
    }
    return bitmap;
}

QIcon IconFromIco(const QByteArray& data)
{
    QIcon icon;
    for (const QImage& image : decodeIco(data))
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

QImage LoadPicture(const QByteArray& data)
{
    if (isJpeg(data))
        return DecodeJpeg(data);
    if (isIco(data))
        return IconToBitmap(data);
    return {};
}
