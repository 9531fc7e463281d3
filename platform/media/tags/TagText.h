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
// Otherwise they are Latin-1, as the frame says, the codes 0x80 to 0x9F
// taken as Windows-1252 (curly quotes, the euro sign), since no title holds
// a C1 control character. Plain ASCII is the same in all of them.
std::string Latin1TagTextToUtf8(std::string_view bytes);

// Eight-bit tag text whose encoding nothing says for sure (an ID3v1 field,
// a frame marked Latin-1): UTF-8 when the bytes are valid UTF-8 beyond
// plain ASCII (an incomplete character cut off at the end allowed), else as
// Latin1TagTextToUtf8 reads them. Short GBK text can be valid UTF-8 by
// chance, giving one or two letters of Cyrillic, Greek or another script
// of two-byte UTF-8: such text is GBK where it reads as Chinese.
std::string EightBitTagTextToUtf8(std::string_view bytes);

// UTF-16 text as UTF-8. A byte order mark decides the byte order and is
// dropped. Without one, big-endian when bigEndian says so (a frame marked
// UTF-16BE), else the text decides: the order in which it reads as text
// (characters of the Latin range have a zero high byte, no unpaired
// surrogates or control characters), little-endian where both read alike.
// An odd last byte counts as a unit whose other byte is zero; an unpaired
// surrogate gives U+FFFD.
std::string Utf16TagTextToUtf8(std::string_view bytes, bool bigEndian);

// Whether a character is a letter of Chinese, Japanese or Korean writing:
// an ideograph or radical, kana, bopomofo or hangul.
bool IsCjkCharacter(char32_t c);

// UTF-8 as it stands, with each byte that is not part of a valid sequence
// replaced by U+FFFD, so the result is always valid UTF-8.
std::string ValidUtf8(std::string_view bytes);

// UTF-8 made valid as ValidUtf8 makes it, with each C1 control character
// (U+0080 to U+009F, what a Windows-1252 text read as Latin-1 leaves)
// replaced by the Windows-1252 character of its code, or by U+FFFD where
// that code has none.
std::string WithoutC1Controls(std::string_view utf8);

// One character appended to a UTF-8 text.
void AppendUtf8(std::string& out, char32_t c);
