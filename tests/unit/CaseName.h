#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// A test name from a case's description, its `what`: the letters and digits,
// each word capitalised, as gtest takes no other characters in a name.
template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    bool upper = true;
    for (const char* p = info.param.what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += upper ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}
