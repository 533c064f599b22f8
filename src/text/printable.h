// Names and texts from outside made safe for a terminal: never a control code.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Every byte that is no printable ASCII (32 to 126) becomes '?', and the
// text is cut after `most` bytes: the rule for names that may be in any
// character set, such as those from the environment.
std::string printable_ascii(std::string_view text, std::size_t most = std::string_view::npos);

// A UTF-8 text keeps its characters, and its control codes (C0, DEL and C1)
// become '?'; a text that is no UTF-8 is taken as printable_ascii takes it.
std::string printable_utf8(std::string_view text);

// A control code of Unicode's (C0, DEL or C1), which a terminal would act on.
constexpr bool is_control_code(char32_t character)
{
    return character < 0x20 || (character >= 0x7F && character < 0xA0);
}
