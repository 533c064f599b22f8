// The library as JSON: one array of objects, one for each record.
#pragma once

#include "convert/entry.h"
#include "convert/report.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

std::vector<Entry> entries_of_json(std::string_view text, Report& report);
std::string json_of_records(std::span<const CdRecord> records);
