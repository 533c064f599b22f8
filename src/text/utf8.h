// UTF-8 as the world outside the PC writes it: decoded, made safe for a
// terminal, and its ASCII capitals folded.
#pragma once

#include <string>
#include <string_view>

// The characters of a text (UTF-8), or false when it is no UTF-8.
bool decode_utf8(std::string_view text, std::u32string& characters);

// A name or text for the terminal: control codes, and bytes that are no
// UTF-8, become '?'.
std::string printable(std::string_view text);

// A name with its ASCII capitals made small (a CSV header's, an extension).
std::string lower_case(std::string_view name);
