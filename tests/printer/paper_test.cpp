// The options that fit a page of the listing to a sheet, read back as the
// spooler's text filter reads them.
#include "printer/paper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr int PAGE_LINES = 66;
constexpr int PAGE_COLUMNS = 80;

std::map<std::string, std::string> by_name(const std::vector<std::string>& options)
{
    std::map<std::string, std::string> named;
    for (const std::string& option : options) {
        std::size_t equals = option.find('=');
        EXPECT_NE(equals, std::string::npos) << option;
        std::string name = option.substr(0, equals), value = option.substr(equals + 1);
        // CUPS passes the margins on as whole numbers, cutting anything
        // after a decimal point; the filter reads lpi and cpi with atof.
        char* end = nullptr;
        if (name == "lpi" || name == "cpi")
            std::strtod(value.c_str(), &end);
        else
            std::strtol(value.c_str(), &end, 10);
        EXPECT_TRUE(!value.empty() && *end == '\0') << option;
        named[name] = value;
    }
    return named;
}

float number(const std::map<std::string, std::string>& options, const char* name)
{
    return float(std::strtod(options.at(name).c_str(), nullptr));
}

// The filter's own count, on the page as the text stands on it (a turned
// sheet's width is its length): the room between the two margins in
// points, over 72, times the lines (characters) an inch, in single
// precision as it keeps them, rounded down to whole lines (characters).
int filter_count(float page_points, const std::map<std::string, std::string>& options,
                 const char* per_inch, const char* first_margin, const char* second_margin)
{
    float end = page_points - number(options, second_margin);
    return int((end - number(options, first_margin)) / 72.0 * number(options, per_inch));
}

float points(int hundredths_mm)
{
    return float(hundredths_mm * 72.0 / 2540.0);
}

constexpr auto PORTRAIT = Sheet::portrait;
constexpr auto LANDSCAPE = Sheet::landscape;
constexpr auto UPSIDE_DOWN = Sheet::reverse_portrait;

TEST(Paper, OnePageFillsOneSheetAndNoLineWraps)
{
    const struct {
        const char* paper;
        Sheet sheet;                 // width, length; top, bottom, left, right margins
        float ppd_width, ppd_length; // the sheet's size in points as a PPD gives it
        // clang-format off
    } cases[] = {
        {"Letter, 0.5 in margins", {21590, 27940, 1270, 1270, 635, 635, PORTRAIT}, 612, 792},
        {"Letter without margins", {21590, 27940, 0, 0, 0, 0, PORTRAIT}, 612, 792},
        {"Letter in landscape", {21590, 27940, 1270, 1270, 635, 635, LANDSCAPE}, 612, 792},
        {"Letter upside down", {21590, 27940, 1270, 420, 635, 0, UPSIDE_DOWN}, 612, 792},
        {"A4, 0.5 in margins", {20990, 29704, 1270, 1270, 635, 635, PORTRAIT}, 595, 842},
        {"A4 without margins", {20990, 29704, 0, 0, 0, 0, PORTRAIT}, 595, 842},
        {"A4 as 297 mm, 5 mm margins", {21000, 29700, 500, 500, 500, 500, PORTRAIT}, 595, 842},
        {"A4 in landscape", {20990, 29704, 1270, 1270, 635, 635, LANDSCAPE}, 595, 842},
        {"A4 in landscape, uneven margins", {21000, 29700, 300, 900, 420, 1690, LANDSCAPE},
         595, 842},
        {"Legal, uneven margins", {21590, 35560, 420, 1690, 300, 500, PORTRAIT}, 612, 1008},
        {"A5", {14817, 20990, 1270, 1270, 635, 635, PORTRAIT}, 420, 595},
        {"A6", {10478, 14817, 1270, 1270, 635, 635, PORTRAIT}, 297, 420},
        {"A6 without margins in landscape", {10478, 14817, 0, 0, 0, 0, LANDSCAPE}, 297, 420},
        {"a 4 by 6 in label", {10160, 15240, 0, 0, 0, 0, PORTRAIT}, 288, 432},
        {"a 4 by 6 in label in landscape", {10160, 15240, 0, 0, 0, 0, LANDSCAPE}, 288, 432},
        {"A7 without margins", {7400, 10500, 0, 0, 0, 0, PORTRAIT}, 210, 298},
    };
    // clang-format on
    for (const auto& c : cases) {
        auto options = by_name(paging_options(c.sheet, PAGE_LINES, PAGE_COLUMNS));
        ASSERT_EQ(options.size(), 6u) << c.paper;
        bool turned = c.sheet.orientation == LANDSCAPE;
        float length = turned ? c.ppd_width : c.ppd_length;
        float width = turned ? c.ppd_length : c.ppd_width;
        // Neither the PPD's rounding of the sheet to whole points nor half a
        // point either way changes the counts.
        for (float more : {-0.5f, 0.0f, 0.5f}) {
            EXPECT_EQ(filter_count(length + more, options, "lpi", "page-bottom", "page-top"),
                      PAGE_LINES)
                << c.paper << " " << more;
            EXPECT_EQ(filter_count(width + more, options, "cpi", "page-left", "page-right"),
                      PAGE_COLUMNS)
                << c.paper << " " << more;
        }
        // The lines are no closer than the smallest that can be read.
        EXPECT_GE(72 / number(options, "lpi"), MIN_LINE_POINTS) << c.paper;
        // The text keeps to the printer's margins, and goes less than a
        // point inside them. On a turned sheet, either of the two margins
        // across may be the top one: the text keeps to both.
        const Sheet& s = c.sheet;
        std::pair<const char*, std::pair<int, int>> margins[] = {
            {"page-top", {s.top_margin, s.bottom_margin}},
            {"page-bottom", {s.bottom_margin, s.top_margin}},
            {"page-left", {s.left_margin, s.right_margin}},
            {"page-right", {s.right_margin, s.left_margin}},
        };
        if (turned)
            for (auto& margin : margins)
                margin.second = margin.first == std::string("page-top") ||
                                        margin.first == std::string("page-bottom")
                                    ? std::pair{s.left_margin, s.right_margin}
                                    : std::pair{s.top_margin, s.bottom_margin};
        for (auto [name, pair] : margins) {
            int kept =
                c.sheet.orientation == PORTRAIT ? pair.first : std::max(pair.first, pair.second);
            double given = number(options, name);
            EXPECT_GE(given, points(kept) - 0.015) << c.paper << " " << name;
            EXPECT_LT(given, points(kept) + 1) << c.paper << " " << name;
        }
    }
}

TEST(Paper, NoOptionsForASheetWithoutRoomForTheLines)
{
    const struct {
        const char* paper;
        Sheet sheet;
    } cases[] = {
        {"nothing", {0, 0, 0, 0, 0, 0, PORTRAIT}},
        {"margins that meet", {21590, 27940, 14000, 14000, 0, 0, PORTRAIT}},
        {"a top margin the sheet's length", {21590, 27940, 27940, 0, 0, 0, PORTRAIT}},
        {"margins side by side that meet", {21590, 27940, 0, 0, 10795, 10795, PORTRAIT}},
        {"a negative margin", {21590, 27940, -100, 0, 0, 0, PORTRAIT}},
        {"a negative margin at the side", {21590, 27940, 0, 0, 0, -100, PORTRAIT}},
        {"a negative length", {21590, -27940, 0, 0, 0, 0, PORTRAIT}},
        // 80 mm receipt roll, cut at 60 mm: 66 lines would be 2.6 pt each
        {"a receipt", {8000, 6000, 0, 0, 300, 300, PORTRAIT}},
        {"a 2 by 3 in label", {5080, 7620, 0, 0, 0, 0, PORTRAIT}},
        // A6 with its margins, turned: 261.6 pt between them, 3.96 pt a line
        {"A6 in landscape", {10478, 14817, 1270, 1270, 635, 635, LANDSCAPE}},
        // 264 pt less a hundredth of a millimetre
        {"a hair short of 4 pt lines", {10000, 9313, 0, 0, 0, 0, PORTRAIT}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(paging_options(c.sheet, PAGE_LINES, PAGE_COLUMNS).empty()) << c.paper;
    // Just 4 pt lines: 264 pt between the margins is enough.
    EXPECT_EQ(paging_options({10000, 9314, 0, 0, 0, 0, PORTRAIT}, PAGE_LINES, PAGE_COLUMNS).size(),
              6u);
}

// Letter as a driver with half-inch margins at top and bottom and a quarter
// inch at the sides gives it, and 4x6 in and A6 from its list.
constexpr Sheet LETTER{21590, 27940, 1270, 1270, 635, 635, PORTRAIT};
constexpr Sheet LISTED_4X6{10160, 15240, 300, 300, 300, 300, PORTRAIT};
constexpr Sheet LISTED_A6{10500, 14800, 300, 300, 300, 300, PORTRAIT};

TEST(Paper, APaperChosenByNameIsTheSheetThePrinterPrintsOn)
{
    const struct {
        const char* what;
        PaperChoice choice;
        bool learnt;
        Sheet sheet;
    } cases[] = {
        {"in the printer's list",
         {.width = 10160,
          .length = 15240,
          .listed = true,
          .from_list = LISTED_4X6,
          .has_default = true,
          .default_paper = LETTER},
         true,
         LISTED_4X6},
        {"in the list, its size rounded on the way",
         {.width = 10160 + 35,
          .length = 15240 - 35,
          .listed = true,
          .from_list = LISTED_4X6,
          .has_default = true,
          .default_paper = LETTER},
         true,
         LISTED_4X6},
        {"in the list, no default paper needed",
         {.width = 10160, .length = 15240, .listed = true, .from_list = LISTED_4X6},
         true,
         LISTED_4X6},
        {"a custom size the printer takes: the name's size, the default's margins",
         {.width = 10160,
          .length = 15240,
          .takes_custom = true,
          .has_default = true,
          .default_paper = LETTER},
         true,
         {10160, 15240, 1270, 1270, 635, 635, PORTRAIT}},
        {"a custom size without margins",
         {.width = 10160,
          .length = 15240,
          .borderless = true,
          .takes_custom = true,
          .has_default = true,
          .default_paper = LETTER},
         true,
         {10160, 15240, 0, 0, 0, 0, PORTRAIT}},
        {"libcups found another size, the nearest it knows: not that one",
         {.width = 7620,
          .length = 7620,
          .listed = true,
          .from_list = LISTED_4X6,
          .has_default = true,
          .default_paper = LETTER},
         true,
         {7620, 7620, 1270, 1270, 635, 635, PORTRAIT}},
        {"another size, more than a point off in length only",
         {.width = 10500,
          .length = 14800 + 36,
          .listed = true,
          .from_list = LISTED_A6,
          .has_default = true,
          .default_paper = LETTER},
         true,
         {10500, 14836, 1270, 1270, 635, 635, PORTRAIT}},
        {"a size the printer cannot take: its default paper",
         {.width = 10160, .length = 15240, .has_default = true, .default_paper = LETTER},
         true,
         LETTER},
        {"a size the printer cannot take, and no default paper",
         {.width = 10160, .length = 15240},
         false,
         {}},
        {"a custom size, and no default paper to give its margins",
         {.width = 10160, .length = 15240, .takes_custom = true},
         false,
         {}},
    };
    for (const auto& c : cases) {
        Sheet sheet{};
        ASSERT_EQ(sheet_for_name(c.choice, sheet), c.learnt) << c.what;
        if (!c.learnt)
            continue;
        EXPECT_EQ((std::array{sheet.width, sheet.length, sheet.top_margin, sheet.bottom_margin,
                              sheet.left_margin, sheet.right_margin}),
                  (std::array{c.sheet.width, c.sheet.length, c.sheet.top_margin,
                              c.sheet.bottom_margin, c.sheet.left_margin, c.sheet.right_margin}))
            << c.what;
    }
}

TEST(Paper, SizesAPointApartAreOnePaper)
{
    const struct {
        int listed, named;
        bool same;
    } cases[] = {
        {21000, 21000, true},  {21000, 21035, true},  {21035, 21000, true},
        {21000, 21036, false}, {21036, 21000, false}, {7620, 10160, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_size(c.listed, c.named), c.same) << c.listed << " " << c.named;
}

} // namespace
