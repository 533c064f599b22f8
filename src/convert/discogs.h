// A Discogs collection export brought in.
#pragma once

#include "convert/entry.h"
#include "convert/report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rows of an export (only those of `folder`, where it is given) as
// entries: every text trimmed, namesake numbers gone from artists and
// labels, a label's repeated names kept once, one part of an
// "Original = Translation" text, and the discs that Format names.
// An export without a Label column is read with one warning.
std::vector<Entry> entries_of_discogs(std::string_view text, Report& report,
                                      const std::optional<std::string>& folder = std::nullopt,
                                      char delimiter = ',');

// Whether a CSV file's header is a Discogs export's (Catalog#, release_id).
bool is_discogs_export(std::string_view text, char delimiter = ',');

// Names without the " (2)" that tells Discogs' namesakes apart, wherever
// one ends a name (before a blank, a comma or the end): "Artist (2) Meets
// Other (3)" is "Artist Meets Other".
std::string without_namesake_numbers(std::string_view names);
// The physical items a Discogs format names: media joined by " + ", each
// "[Nx]NAME, descriptions", N counted where NAME is a carrier (LP, CD,
// Cass, ...); boxes, files and descriptions alone count 0. False past 65535.
bool discs_of_format(std::string_view format, std::uint16_t& discs);
