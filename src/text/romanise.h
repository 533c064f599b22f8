// Texts of any script brought into code page 437, by one rule for the
// entry form and quilo-convert alike, as collectors write names in Latin
// letters: a character the PC has stays itself, every other is written in
// Latin letters by the program's own tables.
#pragma once

#include "text/cp437.h"

#include <string>
#include <string_view>

// Whether code page 437 has every character of a text (UTF-8); false for a
// text that is no UTF-8.
bool cp437_holds(std::string_view text);

struct Romanisation {
    std::string bytes;             // code page 437, no control codes but the PC's symbols
    std::u32string left_out;       // the characters nothing reads, in their order
    bool changed = false;          // some character is not its own byte
    bool read_as_chinese = false;  // Han characters were given Mandarin readings
    bool vowels_unwritten = false; // Hebrew or Arabic without its vowel points
};

// The whole text at once, composed first (NFC), so that a text gives the
// same bytes however it was typed, pasted or stored:
// - a Latin word whose letters code page 437 all has stays ("Björk"); a
//   word with one it lacks goes to plain letters whole ("Łódź" is "Lodz",
//   "Þór" "Thor"); a Vietnamese text goes plain whole, its marks being tones;
// - Cyrillic in the BGN/PCGN manner by its language where its letters tell
//   (Ukrainian, Belarusian, Serbian, Macedonian; Russian else), the soft and
//   hard signs left out ("Юрий Шевчук" is "Yuriy Shevchuk");
// - modern Greek as ELOT 743: a word with a letter the PC lacks goes whole,
//   its α, π or Σ too ("Σωκράτης" is "Sokratis"), as a Latin word does;
// - kana in Hepburn, Hangul in the Revised Romanization, Han in pinyin
//   without tones, a syllable apart and each capitalised ("王菲" is
//   "Wang Fei"); Hebrew, Arabic, Thai and Devanagari in plain letters;
// - typographic punctuation plain (’ is ', – is -, … is ..., ™ is "(TM)");
//   a symbol without a reading (★, ♪, emoji) or a letter of a script none
//   of these reads is left out with the blank it would leave.
Romanisation romanise(std::u32string_view characters);
