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
