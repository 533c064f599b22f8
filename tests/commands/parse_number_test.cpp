// Typed numbers: discs and record numbers.
#include "commands/commands.h"

#include <gtest/gtest.h>

namespace {

// Leading white space and a single sign are skipped, digits count up to the first other character,
// and text without digits there gives 0.
TEST(ParseNumber, Cases)
{
    const struct {
        const char* typed;
        // Values wrap modulo 65536: 70000 gives 70000 - 65536 = 4464, and -65535 gives 1.
        std::uint16_t value;
        // clang-format off
    } cases[] = {
        {"", 0}, {"12x", 12}, {"  7", 7}, {"-1", 65535}, {"+3", 3}, {"x", 0}, {"   ", 0},
        {"\t\n\v\f\r9", 9}, {"-", 0}, {"+-2", 0}, {"- 2", 0}, {"65536", 0}, {"70000", 4464},
        {"-65535", 1}, {"0042", 42}, {"4096", 4096}, {"2 3", 2},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(parse_number(c.typed), c.value) << '"' << c.typed << '"';
}

} // namespace
