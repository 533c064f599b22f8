// Texts made safe for a terminal, by one rule for ASCII and one for UTF-8.
#include "text/printable.h"

#include "text/cp437.h"

#include <cstring>

#include <iconv.h>

std::string printable_ascii(std::string_view text, std::size_t most)
{
    std::string shown;
    for (std::size_t at = 0; at < text.size() && shown.size() < most; ++at) {
        char c = text[at];
        shown += c >= ' ' && c < 0x7F ? c : '?';
    }
    return shown;
}

namespace {

// The characters of a UTF-8 text, or false when it is no UTF-8: glibc's
// decoder turns away overlong forms, surrogates and stray bytes.
bool utf8_characters(std::string_view text, std::u32string& characters)
{
    static iconv_t decoder = iconv_open("UTF-32LE", "UTF-8");
    if (decoder == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    std::string wide(text.size() * 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    char* out = wide.data();
    std::size_t out_left = wide.size();
    if (iconv(decoder, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1))
        return false;
    for (std::size_t at = 0; at + 4 <= wide.size() - out_left; at += 4) {
        char32_t character;
        std::memcpy(&character, wide.data() + at, 4);
        characters.push_back(character);
    }
    return true;
}

} // namespace

std::string printable_utf8(std::string_view text)
{
    std::u32string characters;
    if (!utf8_characters(text, characters))
        return printable_ascii(text);
    std::string shown;
    for (char32_t c : characters) {
        bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        append_utf8(shown, control ? U'?' : c);
    }
    return shown;
}
