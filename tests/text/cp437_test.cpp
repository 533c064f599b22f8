// Code page 437: the plain equivalents of the characters the PC set lacks.
#include "text/romanise.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

std::string romanised(char32_t character)
{
    return romanise(std::u32string(1, character)).bytes;
}

// The program's own table, the same on every system and in every release.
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
        {U'\u2014', "-"},
        {U'\u2026', "..."},
        {U'\u00F0', "d"},
        {U'\u0142', "l"},
        {U'\u0105', "a"},
        {U'\u00D8', "O"},
        {U'\u20AC', "EUR"},
        {U'\u0153', "oe"},
        {U'\u21D2', "=>"},
        {U'\u2122', "(TM)"},
        {U'\uFF21', "A"}, // a full-width letter
        {U'\u65E5', "Ri"},
        // No equivalent: nothing, never a question mark standing in for it.
        {U'\uFFFD', ""},
        {U'\U0001F600', ""},
        {U'\u2605', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(romanised(c.character), c.equivalent)
            << "U+" << std::hex << static_cast<unsigned>(c.character);
}

TEST(Cp437, EquivalentsDoNotDependOnTheUsersLocale)
{
    std::string in_c = romanised(U'\u0142');
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    std::string saved = previous ? previous : "C";
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(romanised(U'\u0142'), in_c);
    EXPECT_EQ(romanised(U'\u0142'), "l");
    std::setlocale(LC_CTYPE, saved.c_str());
}

} // namespace
