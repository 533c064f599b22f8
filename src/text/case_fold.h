// Case folded the PC's way: only a to z and A to Z have a case. Accented
// letters and every byte of 128 or more stay themselves, in every code page.
#pragma once

#include <string>
#include <string_view>

constexpr unsigned char CASE_DISTANCE = 'a' - 'A';

inline unsigned char upper_case_of(unsigned char code)
{
    return code >= 'a' && code <= 'z' ? static_cast<unsigned char>(code - CASE_DISTANCE) : code;
}

inline unsigned char lower_case_of(unsigned char code)
{
    return code >= 'A' && code <= 'Z' ? static_cast<unsigned char>(code + CASE_DISTANCE) : code;
}

// A text with its capitals A to Z made small.
inline std::string lower_case(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(lower_case_of(static_cast<unsigned char>(c)));
    return lower;
}

// Two texts alike but for the case of a to z.
inline bool equal_nocase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper_case_of(static_cast<unsigned char>(a[i])) !=
            upper_case_of(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Whether `search` lies anywhere in `field`, the case of a to z aside; every
// other byte only matches itself. The empty text lies in every field.
inline bool contains_nocase(std::string_view field, std::string_view search)
{
    // A field shorter than the text has no start position at all.
    for (std::size_t start = 0; start + search.size() <= field.size(); ++start)
        if (equal_nocase(field.substr(start, search.size()), search))
            return true;
    return false;
}

// Negative, zero or positive as a sorts before, with or after b, with a to z
// folded to capitals, so [ \ ] ^ _ ` sort after every letter of either case.
// Bytes of 128 and more compare by their unsigned value, after every byte
// below them. A text ends at its first zero byte or at the end of its view,
// so a whole field can be passed as it lies in the record. Equal bytes are
// passed over without folding: most pairs of names share a beginning. It
// stands in a header so that Sort's comparisons, millions of them, are
// compiled where they are made.
inline int compare_nocase(std::string_view a, std::string_view b)
{
    std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) {
            if (a[i] == 0)
                return 0;
            continue;
        }
        int difference = upper_case_of(static_cast<unsigned char>(a[i])) -
                         upper_case_of(static_cast<unsigned char>(b[i]));
        if (difference != 0)
            return difference;
    }
    // The end of the shorter view ends its text as a zero byte would.
    unsigned char x = common < a.size() ? upper_case_of(static_cast<unsigned char>(a[common])) : 0;
    unsigned char y = common < b.size() ? upper_case_of(static_cast<unsigned char>(b[common])) : 0;
    return x - y;
}
