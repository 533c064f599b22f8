// A beets library brought in: its albums table, read through SQLite.
#pragma once

#include "convert/entry.h"
#include "convert/report.h"

#include <string>
#include <vector>

// The albums of the library at `path` in the table's order, each entry's
// line its album id: album artist, album, label and the discs (disctotal,
// else the largest disc number of its items, else 1). The library is
// opened read-only and waited for while beets writes it. An album without
// a title is left out with a warning; a file that is no SQLite database,
// or has no albums table, is an error.
std::vector<Entry> entries_of_beets(const std::string& path, Report& report);
