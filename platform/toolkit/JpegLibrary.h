#pragma once

#include "platform/media/SharedLibrary.h"

#include <cstdio>

#include <jpeglib.h>

// The libjpeg functions the picture decoder calls, looked up at run time.
// The window's two JPEG strips are decoded once while it is built; linked
// in, the library would stay mapped and about 0.6 MiB of it resident for
// the rest of the run. Each JpegLibrary loads it (or shares the copy a
// living one loaded) and unloads it when the last one goes.
struct JpegFunctions {
    decltype(&jpeg_std_error) std_error;
    decltype(&jpeg_CreateDecompress) CreateDecompress;
    decltype(&jpeg_mem_src) mem_src;
    decltype(&jpeg_read_header) read_header;
    decltype(&jpeg_start_decompress) start_decompress;
    decltype(&jpeg_read_scanlines) read_scanlines;
    decltype(&jpeg_finish_decompress) finish_decompress;
    decltype(&jpeg_destroy_decompress) destroy_decompress;
};

class JpegLibrary {
public:
    JpegLibrary();

    // nullptr when the library cannot be loaded or lacks a function.
    const JpegFunctions* functions() const { return m_loaded ? &m_functions : nullptr; }

private:
    SharedLibrary m_library;
    JpegFunctions m_functions{};
    bool m_loaded = false;
};
