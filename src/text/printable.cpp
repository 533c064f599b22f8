// Texts made safe for a terminal, by one rule for ASCII and one for UTF-8.
#include "text/printable.h"

#include "text/utf8.h"

std::string printable_ascii(std::string_view text, std::size_t most)
{
    std::string shown;
    for (std::size_t at = 0; at < text.size() && shown.size() < most; ++at) {
        char c = text[at];
        shown += c >= ' ' && c < 0x7F ? c : '?';
    }
    return shown;
}

std::string printable_utf8(std::string_view text)
{
    std::u32string characters;
    if (!decode_utf8(text, characters))
        return printable_ascii(text);
    std::string shown;
    for (char32_t c : characters) {
        append_utf8(shown, is_control_code(c) ? U'?' : c);
    }
    return shown;
}
