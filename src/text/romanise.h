// Texts of any script brought into code page 437, by one rule for the
// entry form and quilo-convert alike: a character the PC has stays itself,
// every other is written in Latin letters.
#pragma once

#include "text/cp437.h"

#include <string>
#include <string_view>

// Whether code page 437 has every character of a text (UTF-8); false for a
// text that is no UTF-8.
bool cp437_holds(std::string_view text);

// The characters in code page 437 bytes. Each that the PC has is its own
// byte (but for its Greek letters in a Greek word, which is romanised
// whole); the others, in runs, go through ICU's Any-Latin ("Зоопарк" is
// "Zoopark", "カタカナ" "katakana"), what is still outside code page 437
// through ICU's Latin-ASCII ("ǎ" is "a", "’" "'"), then glibc's table
// (cp437_equivalent). A character none of them answers is left out, and
// added to `left_out` where it is given. The bytes hold no control codes
// (0 to 31 come only from the PC's symbols, as ☺ is 1).
std::string cp437_romanised(std::u32string_view characters, std::u32string* left_out = nullptr);
