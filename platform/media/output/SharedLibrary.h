#pragma once

#include <string>

// A library opened by name at run time and kept open for the life of the
// program: threads it starts may outlive any one user of it, and a library
// loaded once costs nothing more to keep. Functions are bound one by one;
// error() says why the library, or a function asked for, was not found.
class SharedLibrary {
public:
    // label names the library in the error, as a user knows it.
    SharedLibrary(const char* file, const char* label);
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
    std::string m_label;
    std::string m_error;
};

// A library's functions under their own names, as static members of the
// struct that lists them, so that code in a class derived from it calls
// them as the library names them. Loaded, each is a pointer that the
// struct's Load sets; linked, each is the library's function itself.
#define QY_LOADED_FUNCTION(name) static inline decltype(&::name) name = nullptr;
#define QY_LINKED_FUNCTION(name) static constexpr decltype(&::name) name = &::name;
// clang-format off
#define QY_BIND_FUNCTION(name) && library.bind(#name, name)
// clang-format on

// Opens the library and binds its functions (bindAll) on the first call
// only; true when all were found, else false with the reason in error, the
// same at every later call.
template <typename BindAll>
bool LoadOnce(const char* file, const char* label, BindAll bindAll, std::string& error)
{
    static const std::string failure = [&] {
        SharedLibrary library(file, label);
        return bindAll(library) ? std::string() : library.error();
    }();
    error = failure;
    return failure.empty();
}
