#include "platform/media/TagText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace {

// One iconv conversion to UTF-32LE, closed on scope exit.
class Converter {
public:
    explicit Converter(const char* from) : m_cd(::iconv_open("UTF-32LE", from)) {}
    ~Converter()
    {
        if (valid())
            ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Appends the characters of bytes to out; false (out as it was) when
    // the bytes are not complete, valid text in this encoding.
    bool convert(std::string_view bytes, std::u32string& out)
    {
        if (!valid())
            return false;
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        const size_t start = out.size();
        out.resize(start + bytes.size());
        char* in = const_cast<char*>(bytes.data());
        size_t inLeft = bytes.size();
        char* outPtr = reinterpret_cast<char*>(out.data() + start);
        size_t outLeft = bytes.size() * sizeof(char32_t);
        // Every GBK or GB18030 sequence gives at most one character per byte.
        const size_t done = ::iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
        const bool ok = done != size_t(-1) && inLeft == 0 &&
                        ::iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft) != size_t(-1);
        if (!ok) {
            out.resize(start);
            return false;
        }
        out.resize(start + (bytes.size() * sizeof(char32_t) - outLeft) / sizeof(char32_t));
        return true;
    }

private:
    iconv_t m_cd;
};

bool isByteIn(unsigned char b, unsigned char low, unsigned char high)
{
    return b >= low && b <= high;
}

// The bytes as GBK, each sequence GBK lacks taken from GB18030 (its
// four-byte sequences and the two-byte codes GBK leaves unassigned);
// nothing when some sequence is valid in neither.
std::optional<std::u32string> decodeGbk(std::string_view bytes)
{
    Converter gbk("GBK");
    std::u32string text;
    if (gbk.convert(bytes, text))
        return text;
    Converter gb18030("GB18030");
    text.clear();
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            text += char32_t(b);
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
        if (!(length == 2 && gbk.convert(sequence, text)) && !gb18030.convert(sequence, text))
            return std::nullopt;
        i += length;
    }
    return text;
}

} // namespace

bool IsCjkCharacter(char32_t c)
{
    // Letters of the scripts only: CJK punctuation and full-width forms
    // stand for Latin-1 pairs too easily to count.
    return (c >= 0x1100 && c <= 0x11FF)      // Hangul Jamo
           || (c >= 0x2E80 && c <= 0x2FDF)   // CJK and Kangxi radicals
           || (c >= 0x3040 && c <= 0x31FF)   // kana, bopomofo, hangul compatibility jamo
           || (c >= 0x3400 && c <= 0x4DBF)   // CJK unified ideographs extension A
           || (c >= 0x4E00 && c <= 0x9FFF)   // CJK unified ideographs
           || (c >= 0xAC00 && c <= 0xD7AF)   // Hangul syllables
           || (c >= 0xF900 && c <= 0xFAFF)   // CJK compatibility ideographs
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
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return std::string(bytes);
    std::string out;
    if (const std::optional<std::u32string> gbk = decodeGbk(bytes);
        gbk && std::any_of(gbk->begin(), gbk->end(), IsCjkCharacter)) {
        for (char32_t c : *gbk)
            AppendUtf8(out, c);
        return out;
    }
    for (char c : bytes)
        AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string ValidUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        size_t length = b < 0x80 ? 1 : isByteIn(b, 0xC2, 0xDF) ? 2 : isByteIn(b, 0xE0, 0xEF) ? 3 : isByteIn(b, 0xF0, 0xF4) ? 4 : 0;
        char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        bool valid = length > 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        valid = valid && !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                !(c >= 0xD800 && c <= 0xDFFF);
        if (!valid) {
            AppendUtf8(out, 0xFFFD);
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}
