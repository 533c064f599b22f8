// The key decoder: codes as ncurses hands them over, keys as the console takes them.
#include "console/key_decoder.h"
#include "store/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Negative, so it can't be mistaken for a byte (0 to 255) or for a key code of ncurses; decode()
// never hands it to the decoder as a code.
constexpr int PAUSE = -1000; // no code follows within the escape delay
// Octal, so 259: above 255, where no byte of typed text can collide with it.
constexpr int KEY_UP = 0403; // ncurses's code for the cursor key Up
constexpr int KEY_F1 = 0411; // and for F1
constexpr int KEY_RIGHT = 0405;

// One decoder takes the whole list, so a character or escape begun by one code carries over to the
// next. No pause is added at the end: a trailing Escape stays pending and gives no key, which is
// why {27} alone yields "".
std::string decode(const std::vector<int>& codes)
{
    KeyDecoder decoder;
    std::string keys;
    for (int code : codes) {
        if (code == PAUSE)
            decode_pause(decoder, keys);
        else
            decode_code(decoder, code, keys);
    }
    return keys;
}

// Encodes one code point as the bytes a terminal would send. U+2591 (░) takes the three-byte
// branch: 0xE0 | 2, 0x80 | 0x16 and 0x80 | 0x11 make E2 96 91. Surrogates and values past U+10FFFF
// are not refused.
std::vector<int> utf8(char32_t c)
{
    if (c < 0x80)
        return {int(c)};
    // Shifts bind tighter than |, so this is 0xC0 | (c >> 6): é, U+00E9, gives C3 A9.
    if (c < 0x800)
        return {int(0xC0 | c >> 6), int(0x80 | (c & 0x3F))};
    if (c < 0x10000)
        return {int(0xE0 | c >> 12), int(0x80 | (c >> 6 & 0x3F)), int(0x80 | (c & 0x3F))};
    return {int(0xF0 | c >> 18), int(0x80 | (c >> 12 & 0x3F)), int(0x80 | (c >> 6 & 0x3F)),
            int(0x80 | (c & 0x3F))};
}

TEST(KeyDecoder, CodesToKeys)
{
    const struct {
        const char* name;
        std::vector<int> codes;
        // A std::string rather than a char pointer, since code 0 is a key as well: the case that
        // expects it passes the length 4, or the text would end before the zero.
        std::string keys;
        // clang-format off
    } cases[] = {
        {"letters, digits and signs as typed", {'a', 'B', '7', '%'}, "aB7%"},
        {"é is 130", {0xC3, 0xA9}, "\x82"},
        {"░ is 176", {0xE2, 0x96, 0x91}, "\xB0"},
        {"ß is 225", {0xC3, 0x9F}, "\xE1"},
        {"a no-break space is 255", {0xC2, 0xA0}, "\xFF"},
        {"☺ is the symbol of code 1", {0xE2, 0x98, 0xBA}, "\x01"},
        {"⌂ is 127, not Backspace", {0xE2, 0x8C, 0x82}, "\x7F"},
        {"€ is not in code page 437", {0xE2, 0x82, 0xAC, 'x'}, "x"},
        {"😀 is not in code page 437", {0xF0, 0x9F, 0x98, 0x80, 'x'}, "x"},
        {"a character cut short by a letter", {0xC3, 'a'}, "a"},
        {"three bytes cut short after two", {0xE2, 0x96, 'b', 0xC3, 0xA9}, "b\x82"},
        {"a character cut short by a new one", {0xC3, 0xC3, 0xA9}, "\x82"},
        {"a character cut short by Enter", {0xE2, 0x96, '\r'}, "\r"},
        {"a stray continuation byte", {0x80, 0xBF, 'c'}, "c"},
        {"bytes UTF-8 never uses", {0xC0, 0xC1, 0xF5, 0xFF, 'd'}, "d"},
        {"an overlong form", {0xE0, 0x80, 0xA9, 'e'}, "e"},
        {"a surrogate", {0xED, 0xA0, 0x80, 'f'}, "f"},
        {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80, 'g'}, "g"},
        {"a character cut short by a pause", {0xC3, PAUSE, 0xA9, 'h'}, "h"},
        {"DEL and 8 both give Backspace", {127, 8}, "\b\b"},
        {"Enter, Tab, Ctrl-C and code 0 as they come", {13, 9, 3, 0}, std::string("\r\t\x03\0", 4)},
        {"Escape waits for the pause", {27}, ""},
        {"a lone Escape", {27, PAUSE, 'a'}, "\x1b" "a"},
        {"two Escapes", {27, 27, PAUSE}, "\x1b\x1b"},
        {"Escape, then Enter at once", {27, 13}, "\x1b\r"},
        {"Escape, then Backspace at once", {27, 127}, "\x1b\b"},
        {"Escape, then é at once", {27, 0xC3, 0xA9}, "\x1b\x82"},
        {"a cursor key ncurses recognised", {KEY_UP, 'a', KEY_F1}, "a"},
        {"a recognised key ends a character", {0xC3, KEY_RIGHT, 0xA9, 'i'}, "i"},
        {"Escape before a recognised key", {27, KEY_UP, PAUSE, 'j'}, "j"},
        {"an unknown sequence ESC [ 1 ; 5 P", {27, '[', '1', ';', '5', 'P', 'k'}, "k"},
        {"an unknown sequence ESC O P", {27, 'O', 'P', 'l'}, "l"},
        {"Alt with a letter", {27, 'x', 'm'}, "m"},
        {"a sequence broken off by Enter", {27, '[', '1', 13, 'n'}, "\rn"},
        {"a sequence broken off by a pause", {27, '[', PAUSE, 'o'}, "o"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.codes), c.keys);
    }
}

TEST(KeyDecoder, InSequenceUntilTheCharacterOrEscapeEnds)
{
    KeyDecoder decoder;
    std::string keys;
    EXPECT_FALSE(decoder_in_sequence(decoder));
    decode_code(decoder, 0xE2, keys);
    // Two bytes of three: still inside the character, with no key given yet.
    decode_code(decoder, 0x96, keys);
    EXPECT_TRUE(decoder_in_sequence(decoder));
    decode_code(decoder, 0x91, keys);
    EXPECT_FALSE(decoder_in_sequence(decoder));
    // An Escape may open a longer sequence, so the decoder holds it until the pause below settles
    // that it stood alone.
    decode_code(decoder, 27, keys);
    EXPECT_TRUE(decoder_in_sequence(decoder));
    decode_pause(decoder, keys);
    EXPECT_FALSE(decoder_in_sequence(decoder));
    EXPECT_EQ(keys, "\xB0\x1b");
}

// Every symbol that the screen shows, typed as UTF-8, comes back as its
// byte, ⌂ included (the Backspace key is DEL, not ⌂).
TEST(KeyDecoder, EveryGlyphTypedGivesItsByte)
{
    // decode() makes a new decoder for each glyph, so a failure at one byte can't disturb the
    // next.
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_EQ(decode(utf8(CP437_GLYPHS[byte])), std::string(1, char(byte)))
            << "glyph U+" << std::hex << unsigned(CP437_GLYPHS[byte]);
    }
}

TEST(Cp437, ByteOfEachGlyph)
{
    for (int byte = 1; byte < 256; ++byte)
        EXPECT_EQ(cp437_byte(CP437_GLYPHS[byte]), byte) << byte;
    // The plain space is 32; the no-break space has a byte of its own, 255.
    EXPECT_EQ(cp437_byte(U' '), 32);
    EXPECT_EQ(cp437_byte(U'€'), -1);
    EXPECT_EQ(cp437_byte(U'😀'), -1);
    // No match is -1, not 0, so that a caller can tell it from a byte.
    EXPECT_EQ(cp437_byte(U'\0'), -1);
}

// Each cell must take exactly one column of the terminal, or ncurses would
// lay the line out wrong.
TEST(Cp437, EveryGlyphIsOneColumnWide)
{
    // wcwidth answers by the LC_CTYPE locale, and the "C" locale a program starts in need not know
    // these glyphs.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(wcwidth(wchar_t(CP437_GLYPHS[byte])), 1) << byte;
    // Put back for the tests that follow in the same process; the loop uses EXPECT, so a wrong
    // width doesn't skip this.
    std::setlocale(LC_CTYPE, "C");
}

} // namespace
