#include "platform/toolkit/JpegLibrary.h"

#include <dlfcn.h>

#define QY_STRING(x) #x
#define QY_STRINGIFY(x) QY_STRING(x)

namespace {

template <typename Function>
bool bind(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

JpegLibrary::JpegLibrary()
{
    // The library of the ABI the headers describe: libjpeg.so.62 for 62.
    m_handle = dlopen("libjpeg.so." QY_STRINGIFY(JPEG_LIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        return;
    JpegFunctions& f = m_functions;
    m_loaded = bind(m_handle, "jpeg_std_error", f.std_error)
        && bind(m_handle, "jpeg_CreateDecompress", f.CreateDecompress)
        && bind(m_handle, "jpeg_mem_src", f.mem_src)
        && bind(m_handle, "jpeg_read_header", f.read_header)
        && bind(m_handle, "jpeg_start_decompress", f.start_decompress)
        && bind(m_handle, "jpeg_read_scanlines", f.read_scanlines)
        && bind(m_handle, "jpeg_finish_decompress", f.finish_decompress)
        && bind(m_handle, "jpeg_destroy_decompress", f.destroy_decompress);
}

JpegLibrary::~JpegLibrary()
{
    if (m_handle)
        dlclose(m_handle);
}
