// Texts from outside on their way to the terminal: the ASCII rule and the UTF-8 rule.
#include "text/printable.h"

#include <gtest/gtest.h>

namespace {

TEST(Printable, Utf8KeepsCharactersAndTurnsControlCodesAndStrayBytesIntoQuestionMarks)
{
    EXPECT_EQ(printable_utf8("plain name.csv"), "plain name.csv");
    EXPECT_EQ(printable_utf8("Björk ☺"), "Björk ☺");
    EXPECT_EQ(printable_utf8("a\x1B[2Jb\n"), "a?[2Jb?");
    EXPECT_EQ(printable_utf8("c\xC2\x9B"
                             "d"),
              "c?d");
    EXPECT_EQ(printable_utf8("e\xFF\x1B"), "e??");
}

TEST(Printable, AsciiKeepsOnlyPrintableAsciiUpToItsLength)
{
    EXPECT_EQ(printable_ascii("xterm-256color"), "xterm-256color");
    EXPECT_EQ(printable_ascii("Bj\xC3\xB6rk\x1B[2J\x7F"), "Bj??rk?[2J?");
    EXPECT_EQ(printable_ascii(std::string(70, 'x'), 64), std::string(64, 'x'));
    EXPECT_EQ(printable_ascii("\n\t", 64), "??");
}

} // namespace
