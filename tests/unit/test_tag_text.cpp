// How the text of an ID3 frame marked Latin-1 (and of an ID3v1 tag) is
// read: UTF-8 when it is valid UTF-8; GBK when its bytes are valid GBK, or
// GB18030 where GBK lacks them, and read as Chinese; Latin-1 otherwise,
// Western names with accents included, never a C1 control character. The
// UTF-8 clean-up of frames that say UTF-8, and the byte order of frames
// that say UTF-16.

#include "platform/media/tags/TagText.h"
#include "tests/unit/CaseName.h"

#include <QString>
#include <gtest/gtest.h>
#include <iconv.h>

#include <ostream>
#include <string>
#include <string_view>

namespace {

using Reader = std::string (*)(std::string_view);

// One row drives one test: a reader, the bytes given to it and the text expected back. The suites
// Latin1, Utf8, EightBit and Utf16 share this type and differ in the reader their rows carry, so a
// new encoding case needs a row and no new test body.
struct TextCase {
    const char* what;
    // A plain function pointer, so a row can hold a library function directly or a lambda without
    // captures.
    Reader read;
    // A std::string because UTF-16 input contains zero bytes. Built from a bare literal it would
    // stop at the first zero, so such rows pass the length too, as in the six bytes FF FE 54 00 6F
    // 00 for "To". A hex escape also swallows any hex digits after it, which is why some literals
    // are split before the letter a.
    std::string bytes;
    // Compared byte for byte. EF BF BD is U+FFFD, the replacement character; in the Utf8 rows one
    // stands for each bad byte, so the surrogate form ED A0 80 gives three. The EightBit row cut
    // short by the field's end expects its incomplete tail E3 83 to vanish instead.
    std::string utf8;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failing row would be shown as a dump of the struct's raw bytes.
void PrintTo(const TextCase& row, std::ostream* os)
{
    *os << row.what;
}

// Holds no state: each row gets a fresh fixture, so rows can run alone or in any order.
class TagText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TagText, ReadsTheText)
{
    // The string converts to a view that keeps its full length, zero bytes included. The view
    // points into the stored parameter, which outlives the call.
    EXPECT_EQ(GetParam().read(GetParam().bytes), GetParam().utf8);
}

// Judges the text as a whole, not character by character. C7 E0 E8 D6 is two GBK characters and
// reads 青柚, but C7 E0 D3 ends in half a character, so the pair C7 E0 is not kept as 青 either and
// all three bytes become ÇàÓ.
const Reader Latin1 = Latin1TagTextToUtf8;
// Makes no guess at another encoding: what is not valid UTF-8 is replaced, never reread as GBK or
// Latin-1.
const Reader Utf8 = ValidUtf8;
// Weighs UTF-8 against the readings of Latin1 above. Being valid UTF-8 does not settle it: C3 A9
// has to give é although it is a GBK code too, while D1 A9 has to give 雪 although it is also valid
// UTF-8.
const Reader EightBit = EightBitTagTextToUtf8;
// The flag is bound here because Reader takes one argument. With false the text can still turn out
// big-endian when it has no mark: 97 52 67 DA read little-endian gives U+5297 and the lone
// surrogate U+DA67, whereas big-endian gives U+9752 U+67DA, 青柚.
const Reader Utf16 = [](std::string_view bytes) { return Utf16TagTextToUtf8(bytes, false); };
// With true, unmarked text is big-endian, so 00 54 51 AC is "T冬". A byte order mark still wins: FF
// FE 54 00 is read little-endian as "T".
const Reader Utf16BigEndian = [](std::string_view bytes) { return Utf16TagTextToUtf8(bytes, true); };

// GBK bytes of the Chinese texts: 青柚 C7E0 E8D6, 夏夜 CFC4 D2B9, さくら
// A4B5 A4AF A4E9; GB18030: € A2E3, U+20000 95328236.
// clang-format off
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
    TextCase {"control range of Latin-1 as Windows-1252", Latin1, "\x93Hi\x94 \x80\x9F", "“Hi” €Ÿ"},
    TextCase {"code Windows-1252 leaves empty", Latin1, "a\x81", "a\xEF\xBF\xBD"}),
    caseName<TextCase>);

// Real Western artists and titles, with accents before a letter, a digit, a
// blank, at the ends and two in a row; many of them are valid GBK too.
const char* const kWesternNames[] = {
    "Müller", "Herbert Grönemeyer", "Die Ärzte", "Böhse Onkelz", "Über den Wolken", "Für Elise",
    "Weiße Rosen aus Athen", "Grüß Gott", "Einstürzende Neubauten", "4630 Bochum - Grönemeyer",
    "Édith Piaf", "Françoise Hardy", "Céline Dion", "Mylène Farmer", "Désenchantée",
    "Ça plane pour moi", "L'été indien", "Noël", "Où est la fête?", "Été 85", "Héroes del Silencio",
    "Maná", "Corazón espinado", "Señor", "¿Dónde está el amor?", "Rocío Dúrcal", "Niño 2", "Ñoño",
    "João Gilberto", "Canção do Mar", "Coração", "Águas de Março", "Ó Gente da Minha Terra",
    "São Paulo", "Não sei", "CORAÇÃO", "Perché", "Così celeste", "Più bella cosa", "Città vuota",
    "Felicità", "È la mia vita", "Sigur Rós", "Ágætis byrjun", "Björk - Jóga", "Ólafur Arnalds",
    "Sóley", "Ég anda", "Hafdís Huld", "Þú ert", "Håkan Hellström", "Dansar på vägen",
    "Åge Aleksandersen", "Kjærlighet", "Søren", "Æblegrød", "Hääyö", "Pää", "Mötley Crüe",
    "Motörhead 1916", "BJÖRK", "HÄÄYÖ", "Créée", "Øl", "Tränen lügen nicht", "Schöne Grüße",
    "Mañana", "Ich weiß es nicht", "Rosenstolz - Liebe ist alles", "Xavier Naidoo - Dieser Weg",
    "Wolfgang Petry - Verlieben, verloren, vergessen, verzeih'n", "Mädchen", "Kölsch", "Brüder",
    "Nächte", "Zärtlichkeit", "Höhner - Viva Colonia", "Frühling in Paris", "Lächeln", "Träume",
    "Charles Aznavour - Emmenez-moi", "Jacques Brel - Ne me quitte pas",
    "Michel Sardou - Les lacs du Connemara", "Renaud - Mistral gagnant",
    "Vanessa Paradis - Joe le taxi", "Indochine - J'ai demandé à la lune", "À bout de souffle",
    "Être et avoir", "Garçon", "Déjà vu", "Chère Léa", "Hélène Ségara", "Zoé", "Benoît",
    "Maître Gims", "Chanson d'été", "Bésame mucho", "Alejandro Sanz - Corazón partío",
    "Café Tacvba", "Enrique Iglesias - Bailamos", "Jesús Adrián Romero", "Camarón de la Isla",
    "Ojalá", "Tú", "Sí", "Quizás, quizás, quizás", "Mecano - Hijo de la Luna", "Los Ángeles Azules",
    "Ivete Sangalo - Sorte Grande", "Marisa Monte - Ainda Bem", "Saudade", "Canções", "Lágrimas",
    "Amália Rodrigues", "Fado Português", "Ó Pátria", "Sérgio Mendes", "Tom Jobim - Águas de Março",
    "Gal Costa - Força Estranha", "Gianni Morandi - Uno su mille", "Nel blu dipinto di blu",
    "Perché no", "Laura Pausini - La solitudine", "Ciò che sei", "Mi sono innamorato di te",
    "Lunedì", "Già", "Caffè", "Vasco Rossi - Albachiara", "È", "Mew - Björk",
    "Kaizers Orchestra - Kontroll på kontinentet", "Åh", "Smörgåsbord", "Öresund", "Ålesund",
    "Tromsø", "Københavns Rådhus", "Kærlighed", "Hæst", "Nú", "Íslenska", "Jónsi - Go Do",
    "Sigur Rós - Hoppípolla", "Sæglópur", "Glósóli", "Heima", "Ísjaki", "Svefn-g-englar", "Vökuró",
    "Þjóðhátíð", "Eivør", "Mørketid", "Poromies", "Pöllö", "Tähtitaivas", "Kesä", "Äiti", "Yö",
    "Työ", "Täällä", "Mä", "DIE ÄRZTE", "MÖTLEY CRÜE", "PÃO", "SÃO PAULO", "AÇÃO", "GRÜN", "ÉTÉ",
    "NOËL", "ÅSA", "ØYSTEIN", "ÉCOLE",
};
// clang-format on

TEST(TagTextTables, WesternNamesInLatin1OrUtf8ReadRight)
{
    // One test covers the whole list, and the checks are EXPECTs, so a misread name does not hide
    // the ones after it.
    for (const char* name : kWesternNames) {
        // Gives one byte per character, so "Noël" becomes 4E 6F EB 6C. A name added to the list
        // must stay within U+00FF, as others have no Latin-1 byte and could not come back
        // unchanged.
        const QByteArray latin1 = QString::fromUtf8(name).toLatin1();
        // The hard names are those whose accents pair up as GBK. "Pää" is 50 E4 E4, and E4 E4 is
        // also the code of an ideograph, yet the accents must win. The hex in the message shows
        // which bytes were misread.
        EXPECT_EQ(Latin1TagTextToUtf8(latin1.toStdString()), name) << "bytes " << latin1.toHex(' ').toStdString();
        // The same bytes again: trying UTF-8 as well must not change the answer for Latin-1 input.
        EXPECT_EQ(EightBitTagTextToUtf8(latin1.toStdString()), name) << "bytes " << latin1.toHex(' ').toStdString();
        // Now the UTF-8 form. The ë of "Noël" is C3 AB here, which in GBK is 毛, so this catches a
        // reader that prefers Chinese too eagerly.
        EXPECT_EQ(EightBitTagTextToUtf8(name), name);
    }
}

// Converts a whole UTF-8 string with one iconv call. An empty result means failure, which works
// because the list has no empty name.
std::string gbkBytes(const char* utf8)
{
    // The target encoding comes first and the source second.
    iconv_t cd = ::iconv_open("GBK", "UTF-8");
    // Twice the input is ample, since an ideograph shrinks from three bytes to two and ASCII stays
    // at one. "青柚" takes 6 bytes in, 12 are reserved and 4 get used.
    std::string in(utf8), out(in.size() * 2, '\0');
    // iconv moves these pointers forward as it works, so they are copies, and neither string may
    // be resized before the call is over.
    char* inPtr = in.data();
    char* outPtr = out.data();
    // Both counts run down during the call; what remains of outLeft later tells how much was
    // written.
    size_t inLeft = in.size(), outLeft = out.size();
    // GBK has no shift states, so no closing call is needed to flush the output.
    const size_t done = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    // Checked after the descriptor is closed, so that it is released on failure too. Partial
    // output is dropped rather than returned as a shorter name.
    if (done == size_t(-1))
        return {};
    // Cuts off the unused zero bytes: for "青柚" 12 - 8 leaves the 4 bytes C7 E0 E8 D6.
    out.resize(out.size() - outLeft);
    return out;
}

// Chinese titles and names of one to twenty characters, simplified and
// traditional (GBK's codes outside GB2312: 張學友, 陶喆, 鳳飛飛, 愛), alone and
// among ASCII letters, digits and punctuation.
// clang-format off
const char* const kChineseNames[] = {
    "青柚", "夏夜", "爱", "雪", "家", "海", "梦", "王菲", "五月天", "李宗盛", "郭富城", "黎明", "张学友 - 吻别", "月亮代表我的心",
    "K歌之王", "Live 夏夜 2024", "第1首", "01 晴天", "东风破(Live)", "十年 (2003)", "小幸运", "《后来》", "说好的幸福呢?",
    "夜曲", "稻香", "青花瓷", "张學友", "周杰倫", "鄧麗君", "陶喆", "朱镕基", "愛與誠", "陳奕迅", "劉德華 - 忘情水", "張惠妹", "蕭敬騰",
    "梁靜茹", "羅大佑", "齊秦", "譚詠麟", "王傑", "鳳飛飛", "黃家駒", "喆", "愛", "林憶蓮 1990", "DJ 阿本", "Beyond - 海阔天空",
    "さくら", "宝贝 Baby", "我们的歌 第3期", "今天你要嫁给我 (Live) 2008", "忘情水", "吻别", "童话", "演员", "晴天", "光辉岁月",
    "真的爱你", "喜欢你", "千千阙歌", "漫步人生路", "甜蜜蜜", "我只在乎你", "后来", "勇气", "宁夏", "可惜不是你", "遇见", "江南", "曹操",
    "一千年以后", "孙燕姿", "林俊杰", "梁静茹", "刘若英", "蔡依林", "那英", "毛不易", "李健", "朴树", "许巍", "平凡之路", "成都", "南山南",
    "理想三旬", "董小姐", "消愁", "光年之外", "泡沫", "告白气球", "七里香", "簡單愛", "說好的幸福呢", "聽媽媽的話", "擱淺", "龍捲風", "東風破",
    "髮如雪", "聽海", "吻別", "紅豆", "傳奇", "約定", "容易受傷的女人", "夢醒時分", "張國榮 - 風繼續吹", "海闊天空", "真的愛你", "喜歡你",
    "灰色軌跡", "歌", "雨", "云", "風", "夢", "淚", "鳥", "书", "錯", "Vol.2 夏天", "MV版 稻香", "2046",
    "A-Lin - 给我一个理由忘记", "S.H.E - 中国话", "F.I.R. - 我们的爱", "TFBOYS - 青春修炼手册", "G.E.M.邓紫棋 - 泡沫", "邓紫棋",
    "陶喆 - 爱很简单", "王力宏 - 唯一", "周华健 - 朋友", "李荣浩 - 李白", "薛之謙 - 演員", "鄧紫棋 - 光年之外", "嘉宾", "丑八怪", "刚好遇见你",
    "体面", "起风了", "芒种", "少年", "野狼disco", "你的答案", "K歌", "MV版",
};
// clang-format on

TEST(TagTextTables, ChineseNamesInGbkOrUtf8ReadRight)
{
    for (const char* name : kChineseNames) {
        const std::string gbk = gbkBytes(name);
        // Stops the whole test, not just this name: a name without GBK bytes is a mistake in the
        // list, not in the readers.
        ASSERT_FALSE(gbk.empty()) << name << " has no GBK form";
        // Single characters give the least evidence. 雪 is D1 A9, which Latin-1 would show as "Ñ©",
        // and must still be taken as Chinese. A name such as "2046" has the same bytes in all
        // these encodings.
        EXPECT_EQ(Latin1TagTextToUtf8(gbk), name)
            << "bytes " << QByteArray::fromStdString(gbk).toHex(' ').toStdString();
        // Here UTF-8 competes as well: the same D1 A9 is valid UTF-8 for U+0469.
        EXPECT_EQ(EightBitTagTextToUtf8(gbk), name)
            << "bytes " << QByteArray::fromStdString(gbk).toHex(' ').toStdString();
        // The reverse risk: "青柚" in UTF-8 is E9 9D 92 E6 9F 9A, which also splits into three GBK
        // pairs, and has to stay UTF-8.
        EXPECT_EQ(EightBitTagTextToUtf8(name), name);
    }
}

// Frames that say UTF-8 come out as valid UTF-8 whatever they hold.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Utf8, TagText, ::testing::Values(
    TextCase {"valid text as it stands", Utf8, "冬日 \xF0\xA0\x80\x80 ok", "冬日 \xF0\xA0\x80\x80 ok"},
    TextCase {"stray continuation byte", Utf8, "a\x80z", "a\xEF\xBF\xBDz"},
    TextCase {"overlong form", Utf8, "\xC0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    TextCase {"surrogate", Utf8, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    TextCase {"beyond the last character", Utf8, "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    TextCase {"cut at the end", Utf8, "\xE5\x86", "\xEF\xBF\xBD\xEF\xBF\xBD"}),
    caseName<TextCase>);

// ID3v1 fields and frames marked Latin-1 that hold UTF-8.
INSTANTIATE_TEST_SUITE_P(EightBit, TagText, ::testing::Values(
    TextCase {"UTF-8 kana", EightBit, "\xE3\x82\xB5\xE3\x83\xB3\xE3\x83\x97\xE3\x83\xAB", "サンプル"},
    TextCase {"UTF-8 cut short by the field's end", EightBit, "\xE3\x82\xB5\xE3\x83", "サ"},
    TextCase {"UTF-8 C1 control as Windows-1252", EightBit, "\xC2\x93x\xC2\x94 \xC3\xA9", "“x” é"},
    TextCase {"GBK stays GBK", EightBit, "\xC7\xE0\xE8\xD6", "青柚"},
    TextCase {"GBK that is valid UTF-8 by chance stays GBK", EightBit, "\xD1\xA9", "雪"},
    TextCase {"UTF-8 accent GBK would read as Chinese", EightBit, "Caf\xC3\xA9", "Café"},
    TextCase {"UTF-8 Cyrillic", EightBit, "\xD0\x9C\xD0\xB0\xD0\xBC\xD0\xB0", "Мама"},
    TextCase {"Latin-1 stays Latin-1", EightBit, "Caf\xE9", "Café"},
    TextCase {"ASCII as it stands", EightBit, "Tail Title", "Tail Title"}),
    caseName<TextCase>);

// Frames marked UTF-16: the byte order mark decides, else the text.
INSTANTIATE_TEST_SUITE_P(Utf16, TagText, ::testing::Values(
    TextCase {"little-endian mark", Utf16, std::string("\xFF\xFET\0o\0", 6), "To"},
    TextCase {"big-endian mark", Utf16, std::string("\xFE\xFF\0T\0o", 6), "To"},
    TextCase {"no mark, Latin text little-endian", Utf16, std::string("T\0o\0n\0y\0 \0H\0", 12), "Tony H"},
    TextCase {"no mark, Latin text big-endian", Utf16, std::string("\0T\0o\0n\0y\0 \0H", 12), "Tony H"},
    TextCase {"no mark, ideographs that read only big-endian", Utf16, "\x97\x52\x67\xDA", "青柚"},
    TextCase {"no mark, ideographs read alike either way: little-endian", Utf16, "\x52\x97\xDA\x67", "青柚"},
    TextCase {"a pair of surrogates", Utf16, std::string("\xFF\xFE\x40\xD8\x00\xDC", 6), "\xF0\xA0\x80\x80"},
    TextCase {"unpaired surrogate", Utf16, std::string("\xFF\xFE" "a\0\x00\xDC", 6), "a\xEF\xBF\xBD"},
    TextCase {"odd last byte as a unit's low byte", Utf16, std::string("\xFF\xFE" "a\0b", 5), "ab"},
    TextCase {"terminator cut to one byte", Utf16, std::string("\xFF\xFE" "a\0\0", 5), "a"},
    TextCase {"C1 control as Windows-1252", Utf16, std::string("\xFF\xFE\x80\0", 4), "€"},
    TextCase {"UTF-16BE without a mark", Utf16BigEndian, std::string("\0T\x51\xAC", 4), "T冬"},
    TextCase {"UTF-16BE with a mark that says otherwise", Utf16BigEndian, std::string("\xFF\xFET\0", 4), "T"}),
    caseName<TextCase>);
// clang-format on

} // namespace
