// How the text of an ID3 frame marked Latin-1 (and of an ID3v1 tag) is
// read: GBK when its bytes are valid GBK, or GB18030 where GBK lacks them,
// and give a CJK letter; Latin-1 otherwise. And the UTF-8 clean-up of
// frames that say UTF-8.

#include "platform/media/TagText.h"
#include "tests/unit/CaseName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace {

using Reader = std::string (*)(std::string_view);

struct TextCase {
    const char* what;
    Reader read;
    std::string bytes;
    std::string utf8;
};

void PrintTo(const TextCase& row, std::ostream* os)
{
    *os << row.what;
}

class TagText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TagText, ReadsTheText)
{
    EXPECT_EQ(GetParam().read(GetParam().bytes), GetParam().utf8);
}

const Reader Latin1 = Latin1TagTextToUtf8;
const Reader Utf8 = ValidUtf8;

// GBK bytes of the Chinese texts: 青柚 C7E0 E8D6, 夏夜 CFC4 D2B9, さくら
// A4B5 A4AF A4E9; GB18030: € A2E3, U+20000 95328236.
INSTANTIATE_TEST_SUITE_P(Latin1, TagText, ::testing::Values(
    TextCase {"empty", Latin1, "", ""},
    TextCase {"plain ASCII as it stands", Latin1, "Morning Light 3", "Morning Light 3"},
    TextCase {"GBK ideographs", Latin1, "\xC7\xE0\xE8\xD6", "青柚"},
    TextCase {"GBK among ASCII", Latin1, "Live \xCF\xC4\xD2\xB9 2024", "Live 夏夜 2024"},
    TextCase {"GBK kana", Latin1, "\xA4\xB5\xA4\xAF\xA4\xE9", "さくら"},
    TextCase {"GB18030 code GBK lacks beside GBK", Latin1, "\xC7\xE0\xA2\xE3", "青€"},
    TextCase {"GB18030 four byte ideograph", Latin1, "\x95\x32\x82\x36", "\xF0\xA0\x80\x80"},
    TextCase {"valid GBK without a CJK letter is Latin-1 Cyrillic", Latin1, "\xA7\xA1", "§¡"},
    TextCase {"valid GBK without a CJK letter is Latin-1 Greek", Latin1, "\xA6\xC1\xA6\xC2", "¦Á¦Â"},
    TextCase {"accent at the end is Latin-1", Latin1, "Caf\xE9", "Café"},
    TextCase {"accent before a blank is Latin-1", Latin1, "Caf\xE9 Noir", "Café Noir"},
    TextCase {"GBK cut in the middle of a character is Latin-1", Latin1, "\xC7\xE0\xD3", "ÇàÓ"},
    TextCase {"byte GBK never uses is Latin-1", Latin1, "\xC7\xE0\xFF", "Çàÿ"},
    TextCase {"control range of Latin-1", Latin1, "\x80\x9F", "\xC2\x80\xC2\x9F"}),
    caseName<TextCase>);

// Frames that say UTF-8 come out as valid UTF-8 whatever they hold.
INSTANTIATE_TEST_SUITE_P(Utf8, TagText, ::testing::Values(
    TextCase {"valid text as it stands", Utf8, "冬日 \xF0\xA0\x80\x80 ok", "冬日 \xF0\xA0\x80\x80 ok"},
    TextCase {"stray continuation byte", Utf8, "a\x80z", "a\xEF\xBF\xBDz"},
    TextCase {"overlong form", Utf8, "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    TextCase {"surrogate", Utf8, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    TextCase {"beyond the last character", Utf8, "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    TextCase {"cut at the end", Utf8, "\xE5\x86", "\xEF\xBF\xBD\xEF\xBF\xBD"}),
    caseName<TextCase>);

} // namespace
