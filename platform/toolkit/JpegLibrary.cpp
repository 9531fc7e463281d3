/*
 * Looks up the libjpeg functions one by one; the && chain stops at the first that is missing, and
 * functions() then gives nullptr.
 */
#include "platform/toolkit/JpegLibrary.h"

// Two steps are needed: # alone would give the text "JPEG_LIB_VERSION", not the number it stands
// for.
#define QY_STRING(x) #x
#define QY_STRINGIFY(x) QY_STRING(x)

// The library of the ABI the headers describe: libjpeg.so.62 for 62.
JpegLibrary::JpegLibrary()
    : m_library("libjpeg.so." QY_STRINGIFY(JPEG_LIB_VERSION), "libjpeg", SharedLibrary::OnDestroy::Close)
{
    JpegFunctions& f = m_functions;
    m_loaded = m_library.bind("jpeg_std_error", f.std_error)
        && m_library.bind("jpeg_CreateDecompress", f.CreateDecompress)
        && m_library.bind("jpeg_mem_src", f.mem_src)
        && m_library.bind("jpeg_read_header", f.read_header)
        && m_library.bind("jpeg_start_decompress", f.start_decompress)
        && m_library.bind("jpeg_read_scanlines", f.read_scanlines)
        && m_library.bind("jpeg_finish_decompress", f.finish_decompress)
        && m_library.bind("jpeg_destroy_decompress", f.destroy_decompress);
}
