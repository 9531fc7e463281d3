/*
 * Wraps dlopen and dlsym, turning a failure of either into text in m_error.
 */
#include "platform/media/output/SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* file, const char* label) : m_label(label)
{
    m_handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // Reading dlerror clears it, so its one result is kept for both uses.
        const char* why = dlerror();
        m_error = m_label + " cannot be loaded: " + (why ? why : "unknown error");
    }
}

void* SharedLibrary::lookup(const char* name)
{
    // Returning here keeps the constructor's load error from being overwritten below.
    if (!m_handle)
        return nullptr;
    void* function = dlsym(m_handle, name);
    if (!function)
        m_error = m_label + " has no " + name;
    return function;
}
