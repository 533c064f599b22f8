// Code page 437, the PC character set, and its Unicode characters.
#pragma once

#include <string>
#include <string_view>

// Byte 0 is shown as a blank; 0x01-0x1F and 0x7F are the PC's symbols.
extern const char32_t CP437_GLYPHS[256];

// The byte of code page 437 that shows the character, or -1 when the PC
// character set lacks it. A blank is byte 32, never the unshown byte 0.
// Every character of a text brought in passes here, so it is inline.
inline int cp437_byte(char32_t character)
{
    // The printable ASCII that most texts are made of is its own byte at
    // once; the rest are rare and the table is short: a plain search will do.
    if (character >= 0x20 && character < 0x7F)
        return static_cast<int>(character);
    for (int byte = 1; byte < 256; ++byte)
        if (CP437_GLYPHS[byte] == character)
            return byte;
    return -1;
}

// For a character that code page 437 lacks, its plain equivalent in the PC
// character set ("'" for ’, "-" for –, "..." for …, "d" for ð), by glibc's
// transliteration in the C.UTF-8 locale, so that the result is the same
// whatever the user's locale. Empty when there is no equivalent. The
// equivalent holds printable bytes only (32 to 126, 128 to 255).
std::string cp437_equivalent(char32_t character);

// The glyphs of code page 437 bytes, in UTF-8.
std::string utf8_of_cp437(std::string_view bytes);
