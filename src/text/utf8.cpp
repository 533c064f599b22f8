// UTF-8 decoded by ICU, and encoded.
#include "text/utf8.h"

#include <unicode/utf8.h>

bool decode_utf8(std::string_view text, std::u32string& characters, std::size_t most)
{
    characters.clear();
    // ICU's decoder turns away overlong forms, surrogates and stray bytes.
    auto length = static_cast<int32_t>(text.size());
    if (static_cast<std::size_t>(length) != text.size())
        return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (int32_t at = 0; at < length;) {
        UChar32 character;
        U8_NEXT(bytes, at, length, character);
        if (character < 0)
            return false;
        if (characters.size() < most)
            characters.push_back(static_cast<char32_t>(character));
    }
    return true;
}

std::size_t utf8_length(std::string_view text)
{
    std::size_t length = 0;
    for (unsigned char byte : text)
        length += (byte & 0xC0) != 0x80;
    return length;
}

void append_utf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}
