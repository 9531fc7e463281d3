#pragma once

#include <string>

// A library opened by name at run time and, unless closed is asked for,
// kept open for the life of the program: threads it starts may outlive any
// one user of it, and a library loaded once costs nothing more to keep.
// Functions are bound one by one; error() says why the library, or a
// function asked for, was not found.
class SharedLibrary {
public:
    enum class OnDestroy { Keep, Close };

    // label names the library in the error, as a user knows it. With Close
    // the library is closed with this object (it is unloaded once nothing
    // else holds it), so none of its functions may be called after that.
    SharedLibrary(const char* file, const char* label, OnDestroy onDestroy = OnDestroy::Keep);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    template <typename Function>
    bool bind(const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(lookup(name));
        return function != nullptr;
    }

    const std::string& error() const { return m_error; }

private:
    void* lookup(const char* name);

    void* m_handle = nullptr;
    OnDestroy m_onDestroy;
    std::string m_label;
    std::string m_error;
};

// The functions of a library, bound by bindAll at the first call and kept
// for the life of the program; nullptr when the library cannot be loaded or
// lacks one, with the reason in error.
template <typename Functions>
const Functions* bindOnce(const char* file, const char* label, bool (*bindAll)(SharedLibrary&, Functions&),
                          std::string& error)
{
    struct Bound {
        Functions functions {};
        std::string error;
        bool ok = false;
    };
    static const Bound bound = [&] {
        Bound result;
        SharedLibrary library(file, label);
        result.ok = bindAll(library, result.functions);
        result.error = library.error();
        return result;
    }();
    if (!bound.ok) {
        error = bound.error;
        return nullptr;
    }
    return &bound.functions;
}
