// The library file as quilo-convert reads it.
#pragma once

#include "convert/report.h"
#include "store/record.h"

#include <string_view>
#include <vector>

// Whole records only, at most MAX_RECORDS, as Read takes them; what Read
// would pass over is named in a warning.
std::vector<CdRecord> records_of_dat(std::string_view bytes, Report& report);
