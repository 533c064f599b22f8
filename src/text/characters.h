// What the Unicode Character Database says of a character: its kind, its
// script, its plain form, its Mandarin reading; and texts composed (NFC).
#pragma once

#include "text/unicode_tables.h"

#include <string>
#include <string_view>

CharacterKind kind_of(char32_t character);
Script script_of(char32_t character);

inline bool is_letter(CharacterKind kind)
{
    return kind == CharacterKind::upper || kind == CharacterKind::letter;
}

// Letters with their marks written apart joined into one ("o" and U+0308
// are "ö"), and every text in one canonical order of its marks: Unicode's
// Normalization Form C.
std::u32string composed(std::u32string_view characters);
// False where composing might change the text (most texts it cannot).
bool surely_composed(std::u32string_view characters);

// The plain ASCII of a character (empty where it has none): a Latin letter
// without its marks ("ł" is "l", "Þ" "Th"), or a compatibility form.
std::string_view plain_form(char32_t character);

// The Mandarin reading of a Han character without its tone mark, in code
// page 437 bytes ("lü" with the PC's ü); empty where Unihan gives none.
std::string_view mandarin_reading(char32_t character);
