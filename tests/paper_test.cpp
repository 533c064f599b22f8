// The options that fit a page of the listing to a sheet, read back as the
// spooler's text filter reads them.
#include "printer/paper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr int PAGE_LINES = 66;

std::map<std::string, std::string> by_name(const std::vector<std::string>& options)
{
    std::map<std::string, std::string> named;
    for (const std::string& option : options) {
        std::size_t equals = option.find('=');
        EXPECT_NE(equals, std::string::npos) << option;
        std::string name = option.substr(0, equals), value = option.substr(equals + 1);
        // CUPS passes the margins on as whole numbers, cutting anything
        // after a decimal point; the filter reads lpi with atof.
        char* end = nullptr;
        if (name == "lpi")
            std::strtod(value.c_str(), &end);
        else
            std::strtol(value.c_str(), &end, 10);
        EXPECT_TRUE(!value.empty() && *end == '\0') << option;
        named[name] = value;
    }
    return named;
}

// The filter's own count: the sheet's length in points less the two
// margins, over 72, times the lines an inch, in single precision as it
// keeps them, rounded down to whole lines.
int filter_lines(float sheet_points, const std::map<std::string, std::string>& options)
{
    float lpi = float(std::strtod(options.at("lpi").c_str(), nullptr));
    float top = sheet_points - float(std::strtod(options.at("page-top").c_str(), nullptr));
    float bottom = float(std::strtod(options.at("page-bottom").c_str(), nullptr));
    return int((top - bottom) / 72.0 * lpi);
}

float points(int hundredths_mm)
{
    return float(hundredths_mm * 72.0 / 2540.0);
}

TEST(Paper, OnePageFillsOneSheet)
{
    const struct {
        const char* paper;
        Sheet sheet;
        float ppd_points; // the sheet's length as a PPD gives it
        // clang-format off
    } cases[] = {
        {"Letter, 0.5 in margins", {27940, 1270, 1270}, 792},
        {"Letter without margins", {27940, 0, 0}, 792},
        {"A4, 0.5 in margins", {29704, 1270, 1270}, 842},
        {"A4 without margins", {29704, 0, 0}, 842},
        {"A4 as 297 mm, 5 mm margins", {29700, 500, 500}, 842},
        {"Legal, uneven margins", {35560, 420, 1690}, 1008},
        {"A5", {20990, 1270, 1270}, 595},
        {"a 4 by 6 in label", {15240, 0, 0}, 432},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto options = by_name(paging_options(c.sheet, PAGE_LINES));
        ASSERT_EQ(options.size(), 3u) << c.paper;
        EXPECT_EQ(filter_lines(points(c.sheet.length), options), PAGE_LINES) << c.paper;
        // Neither the PPD's rounding of the sheet to whole points nor half a
        // point either way changes the count.
        for (float sheet_points : {c.ppd_points - 0.5f, c.ppd_points, c.ppd_points + 0.5f})
            EXPECT_EQ(filter_lines(sheet_points, options), PAGE_LINES)
                << c.paper << " " << sheet_points;
        // The text keeps to the printer's margins, and goes less than a
        // point inside them.
        for (auto [name, margin] : {std::pair{"page-top", c.sheet.top_margin},
                                    std::pair{"page-bottom", c.sheet.bottom_margin}}) {
            double given = std::strtod(options[name].c_str(), nullptr);
            EXPECT_GE(given, points(margin) - 0.01) << c.paper << " " << name;
            EXPECT_LT(given, points(margin) + 1) << c.paper << " " << name;
        }
    }
}

TEST(Paper, NoOptionsForASheetWithoutRoom)
{
    const Sheet nonsense[] = {
        {0, 0, 0}, {27940, 14000, 14000}, {27940, 27940, 0}, {27940, -100, 0}, {-27940, 0, 0},
    };
    for (const Sheet& sheet : nonsense)
        EXPECT_TRUE(paging_options(sheet, PAGE_LINES).empty())
            << sheet.length << " " << sheet.top_margin << " " << sheet.bottom_margin;
}

} // namespace
