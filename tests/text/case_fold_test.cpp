// Case folded the PC's way: only a to z and A to Z have a case.
#include "text/case_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Checks comparing, searching and folding text without regard to case, where only the 26 ASCII
// letters fold. Tables of named cases drive the comparison and the search, and the name is printed
// when a case fails. The comparison promises no more than a sign, so its result passes through
// sign_of before it is checked. The last test goes through all 256 byte values, so that no other
// byte can gain a case unnoticed.
int sign_of(int number)
{
    // Each comparison counts as 0 or 1, so -7 gives 0 - 1 = -1.
    return (number > 0) - (number < 0);
}

// The direction of folding shows in the order: z becomes Z (90) and sorts before _ (95), while
// folding to small letters would leave it at 122, after. Bytes must compare as unsigned, or \x80
// would be negative where char is signed and sort before z.
TEST(CaseFold, CompareFoldsLettersOnlyAndEndsATextAtItsZeroByte)
{
    using namespace std::string_view_literals;
    const struct {
        const char* name;
        // A view made from a plain literal stops at its first zero byte, so the cases with bytes
        // after one need the sv suffix.
        std::string_view a;
        std::string_view b;
        int sign; // of compare_nocase(a, b)
    } cases[] = {
        {"equal but for case", "Night Harbour", "NIGHT harbour", 0},
        {"a letter decides, case aside", "apple", "BANANA", -1},
        {"a capital decides, case aside", "Zoo", "apple", 1},
        {"a prefix sorts first", "Tide", "Tides", -1},
        {"the longer text after", "tides", "TIDE", 1},
        {"the empty text first", "", "a", -1},
        {"letters fold to capitals, before [ \\ ] ^ _ `", "z", "_", -1},
        {"a backquote after a capital Z", "`", "Z", 1},
        {"digits before letters", "9", "a", -1},
        {"bytes of 128 and more after every byte below them", "\x80", "z", 1},
        {"an accented letter is no letter", "\x82", "\x90", -1}, // é and É of code page 437
        {"what follows the zero byte counts for nothing", "Tide\0x"sv, "TIDE\0y"sv, 0},
        {"a whole field against a text that ends at its zero byte", "ab\0\0\0"sv, "AB", 0},
        {"the zero byte ends the text before a longer one", "ab\0zz"sv, "abc", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign_of(compare_nocase(c.a, c.b)), c.sign) << c.name;
        // Swapping the texts must turn the sign round, and equal texts must stay at 0.
        EXPECT_EQ(sign_of(compare_nocase(c.b, c.a)), -c.sign) << c.name << " (the other way)";
    }
}

// [ is 91 and { is 123, 32 apart just like a capital and its small letter, so folding by that
// difference without a check for letters would wrongly find A{B in a[b.
TEST(CaseFold, ContainsFindsAPieceAnywhereCaseAside)
{
    const struct {
        const char* name;
        std::string_view field;
        std::string_view search;
        bool contains;
    } cases[] = {
        {"at the start", "Night Harbour", "NIGHT", true},
        {"in the middle, any case", "Night Harbour", "hArB", true},
        {"at the end", "Night Harbour", "OUR", true},
        {"the whole field", "Moon River", "mOON rIVER", true},
        {"the empty text", "Moon River", "", true},
        {"the empty text in the empty field", "", "", true},
        {"longer than the field", "Moon", "Moons", false},
        {"not there", "Moon River", "sea", false},
        {"only letters fold", "a[b", "A{B", false},
        {"an accented letter only matches itself", "caf\x82", "CAF\x90", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(contains_nocase(c.field, c.search), c.contains) << c.name;
}

TEST(CaseFold, EqualAndTheCaseOfOneByte)
{
    EXPECT_TRUE(equal_nocase("Sub Pop", "SUB pop"));
    EXPECT_FALSE(equal_nocase("Sub Pop", "Sub Po"));
    // These two are also 32 apart, 64 and 96.
    EXPECT_FALSE(equal_nocase("@", "`"));                  // the bytes before A and after Z
    EXPECT_EQ(lower_case("Björk ÖA xyz"), "björk Öa xyz"); // UTF-8 bytes are no letters
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int code = 0; code < 256; ++code) {
        auto byte = static_cast<unsigned char>(code);
        bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
        // The two functions must disagree for a letter, as with A and a, and agree for every other
        // byte.
        EXPECT_EQ(upper_case_of(byte) != lower_case_of(byte), letter) << code;
    }
}

} // namespace
