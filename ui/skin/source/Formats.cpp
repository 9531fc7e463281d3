/*
 * Turns pixel arrays into ICO and JPEG bytes in memory and writes finished bytes to disk. For an
 * icon, encodeIco builds all the bitmaps first, because the directory ahead of them needs their
 * sizes and offsets. For a JPEG, encodeJpeg compresses again at falling quality until the result
 * plus a comment segment fits the wanted size. A pixel array must hold at least width times height
 * entries.
 */
#include "Formats.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <fstream>

#include <jpeglib.h>

namespace {

// Low byte first, the order ICO and bitmap fields use, whatever the machine's own.
void put16(std::vector<unsigned char>& out, unsigned v)
{
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void put32(std::vector<unsigned char>& out, unsigned v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Bitmap rows are padded to whole 4-byte units: 18 pixels at 24 bits need 54 bytes and take 56; at
// 1 bit they need 3 and take 4.
int rowBytes(int width, int bits)
{
    return (width * bits + 31) / 32 * 4;
}

std::vector<unsigned char> bitmapOf(const IconImage& image)
{
    const int n = image.size;
    const int colourStride = rowBytes(n, image.bits), maskStride = rowBytes(n, 1);
    std::vector<unsigned char> out;
    put32(out, 40);
    put32(out, n);
    // An icon's header gives double the height, counting the colour rows and the mask rows
    // together.
    put32(out, 2 * n);
    put16(out, 1);
    put16(out, image.bits);
    put32(out, 0);
    put32(out, (colourStride + maskStride) * n);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    // Bitmap rows run from the bottom up, while the pixels come top row first.
    for (int y = n - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < n; ++x) {
            const Pixel& p = image.pixels[std::size_t(y) * n + x];
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
            if (image.bits == 32)
                out.push_back(p.a);
        }
        out.resize(rowStart + colourStride, 0);
    }
    // The mask marks the fully transparent pixels, for programs that ignore
    // the alpha channel; an opaque image has none.
    for (int y = n - 1; y >= 0; --y) {
        std::vector<unsigned char> row(maskStride, 0);
        for (int x = 0; x < n; ++x) {
            // The leftmost pixel is a byte's highest bit: x = 10 sets 0x20 in byte 1.
            if (image.bits == 32 && image.pixels[std::size_t(y) * n + x].a == 0)
                row[x / 8] |= 0x80 >> (x % 8);
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<unsigned char> jpegAtQuality(int width, int height, const std::vector<Pixel>& pixels, int quality)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the buffer and fills in both variables by the time compression
    // finishes; freeing it is left to this function.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space already set, and resets the settings that follow, so it has to stay
    // between the two.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.write_JFIF_header = TRUE;
    info.JFIF_major_version = 1;
    info.JFIF_minor_version = 1;
    info.density_unit = 1;
    info.X_density = 96;
    info.Y_density = 96;
    info.comp_info[0].h_samp_factor = 2;
    info.comp_info[0].v_samp_factor = 2;
    info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
    info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
    info.optimize_coding = TRUE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            const Pixel& p = pixels[std::size_t(info.next_scanline) * width + x];
            row[x * 3] = p.r;
            row[x * 3 + 1] = p.g;
            row[x * 3 + 2] = p.b;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<unsigned char> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

} // namespace

std::vector<unsigned char> encodeIco(const std::vector<IconImage>& images)
{
    std::vector<std::vector<unsigned char>> bitmaps;
    for (const IconImage& image : images)
        bitmaps.push_back(bitmapOf(image));
    std::vector<unsigned char> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, images.size());
    // The file header takes 6 bytes and each directory entry 16, so with two images the first
    // bitmap starts at 38.
    std::size_t offset = 6 + 16 * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        // The size field is a single byte, in which 0 stands for 256.
        out.push_back(images[i].size >= 256 ? 0 : images[i].size);
        out.push_back(images[i].size >= 256 ? 0 : images[i].size);
        out.push_back(0);
        out.push_back(0);
        put16(out, 1);
        put16(out, images[i].bits);
        put32(out, bitmaps[i].size());
        put32(out, offset);
        offset += bitmaps[i].size();
    }
    for (const auto& bitmap : bitmaps)
        out.insert(out.end(), bitmap.begin(), bitmap.end());
    return out;
}

std::vector<unsigned char> encodeJpeg(int width, int height, const std::vector<Pixel>& pixels, std::size_t bytes)
{
    for (int quality = 100; quality >= 1; --quality) {
        std::vector<unsigned char> jpeg = jpegAtQuality(width, height, pixels, quality);
        // A comment segment is its marker, a two-byte length and the text.
        if (jpeg.size() + 4 > bytes)
            continue;
        // With 1000 bytes wanted and a JPEG of 900, the text gets 96, and 900 + 4 + 96 is 1000
        // again.
        const std::size_t text = bytes - jpeg.size() - 4;
        // The two-byte length counts itself, which leaves 65535 - 2 bytes for text; a wider gap
        // also gives an empty result.
        if (text > 65533)
            return {};
        std::vector<unsigned char> comment = {0xFF, 0xFE, (unsigned char)((text + 2) >> 8),
                                              (unsigned char)((text + 2) & 0xFF)};
        // A short note of where the picture comes from, padded with spaces.
        const std::string note = "drawn by the skin's drawing program";
        comment.insert(comment.end(), note.begin(), note.begin() + std::min(note.size(), text));
        comment.resize(4 + text, ' ');
        // Right after the start-of-image marker and the JFIF segment, which
        // has to come first.
        const std::size_t jfifEnd = 2 + 2 + ((jpeg[4] << 8) | jpeg[5]);
        // With a JFIF length of 16, as when there is no thumbnail, this is offset 20.
        jpeg.insert(jpeg.begin() + jfifEnd, comment.begin(), comment.end());
        return jpeg;
    }
    return {};
}

void writeFile(const std::string& path, const std::vector<unsigned char>& data)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // A failed open leaves the stream in a failed state too, so this test also catches a bad path.
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}
