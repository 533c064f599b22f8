// Code page 437, the PC character set, and its Unicode characters.
#pragma once

#include <string>
#include <string_view>

// Byte 0 is shown as a blank; 0x01-0x1F and 0x7F are the PC's symbols.
extern const char32_t CP437_GLYPHS[256];

// The byte of code page 437 that shows the character, or -1 when the PC
// character set lacks it. A blank is byte 32, never the unshown byte 0.
int cp437_byte(char32_t character);

// A character in UTF-8, added to the end of `text`.
void append_utf8(std::string& text, char32_t character);

// The glyphs of code page 437 bytes, in UTF-8.
std::string utf8_of_cp437(std::string_view bytes);
