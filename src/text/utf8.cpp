// UTF-8 decoded by its rules (no overlong form, no surrogate, nothing
// beyond U+10FFFF, no stray byte), and encoded.
#include "text/utf8.h"

namespace {

// The character that starts at `at`, which moves past it; -1 for bytes
// that make none.
long next_character(std::string_view text, std::size_t& at)
{
    auto byte = static_cast<unsigned char>(text[at++]);
    if (byte < 0x80)
        return byte;
    int left;
    long character;
    unsigned char lowest = 0x80, highest = 0xBF;
    // C0 and C1 start no character here: they could only carry values below 0x80, which already
    // fit in one byte.
    if (byte >= 0xC2 && byte <= 0xDF) {
        left = 1;
        character = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        left = 2;
        character = byte & 0x0F;
        // The second byte's range is narrowed here. After E0, a byte below A0 would spell a value
        // under 0x800 in three bytes; after ED, one above 9F would give a surrogate, D800 to DFFF.
        lowest = byte == 0xE0 ? 0xA0 : 0x80;
        highest = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        left = 3;
        character = byte & 0x07;
        // The same for four bytes: F0 needs 90 or more to reach 0x10000, and F4 takes at most 8F,
        // to stay within 10FFFF.
        lowest = byte == 0xF0 ? 0x90 : 0x80;
        highest = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
        return -1;
    }
    for (; left > 0; --left) {
        if (at >= text.size())
            return -1;
        auto next = static_cast<unsigned char>(text[at]);
        if (next < lowest || next > highest)
            return -1;
        ++at;
        // Six bits join from each further byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
        character = character << 6 | (next & 0x3F);
        // The narrowed range held for the second byte alone; later ones take 80 to BF.
        lowest = 0x80;
        highest = 0xBF;
    }
    return character;
}

} // namespace

bool decode_utf8(std::string_view text, std::u32string& characters, std::size_t most)
{
    // A text has no more characters than bytes: room for them all at once.
    characters.resize(text.size() < most ? text.size() : most);
    std::size_t kept = 0;
    for (std::size_t at = 0; at < text.size();) {
        auto byte = static_cast<unsigned char>(text[at]);
        long character = byte < 0x80 ? (++at, byte) : next_character(text, at);
        if (character < 0) {
            characters.clear();
            return false;
        }
        // Characters beyond the limit are still decoded, so a malformed byte after it makes the
        // whole text fail.
        if (kept < characters.size())
            characters[kept++] = static_cast<char32_t>(character);
    }
    characters.resize(kept);
    return true;
}

std::size_t utf8_length(std::string_view text)
{
    std::size_t length = 0;
    // Bytes of the form 10xxxxxx continue a character; counting the others counts its first bytes.
    // Nothing is validated here.
    for (unsigned char byte : text)
        length += (byte & 0xC0) != 0x80;
    return length;
}

void append_utf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        // For example, U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and its low six bits are 0x29.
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
