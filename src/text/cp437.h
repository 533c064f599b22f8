// Code page 437, the PC character set, and its Unicode characters.
#pragma once

#include <string>
#include <string_view>

// Byte 0 is shown as a blank; 0x01-0x1F and 0x7F are the PC's symbols.
extern const char32_t CP437_GLYPHS[256];

// cp437_byte's search of the table, for a character that is no printable
// ASCII.
int cp437_byte_searched(char32_t character);

// The byte of code page 437 that shows the character, or -1 when the PC
// character set lacks it. A blank is byte 32, never the unshown byte 0.
// Every character of a text brought in passes here: the printable ASCII
// that most texts are made of is its own byte at once.
inline int cp437_byte(char32_t character)
{
    return character >= 0x20 && character < 0x7F ? static_cast<int>(character)
                                                 : cp437_byte_searched(character);
}

// The glyphs of code page 437 bytes, in UTF-8.
std::string utf8_of_cp437(std::string_view bytes);
