// The key decoder: codes as ncurses hands them over, keys as the console takes them.
#include "console/key_decoder.h"
#include "text/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Feeds lists of terminal codes to the key decoder and compares the keys that come out, written as
// one string. decode() runs a fresh KeyDecoder over the codes, sending PAUSE to decode_pause and
// the rest to decode_code, and written() turns the collected keys into text such as "<Esc>a".
// utf8() makes the bytes of a character, so that each glyph of the code page 437 table can be
// typed in turn. The Cp437 tests check the table itself: the way back from glyph to byte, and the
// width of its glyphs on a terminal.
constexpr int PAUSE = -1000; // no code follows within the escape delay
constexpr int KEY_UP = 0403; // ncurses's code for the cursor key Up
constexpr int KEY_F1 = 0411; // and for F1
constexpr int KEY_RIGHT = 0405;

// The keys written out: a character as its byte (a control code's byte
// included), one handed over without a byte as its code point in braces,
// a control key by name in angle brackets.
std::string written(const std::vector<Key>& keys)
{
    std::string text;
    for (Key key : keys) {
        if (key.kind == Key::character && key.code == 0) {
            // Sixteen bytes are enough: even eight hex digits, with "{U+", the closing brace and
            // the zero byte, come to 13.
            char name[16];
            std::snprintf(name, sizeof name, "{U+%04X}", static_cast<unsigned>(key.typed));
            text += name;
            continue;
        }
        if (key.kind == Key::character) {
            // Each character with a byte passes through here, so every row that types one also
            // checks that typed and code agree.
            EXPECT_EQ(cp437_byte(key.typed), key.code) << "a character and its byte differ";
            text += static_cast<char>(key.code);
            continue;
        }
        // Just control keys get this far. A character with the same code was written above as its
        // byte, which is how ← (27) and the Escape key stay apart in the expected strings.
        switch (key.code) {
        case '\r': text += "<Enter>"; break;
        case '\b': text += "<Backspace>"; break;
        case '\t': text += "<Tab>"; break;
        case 27: text += "<Esc>"; break;
        // Adding '@' (64) gives the usual caret letter: 3 becomes ^C, 7 becomes ^G and 0 becomes
        // ^@.
        default: text += std::string("<^") + static_cast<char>(key.code + '@') + ">"; break;
        }
    }
    return text;
}

std::string decode(const std::vector<int>& codes)
{
    KeyDecoder decoder;
    std::vector<Key> keys;
    for (int code : codes) {
        if (code == PAUSE)
            decode_pause(decoder, keys);
        else
            decode_code(decoder, code, keys);
    }
    return written(keys);
}

// Expects a valid code point and checks nothing. Shifts bind tighter than & and |, so the
// expressions need few brackets: for é, U+00E9, the first byte is 0xC0 | 3 = 0xC3 and the second
// 0x80 | 0x29 = 0xA9.
std::vector<int> utf8(char32_t c)
{
    if (c < 0x80)
        return {int(c)};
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
        // Ints, not bytes, because ncurses's own key codes lie above 255 (KEY_UP is 259) and PAUSE
        // is negative; neither can be mistaken for a typed byte.
        std::vector<int> codes;
        std::string keys;
        // clang-format off
    } cases[] = {
        {"letters, digits and signs as typed", {'a', 'B', '7', '%', ' '}, "aB7% "},
        {"é is 130", {0xC3, 0xA9}, "\x82"},
        {"░ is 176", {0xE2, 0x96, 0x91}, "\xB0"},
        {"ß is 225", {0xC3, 0x9F}, "\xE1"},
        {"a no-break space is 255", {0xC2, 0xA0}, "\xFF"},
        {"☺ is the character 1, not Ctrl-A", {0xE2, 0x98, 0xBA}, "\x01"},
        {"♥ is the character 3, not Ctrl-C", {0xE2, 0x99, 0xA5}, "\x03"},
        {"← is the character 27, not Escape", {0xE2, 0x86, 0x90, 'a'}, "\x1b" "a"},
        {"○ is the character 9, not Tab", {0xE2, 0x97, 0x8B}, "\t"},
        {"⌂ is the character 127, not Backspace", {0xE2, 0x8C, 0x82}, "\x7F"},
        {"• ◘ ◙ ♪ would act as output: no byte, for the field to leave out",
         {0xE2, 0x80, 0xA2, 0xE2, 0x97, 0x98, 0xE2, 0x97, 0x99, 0xE2, 0x99, 0xAA, 'x'},
         "{U+2022}{U+25D8}{U+25D9}{U+266A}x"},
        // What the PC lacks comes as itself, for the field to romanise whole.
        {"’ has no byte", {'N', 0xE2, 0x80, 0x99, 's'}, "N{U+2019}s"},
        {"ð has no byte", {0xC3, 0xB0}, "{U+00F0}"},
        {"Ж has no byte", {0xD0, 0x96, 'x'}, "{U+0416}x"},
        {"a mark written apart has none", {'o', 0xCC, 0x88}, "o{U+0308}"},
        {"😀 has none", {0xF0, 0x9F, 0x98, 0x80, 'x'}, "{U+1F600}x"},
        {"a C1 control code is no character", {0xC2, 0x85, 'x'}, "x"},
        {"a character cut short by a letter", {0xC3, 'a'}, "a"},
        {"three bytes cut short after two", {0xE2, 0x96, 'b', 0xC3, 0xA9}, "b\x82"},
        {"a character cut short by a new one", {0xC3, 0xC3, 0xA9}, "\x82"},
        {"a character cut short by Enter", {0xE2, 0x96, '\r'}, "<Enter>"},
        {"a stray continuation byte", {0x80, 0xBF, 'c'}, "c"},
        {"bytes UTF-8 never uses", {0xC0, 0xC1, 0xF5, 0xFF, 'd'}, "d"},
        {"an overlong form", {0xE0, 0x80, 0xA9, 'e'}, "e"},
        {"a surrogate", {0xED, 0xA0, 0x80, 'f'}, "f"},
        {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80, 'g'}, "g"},
        {"a character cut short by a pause", {0xC3, PAUSE, 0xA9, 'h'}, "h"},
        {"DEL and 8 both give Backspace", {127, 8}, "<Backspace><Backspace>"},
        {"Enter, Tab, Ctrl-C and code 0 are control keys", {13, 9, 3, 0},
         "<Enter><Tab><^C><^@>"},
        {"so are the bell and line feed keys", {7, 10}, "<^G><^J>"},
        {"Escape waits for the pause", {27}, ""},
        {"a lone Escape", {27, PAUSE, 'a'}, "<Esc>a"},
        {"two Escapes", {27, 27, PAUSE}, "<Esc><Esc>"},
        {"Escape, then Enter at once", {27, 13}, "<Esc><Enter>"},
        {"Escape, then Backspace at once", {27, 127}, "<Esc><Backspace>"},
        {"Escape, then é at once", {27, 0xC3, 0xA9}, "<Esc>\x82"},
        {"a cursor key ncurses recognised", {KEY_UP, 'a', KEY_F1}, "a"},
        {"a recognised key ends a character", {0xC3, KEY_RIGHT, 0xA9, 'i'}, "i"},
        {"Escape before a recognised key", {27, KEY_UP, PAUSE, 'j'}, "j"},
        {"an unknown sequence ESC [ 1 ; 5 P", {27, '[', '1', ';', '5', 'P', 'k'}, "k"},
        {"an unknown sequence ESC O P", {27, 'O', 'P', 'l'}, "l"},
        {"F5 of a vt220, ESC [ 1 5 ~, ends at its ~", {27, '[', '1', '5', '~', 'p'}, "p"},
        {"Insert and Delete, ESC [ 2 ~ and ESC [ 3 ~", {27, '[', '2', '~', 27, '[', '3', '~'}, ""},
        {"Page Down with Ctrl, ESC [ 6 ; 5 ~", {27, '[', '6', ';', '5', '~', 'q'}, "q"},
        {"Alt with a letter", {27, 'x', 'm'}, "m"},
        {"a sequence broken off by Enter", {27, '[', '1', 13, 'n'}, "<Enter>n"},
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
    std::vector<Key> keys;
    EXPECT_FALSE(decoder_in_sequence(decoder));
    decode_code(decoder, 0xE2, keys);
    decode_code(decoder, 0x96, keys);
    // Two of the three bytes of ░ have come, so the decoder still waits. The third, 0x91,
    // completes the character and ends the sequence.
    EXPECT_TRUE(decoder_in_sequence(decoder));
    decode_code(decoder, 0x91, keys);
    EXPECT_FALSE(decoder_in_sequence(decoder));
    decode_code(decoder, 27, keys);
    // Escape may be the start of a longer sequence such as ESC [, so it yields no key until a
    // pause shows that nothing follows.
    EXPECT_TRUE(decoder_in_sequence(decoder));
    decode_pause(decoder, keys);
    EXPECT_FALSE(decoder_in_sequence(decoder));
    EXPECT_EQ(written(keys), "\xB0<Esc>");
}

// Every symbol that the screen shows, typed as UTF-8, comes back as the
// character of its byte, ⌂ included (the Backspace key is DEL, not ⌂),
// but for the four whose bytes the output rules act on, which have none.
TEST(KeyDecoder, EveryGlyphTypedGivesItsByte)
{
    // Starts at 1 because a character key with code 0 means one without a byte, so byte 0 cannot
    // be typed as a character.
    for (int byte = 1; byte < 256; ++byte) {
        SCOPED_TRACE(byte);
        bool acts = byte == 7 || byte == 8 || byte == 10 || byte == 13;
        char name[16];
        std::snprintf(name, sizeof name, "{U+%04X}", static_cast<unsigned>(CP437_GLYPHS[byte]));
        EXPECT_EQ(decode(utf8(CP437_GLYPHS[byte])), acts ? name : std::string(1, char(byte)))
            << "glyph U+" << std::hex << unsigned(CP437_GLYPHS[byte]);
    }
}

TEST(Cp437, ByteOfEachGlyph)
{
    // Passing for all 255 also proves that no glyph stands twice in this range: a doubled one
    // could give back just one of its two bytes.
    for (int byte = 1; byte < 256; ++byte)
        EXPECT_EQ(cp437_byte(CP437_GLYPHS[byte]), byte) << byte;
    EXPECT_EQ(cp437_byte(U' '), 32);
    EXPECT_EQ(cp437_byte(U'€'), -1);
    EXPECT_EQ(cp437_byte(U'😀'), -1);
    EXPECT_EQ(cp437_byte(U'\0'), -1);
}

// Each cell must take exactly one column of the terminal, or ncurses would
// lay the line out wrong.
TEST(Cp437, EveryGlyphIsOneColumnWide)
{
    // wcwidth answers by the current LC_CTYPE, so a UTF-8 locale has to be in force before the
    // glyphs are measured. Without one, the test stops here.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // Byte 0 is included: its entry must be a visible glyph as well, since wcwidth gives 0 for the
    // NUL character.
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_EQ(wcwidth(wchar_t(CP437_GLYPHS[byte])), 1) << byte;
    // setlocale acts on the whole process, so the "C" locale that a program starts with is put
    // back for the tests that run after this one.
    std::setlocale(LC_CTYPE, "C");
}

} // namespace
