/*
 * Loads libpulse and binds its functions, or just succeeds when it is linked in.
 */
#include "platform/media/output/PulseLibrary.h"

#include <cstdlib>

bool PulseLibrary::Load(std::string& error)
{
#if QY_LOAD_LIBPULSE
    // An empty QY_PULSE_LIBRARY counts as unset.
    const char* file = std::getenv("QY_PULSE_LIBRARY");
    return LoadOnce(
        file && *file ? file : "libpulse.so.0", "libpulse",
        [](SharedLibrary& library) { return true QY_LIBPULSE_FUNCTIONS(QY_BIND_FUNCTION); }, error);
#else
    error.clear();
    return true;
#endif
}
