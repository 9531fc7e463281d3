/*
 * Wraps dlopen and dlsym: the constructor opens the library, lookup finds functions in it, and
 * either failure is kept as text for the caller to read.
 */
#include "platform/media/SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* file, const char* label, OnDestroy onDestroy)
    : m_onDestroy(onDestroy), m_label(label)
{
    m_handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        m_error = m_label + " cannot be loaded: " + (why ? why : "unknown error");
    }
}

SharedLibrary::~SharedLibrary()
{
    if (m_handle && m_onDestroy == OnDestroy::Close)
        dlclose(m_handle);
}

void* SharedLibrary::lookup(const char* name)
{
    // Leaves the constructor's load error in place as the reason.
    if (!m_handle)
        return nullptr;
    void* function = dlsym(m_handle, name);
    if (!function)
        m_error = m_label + " has no " + name;
    return function;
}
