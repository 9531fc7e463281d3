#pragma once

#include <string>

// A library opened by name at run time and kept open for the life of the
// program: threads it starts may outlive any one user of it, and a library
// loaded once costs nothing more to keep. Functions are bound one by one;
// the first one that cannot be bound ends the binding, with the reason in
// error().
class SharedLibrary {
public:
    // label names the library in the error, as a user knows it.
    SharedLibrary(const char* file, const char* label);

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

// What binding a library's functions gave, kept for the life of the
// program: the functions when every one was found, else why not.
template <typename Functions>
struct BoundLibrary {
    Functions functions {};
    std::string error;
    bool ok = false;

    const Functions* get(std::string& why) const
    {
        if (!ok) {
            why = error;
            return nullptr;
        }
        return &functions;
    }
};
