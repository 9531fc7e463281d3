/*
 * Binds SDL2's functions at run time, unless the build links them.
 */
#include "platform/media/output/SdlLibrary.h"

bool SdlLibrary::Load(std::string& error)
{
#if QY_LOAD_SDL2
    // The macro's entries continue the expression that true begins.
    return LoadOnce(
        "libSDL2-2.0.so.0", "SDL2", [](SharedLibrary& library) { return true QY_SDL2_FUNCTIONS(QY_BIND_FUNCTION); },
        error);
#else
    error.clear();
    return true;
#endif
}
