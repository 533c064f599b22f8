// The one way typed numbers become numbers: discs, record numbers.
#include "commands/commands.h"

std::uint16_t parse_number(std::string_view text)
{
    std::size_t i = 0;
    auto is_space = [](char c) { return c == ' ' || (c >= 9 && c <= 13); };
    while (i < text.size() && is_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint16_t value = 0;
    // Each step is cut to 16 bits, so the int product stays below 655360 however many digits
    // follow: 70000 becomes 4464.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = static_cast<std::uint16_t>(value * 10 + (text[i] - '0'));
    // Negation wraps as well: -1 gives 65535, which end_slot takes as past the end.
    return negative ? static_cast<std::uint16_t>(-value) : value;
}
