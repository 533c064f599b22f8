// A Discogs collection export brought in.
#pragma once

#include "convert/entry.h"
#include "convert/report.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

std::vector<Entry> entries_of_discogs(std::string_view text, Report& report);

// A Discogs name without the " (2)" that tells namesakes apart, in each of
// several names joined by ", ".
std::string without_namesake_numbers(std::string_view names);
// The discs of a Discogs format: the count before "x" at its start, else 1.
bool discs_of_format(std::string_view format, std::uint16_t& discs);
