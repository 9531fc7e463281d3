#pragma once

#include <string>
#include <string_view>

// The text of an ID3v2 frame marked Latin-1, or of an ID3v1 field, as UTF-8.
//
// Many Chinese collections hold tags whose frames say Latin-1 but whose
// bytes are GBK. So bytes that are not plain ASCII are read as GBK when
// they are valid GBK (with GB18030 for the sequences GBK has no character
// for) and give at least one CJK character; otherwise they are Latin-1,
// as the frame says. Plain ASCII is the same in all of them.
std::string Latin1TagTextToUtf8(std::string_view bytes);

// Whether a character is a letter of Chinese, Japanese or Korean writing:
// an ideograph or radical, kana, bopomofo or hangul.
bool IsCjkCharacter(char32_t c);

// UTF-8 as it stands, with each byte that is not part of a valid sequence
// replaced by U+FFFD, so the result is always valid UTF-8.
std::string ValidUtf8(std::string_view bytes);

// One character appended to a UTF-8 text.
void AppendUtf8(std::string& out, char32_t c);
