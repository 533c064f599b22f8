// UTF-8 as the world outside the PC writes it, decoded and encoded.
#pragma once

#include <string>
#include <string_view>

// The characters of a text (UTF-8), at most `most` of them, or false when
// it is no UTF-8 (the whole text is checked, however few are kept).
bool decode_utf8(std::string_view text, std::u32string& characters,
                 std::size_t most = std::u32string::npos);
// The characters a UTF-8 text holds.
std::size_t utf8_length(std::string_view text);
// A character in UTF-8, added to the end of `text`.
void append_utf8(std::string& text, char32_t character);
