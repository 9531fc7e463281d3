#pragma once

#include <string>
#include <vector>

#include "Canvas.h"

struct IconImage {
    int size;                  // width and height
    int bits;                  // 32 (with alpha) or 24 (opaque)
    std::vector<Pixel> pixels; // top row first
};

// An ICO file whose images are stored as bitmaps (BITMAPINFOHEADER, colour
// rows, AND mask), in the order given.
std::vector<unsigned char> encodeIco(const std::vector<IconImage>& images);

// A baseline JFIF 1.01 JPEG at 96 dots per inch, YCbCr with chroma halved in
// both directions, of exactly `bytes` bytes: the best quality that fits,
// then a comment segment to fill up. Empty if not even the lowest quality
// fits.
std::vector<unsigned char> encodeJpeg(int width, int height, const std::vector<Pixel>& pixels, std::size_t bytes);

void writeFile(const std::string& path, const std::vector<unsigned char>& data);
