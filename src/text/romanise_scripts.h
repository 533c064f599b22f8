// Romanisation of the scripts one by one: each takes a run of letters (and
// their marks) of its script, as it stands inside one word, and adds its
// Latin letters in ASCII to `out`.
#pragma once

#include <string>
#include <string_view>

enum class CyrillicLanguage { russian, ukrainian, belarusian, serbian, macedonian };

// The language of a text's Cyrillic letters, where its letters tell it.
CyrillicLanguage cyrillic_language(std::u32string_view text);

// A letter's romanisation in capitals where the letter is a capital: all
// of it where the word is in capitals ("TH"), else its first letter ("Th").
void append_cased(std::string& out, std::string_view lower, bool upper, bool all_capitals);

void romanise_cyrillic(std::u32string_view run, CyrillicLanguage language, std::string& out);
void romanise_greek(std::u32string_view run, std::string& out);
void romanise_kana(std::u32string_view run, std::string& out);
void romanise_hangul(std::u32string_view run, std::string& out);
// These two say whether the run wrote its vowels (points or harakat).
bool romanise_hebrew(std::u32string_view run, std::string& out);
bool romanise_arabic(std::u32string_view run, std::string& out);
void romanise_thai(std::u32string_view run, std::string& out);
void romanise_devanagari(std::u32string_view run, std::string& out);
void romanise_armenian(std::u32string_view run, std::string& out);
void romanise_georgian(std::u32string_view run, std::string& out);
