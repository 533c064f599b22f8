// Code page 437, the PC character set, and its Unicode characters.
#pragma once

// Byte 0 is shown as a blank; 0x01-0x1F and 0x7F are the PC's symbols.
extern const char32_t CP437_GLYPHS[256];

// The byte of code page 437 that shows the character, or -1 when the PC
// character set lacks it. A blank is byte 32, never the unshown byte 0.
int cp437_byte(char32_t character);
