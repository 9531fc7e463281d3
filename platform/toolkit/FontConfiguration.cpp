/*
 * Runs FcInit on a thread of its own, held by a function-local static whose destructor joins it at
 * exit.
 */
#include "platform/toolkit/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <thread>

namespace {

struct Loader {
    std::thread thread;
    ~Loader()
    {
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

void LoadFontConfigurationAhead()
{
    static Loader loader;
    if (!loader.thread.joinable())
        loader.thread = std::thread([] { FcInit(); });
}
