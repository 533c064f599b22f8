// Code page 437: the plain equivalents of the characters the PC set lacks.
#include "text/cp437.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(Cp437, CharactersTheSetLacksGetTheirPlainEquivalent)
{
    const struct {
        char32_t character;
        const char* equivalent;
    } cases[] = {
        {U'\u2019', "'"},
        {U'\u2018', "'"},
        {U'\u201C', "\""},
        {U'\u201D', "\""},
        {U'\u2013', "-"},
        {U'\u2014', "--"},
        {U'\u2026', "..."},
        {U'\u00F0', "d"},
        {U'\u0142', "l"},
        {U'\u0105', "a"},
        {U'\u00D8', "O"},
        {U'\u20AC', "EUR"},
        {U'\u0152', "OE"},
        {U'\u2192', "->"},
        // No equivalent: nothing, never a question mark standing in for it.
        {U'\u65E5', ""},
        {U'\uFFFD', ""},
        {U'\U0001F600', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp437_equivalent(c.character), c.equivalent)
            << "U+" << std::hex << static_cast<unsigned>(c.character);
}

TEST(Cp437, EquivalentsDoNotDependOnTheUsersLocale)
{
    std::string in_c = cp437_equivalent(U'\u0142');
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(cp437_equivalent(U'\u0142'), in_c);
    EXPECT_EQ(cp437_equivalent(U'\u0142'), "l");
    std::setlocale(LC_CTYPE, saved.c_str());
}

} // namespace
