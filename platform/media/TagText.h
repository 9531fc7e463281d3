#pragma once

#include <string>
#include <string_view>

// The text of an ID3v2 frame marked Latin-1, or of an ID3v1 field, as UTF-8.
//
// Many Chinese collections hold tags whose frames say Latin-1 but whose
// bytes are GBK, and many accented Western names are valid GBK too
// ("Müller" is M, an ideograph, "ler"). So bytes that are not plain ASCII
// are read as GBK when they are valid GBK (with GB18030 for the sequences
// GBK has no character for), give at least one CJK character, and each run
// of their two- and four-byte characters reads as Chinese: it holds a
// sequence no Western text has (a C1 control byte first, GB18030's
// four-byte form), or it is not one character wedged between ASCII letters
// and holds one of GB2312's common codes, or it touches no ASCII letter and
// all its characters are common traditional hanzi (Big5's level 1).
// Otherwise they are Latin-1, as the frame says. Plain ASCII is the same in
// all of them.
std::string Latin1TagTextToUtf8(std::string_view bytes);

// Whether a character is a letter of Chinese, Japanese or Korean writing:
// an ideograph or radical, kana, bopomofo or hangul.
bool IsCjkCharacter(char32_t c);

// UTF-8 as it stands, with each byte that is not part of a valid sequence
// replaced by U+FFFD, so the result is always valid UTF-8.
std::string ValidUtf8(std::string_view bytes);

// One character appended to a UTF-8 text.
void AppendUtf8(std::string& out, char32_t c);
