// The tables of the Unicode Character Database that romanisation reads,
// made by the build (tools/unicode_tables.py) from Debian's unicode-data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// A run of characters of one script and one kind.
struct CharacterRun {
    char32_t first, last;
    std::uint8_t script; // a Script
    std::uint8_t kind;   // a CharacterKind
};

// The scripts that romanisation tells apart, in the tables' numbering.
enum class Script : std::uint8_t {
    other,
    common,
    inherited,
    latin,
    greek,
    cyrillic,
    han,
    hiragana,
    katakana,
    hangul,
    hebrew,
    arabic,
    thai,
    devanagari,
    armenian,
    georgian
};

enum class CharacterKind : std::uint8_t {
    other,  // control codes, private use, unassigned
    upper,  // a capital letter
    letter, // any other letter
    mark,   // a mark written with the letter before it
    digit,  // digits and other numbers
    blank,  // space separators
    punctuation,
    symbol,
    ignored, // format characters, such as the joiners of emoji
};

// A character's canonical decomposition: one or two characters (second 0
// for one); `excluded` where the character is never made by composing.
struct Decomposition {
    char32_t code, first, second;
    std::uint8_t excluded;
};

struct CombiningClass {
    char32_t first, last;
    std::uint8_t value;
};

// Two characters that compose into one, sorted by the two.
struct Composition {
    char32_t first, second, composed;
};

// A character's plain ASCII, as bytes in a pool.
struct PlainForm {
    char32_t code;
    std::uint16_t offset;
    std::uint8_t length;
};

struct SyllableText {
    std::uint32_t offset;
    std::uint8_t length;
};

extern const CharacterRun CHARACTER_RUNS[];
extern const std::size_t CHARACTER_RUN_COUNT;
// The same for the Basic Multilingual Plane, at once: the entry of a
// character c is CHARACTER_PAGES[CHARACTER_PAGE_INDEX[c >> 8]][c & 0xFF],
// its kind in bits 0 to 3, its script in bits 4 to 7, and bit 8 set where
// composing may change it (NFC_QC No or Maybe).
extern const std::uint8_t CHARACTER_PAGE_INDEX[256];
extern const std::uint16_t CHARACTER_PAGES[][256];
extern const Decomposition DECOMPOSITIONS[];
extern const std::size_t DECOMPOSITION_COUNT;
extern const CombiningClass COMBINING_CLASSES[];
extern const std::size_t COMBINING_CLASS_COUNT;
extern const Composition COMPOSITIONS[];
extern const std::size_t COMPOSITION_COUNT;
// Latin letters in ASCII letters without their marks; other characters
// whose compatibility form is ASCII ("ｶ" is no such, "Ａ" is "A").
extern const char PLAIN_BYTES[];
extern const PlainForm PLAIN_FORMS[];
extern const std::size_t PLAIN_FORM_COUNT;
// Han characters and their Mandarin readings without tones (HAN_READINGS
// numbers a syllable of HAN_SYLLABLES for each of HAN_CODES).
extern const char HAN_SYLLABLE_BYTES[];
extern const SyllableText HAN_SYLLABLES[];
extern const char32_t HAN_CODES[];
extern const std::uint16_t HAN_READINGS[];
extern const std::size_t HAN_COUNT;
