// UTF-8 decoded by glibc, and shown safely.
#include "text/utf8.h"

#include "text/cp437.h"

#include <cstring>

#include <iconv.h>

bool decode_utf8(std::string_view text, std::u32string& characters)
{
    characters.clear();
    if (text.empty())
        return true;
    // glibc's decoder turns away overlong forms, surrogates and stray bytes.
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

std::string printable(std::string_view text)
{
    std::u32string characters;
    std::string shown;
    if (!decode_utf8(text, characters)) {
        for (unsigned char byte : text)
            shown += byte < 0x20 || byte >= 0x7F ? '?' : static_cast<char>(byte);
        return shown;
    }
    for (char32_t c : characters) {
        bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        append_utf8(shown, control ? U'?' : c);
    }
    return shown;
}

std::string lower_case(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}
