#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// The resident memory of this process, in KiB, from /proc; -1 when unknown.
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}
