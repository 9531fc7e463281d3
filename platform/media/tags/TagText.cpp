#include "platform/media/tags/TagText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace {

// One iconv conversion, closed on scope exit.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // The bytes converted; nothing when they are not complete, valid text
    // in the source encoding or have no form in the target one.
    std::optional<std::string> convert(std::string_view bytes)
    {
        if (!valid())
            return std::nullopt;
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Every text converted here gives at most four bytes per byte.
        std::string out(bytes.size() * 4, '\0');
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        const bool ok = ::iconv(m_cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0 &&
                        ::iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft) != size_t(-1);
        if (!ok)
            return std::nullopt;
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t m_cd;
};

bool isByteIn(unsigned char b, unsigned char low, unsigned char high)
{
    return b >= low && b <= high;
}

bool isAsciiLetter(unsigned char b)
{
    return isByteIn(b, 'A', 'Z') || isByteIn(b, 'a', 'z');
}

// One character of a GBK reading and the bytes it came from.
struct Sequence {
    std::string_view bytes;
    char32_t c;
    unsigned char lead() const { return static_cast<unsigned char>(bytes[0]); }
    unsigned char trail() const { return static_cast<unsigned char>(bytes[1]); }
};

// The bytes as GBK, sequence by sequence, each sequence GBK lacks taken
// from GB18030 (its four-byte sequences and the two-byte codes GBK leaves
// unassigned); nothing when some sequence is valid in neither.
std::optional<std::vector<Sequence>> decodeGbk(std::string_view bytes)
{
    // Opening a converter loads its tables: each thread keeps its own.
    thread_local Converter gbk("UTF-32LE", "GBK");
    thread_local Converter gb18030("UTF-32LE", "GB18030");
    std::vector<Sequence> text;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            text.push_back({bytes.substr(i, 1), char32_t(b)});
            ++i;
            continue;
        }
        size_t length = 1;
        if (i + 1 < bytes.size() && isByteIn(b, 0x81, 0xFE)) {
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            length = isByteIn(second, 0x30, 0x39) ? 4 : 2;
        }
        if (i + length > bytes.size())
            return std::nullopt;
        const std::string_view sequence = bytes.substr(i, length);
        std::optional<std::string> utf32 = length == 2 ? gbk.convert(sequence) : std::nullopt;
        if (!utf32)
            utf32 = gb18030.convert(sequence);
        if (!utf32 || utf32->size() != 4)
            return std::nullopt;
        char32_t c = 0;
        for (int k = 3; k >= 0; --k)
            c = (c << 8) | static_cast<unsigned char>((*utf32)[k]);
        text.push_back({sequence, c});
        i += length;
    }
    return text;
}

// A sequence whose Latin-1 reading no Western text has: a C1 control
// character first, or digits in second and fourth place (GB18030's
// four-byte form).
bool isSurelyGbk(const Sequence& s)
{
    return s.bytes.size() == 4 || isByteIn(s.lead(), 0x81, 0x9F);
}

// A code of GB2312's symbol, kana and Greek rows or of its 3755 most used
// hanzi, which it puts first: what Chinese titles are mostly made of.
bool isGb2312Common(const Sequence& s)
{
    return s.bytes.size() == 2 && (isByteIn(s.lead(), 0xA1, 0xA9) || isByteIn(s.lead(), 0xB0, 0xD7)) &&
           isByteIn(s.trail(), 0xA1, 0xFE);
}

// Whether Big5 puts the character among its 5401 most used hanzi (its
// level 1, A440 to C67E): the common traditional characters, which GBK
// keeps outside GB2312's rows.
bool isBig5Common(char32_t c, Converter& big5)
{
    if (!IsCjkCharacter(c))
        return false;
    const char utf32[4] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF), char(c >> 24)};
    const std::optional<std::string> code = big5.convert(std::string_view(utf32, 4));
    if (!code || code->size() != 2)
        return false;
    const unsigned value = static_cast<unsigned char>((*code)[0]) << 8 | static_cast<unsigned char>((*code)[1]);
    return value >= 0xA440 && value <= 0xC67E;
}

// Whether a run of two-or-four-byte characters of the GBK reading, the
// characters from first up to last, reads as Chinese rather than as the
// accented letters of a Western word. Western words give such runs of one
// or two characters, mostly from GBK's rarer areas, touching the ASCII
// letters of their word; Chinese titles give common characters, in runs.
bool runIsChinese(const std::vector<Sequence>& text, size_t first, size_t last, Converter& big5)
{
    const auto begin = text.begin() + first, end = text.begin() + last + 1;
    if (std::any_of(begin, end, isSurelyGbk))
        return true;
    const bool letterBefore = first > 0 && isAsciiLetter(text[first - 1].lead());
    const bool letterAfter = last + 1 < text.size() && isAsciiLetter(text[last + 1].lead());
    // One character inside a word: "CORAÇÃO", "Müller".
    if (first == last && letterBefore && letterAfter)
        return false;
    if (std::any_of(begin, end, isGb2312Common))
        return true;
    return !letterBefore && !letterAfter &&
           std::all_of(begin, end, [&](const Sequence& s) { return isBig5Common(s.c, big5); });
}

// Whether Latin-1 bytes that are valid GBK were meant as GBK: they give a
// CJK letter, and each run of characters that are not ASCII reads as
// Chinese.
bool meantAsGbk(const std::vector<Sequence>& text)
{
    if (std::none_of(text.begin(), text.end(), [](const Sequence& s) { return IsCjkCharacter(s.c); }))
        return false;
    thread_local Converter big5("BIG5", "UTF-32LE");
    for (size_t i = 0; i < text.size();) {
        if (text[i].bytes.size() == 1) {
            ++i;
            continue;
        }
        size_t last = i;
        while (last + 1 < text.size() && text[last + 1].bytes.size() > 1)
            ++last;
        if (!runIsChinese(text, i, last, big5))
            return false;
        i = last + 1;
    }
    return true;
}

// What Windows-1252 puts at the codes 0x80 to 0x9F; 0 where it has nothing.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendShown(std::string& out, char32_t c)
{
    if (c >= 0x80 && c <= 0x9F)
        c = kWindows1252High[c - 0x80] ? kWindows1252High[c - 0x80] : 0xFFFD;
    AppendUtf8(out, c);
}

// The length of the valid UTF-8 sequence at bytes[i], its character in c;
// 0 when none starts there.
size_t utf8SequenceAt(std::string_view bytes, size_t i, char32_t& c)
{
    const auto b = static_cast<unsigned char>(bytes[i]);
    const size_t length = b < 0x80                  ? 1
                          : isByteIn(b, 0xC2, 0xDF) ? 2
                          : isByteIn(b, 0xE0, 0xEF) ? 3
                          : isByteIn(b, 0xF0, 0xF4) ? 4
                                                    : 0;
    c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    if (length == 0 || i + length > bytes.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if ((length == 3 && c < 0x800) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

// Valid UTF-8 of the bytes, each byte outside a valid sequence as U+FFFD,
// C1 control characters mapped where mapC1 says so.
std::string cleanUtf8(std::string_view bytes, bool mapC1)
{
    std::string out;
    out.reserve(bytes.size());
    // Runs of characters that stay as they are go out in one piece.
    size_t kept = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t c = static_cast<unsigned char>(bytes[i]);
        const size_t length = c < 0x80 ? 1 : utf8SequenceAt(bytes, i, c);
        if (length == 1 || (length > 1 && !(mapC1 && length == 2 && c <= 0x9F))) {
            i += length;
            continue;
        }
        out.append(bytes.substr(kept, i - kept));
        if (length == 0) {
            AppendUtf8(out, 0xFFFD);
            ++i;
        } else {
            appendShown(out, c);
            i += length;
        }
        kept = i;
    }
    out.append(bytes.substr(kept));
    return out;
}

// Whether UTF-8 text holds a letter of CJK writing.
bool containsCjk(std::string_view utf8)
{
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        const size_t length = utf8SequenceAt(utf8, i, c);
        if (length > 1 && IsCjkCharacter(c))
            return true;
        i += std::max<size_t>(length, 1);
    }
    return false;
}

// Whether the bytes start a UTF-8 sequence that the end of the text cut
// short.
bool isCutUtf8Sequence(std::string_view tail)
{
    const auto lead = static_cast<unsigned char>(tail[0]);
    const size_t length = isByteIn(lead, 0xC2, 0xDF)   ? 2
                          : isByteIn(lead, 0xE0, 0xEF) ? 3
                          : isByteIn(lead, 0xF0, 0xF4) ? 4
                                                       : 0;
    if (tail.size() >= length)
        return false;
    return std::all_of(tail.begin() + 1, tail.end(),
                       [](char b) { return (static_cast<unsigned char>(b) & 0xC0) == 0x80; });
}

// The characters of UTF-16 text in one byte order, unpaired surrogates as
// U+FFFD. An odd last byte is a unit whose other byte is missing: zero, as
// where a writer left out the terminator's second byte.
std::u32string utf16Characters(std::string_view bytes, bool bigEndian)
{
    std::u32string text;
    std::string padded;
    if (bytes.size() % 2) {
        padded = std::string(bytes) + '\0';
        bytes = padded;
    }
    const auto unitAt = [&](size_t i) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                text += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
                continue;
            }
        }
        if (unit != 0)
            text += (unit >= 0xD800 && unit <= 0xDFFF) ? char32_t(0xFFFD) : unit;
    }
    return text;
}

// How much a reading of UTF-16 text looks like text: characters of the
// Latin range count most, since a swapped one reads as a CJK ideograph;
// letters and punctuation of other scripts count once; control
// characters, unpaired surrogates, private use and non-characters count
// against it.
int textLikeness(const std::u32string& text)
{
    int score = 0;
    for (char32_t c : text) {
        if (c == 0xFFFD || (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F) ||
            (c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFE || c == 0xFFFF)
            score -= 4;
        else if (c <= 0xFF)
            score += 3;
        else if (IsCjkCharacter(c) || (c >= 0x0100 && c <= 0x052F) || (c >= 0x2000 && c <= 0x206F) ||
                 (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFFEF))
            score += 1;
    }
    return score;
}

} // namespace

bool IsCjkCharacter(char32_t c)
{
    // Letters of the scripts only: CJK punctuation and full-width forms
    // stand for Latin-1 pairs too easily to count.
    return (c >= 0x1100 && c <= 0x11FF)       // Hangul Jamo
           || (c >= 0x2E80 && c <= 0x2FDF)    // CJK and Kangxi radicals
           || (c >= 0x3040 && c <= 0x31FF)    // kana, bopomofo, hangul compatibility jamo
           || (c >= 0x3400 && c <= 0x4DBF)    // CJK unified ideographs extension A
           || (c >= 0x4E00 && c <= 0x9FFF)    // CJK unified ideographs
           || (c >= 0xAC00 && c <= 0xD7AF)    // Hangul syllables
           || (c >= 0xF900 && c <= 0xFAFF)    // CJK compatibility ideographs
           || (c >= 0x20000 && c <= 0x3FFFF); // ideograph extensions B and on
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string Latin1TagTextToUtf8(std::string_view bytes)
{
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(bytes);
    std::string out;
    if (const std::optional<std::vector<Sequence>> gbk = decodeGbk(bytes); gbk && meantAsGbk(*gbk)) {
        for (const Sequence& s : *gbk)
            AppendUtf8(out, s.c);
        return out;
    }
    for (char c : bytes)
        appendShown(out, static_cast<unsigned char>(c));
    return out;
}

std::string EightBitTagTextToUtf8(std::string_view bytes)
{
    size_t i = 0;
    size_t nonAscii = 0;
    bool beyondTwoBytes = false, beyondLatin = false;
    while (i < bytes.size()) {
        char32_t c = 0;
        const size_t length = utf8SequenceAt(bytes, i, c);
        if (length == 0)
            break;
        nonAscii += length > 1;
        beyondTwoBytes = beyondTwoBytes || length > 2;
        beyondLatin = beyondLatin || c > 0x24F;
        i += length;
    }
    const bool utf8 = nonAscii > 0 && (i == bytes.size() || isCutUtf8Sequence(bytes.substr(i)));
    if (!utf8)
        return Latin1TagTextToUtf8(bytes);
    // One or two GBK ideographs can make valid two-byte UTF-8 by chance
    // (雪 reads as a Cyrillic letter): where the UTF-8 reading gives no
    // more than two such letters of a script beyond Latin, GBK that reads
    // as Chinese wins.
    if (!beyondTwoBytes && beyondLatin && nonAscii <= 2) {
        std::string gbk = Latin1TagTextToUtf8(bytes);
        if (containsCjk(gbk))
            return gbk;
    }
    return WithoutC1Controls(bytes.substr(0, i));
}

std::string Utf16TagTextToUtf8(std::string_view bytes, bool bigEndian)
{
    const bool marked = bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF");
    std::u32string text;
    if (marked) {
        text = utf16Characters(bytes.substr(2), bytes[0] == '\xFE');
    } else if (bigEndian) {
        text = utf16Characters(bytes, true);
    } else {
        text = utf16Characters(bytes, false);
        std::u32string swapped = utf16Characters(bytes, true);
        if (textLikeness(swapped) > textLikeness(text))
            text = std::move(swapped);
    }
    std::string out;
    for (char32_t c : text)
        appendShown(out, c);
    return out;
}

std::string ValidUtf8(std::string_view bytes)
{
    return cleanUtf8(bytes, false);
}

std::string WithoutC1Controls(std::string_view utf8)
{
    return cleanUtf8(utf8, true);
}
