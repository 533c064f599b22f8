// Entries made records: their texts in code page 437, in their fields.
#pragma once

#include "convert/entry.h"
#include "convert/report.h"

#include <span>
#include <vector>

// How texts that do not fit are brought in: cut to their fields, and
// characters that code page 437 lacks replaced by the nearest it has.
struct Fitting {
    bool truncate = false;
    bool transliterate = false;
};

// The records of the entries, new blocks cleared to zero bytes after their
// texts. What does not fit is reported as an error, or, as `fitting` asks,
// mended with one warning for each kind of mending.
std::vector<CdRecord> records_of_entries(const std::vector<Entry>& entries, Fitting fitting,
                                         Report& report);

// A text that fills its field without its zero byte goes out whole, one
// character longer than the way back takes: said once, with the records.
void warn_of_unended_texts(std::span<const CdRecord> records, Report& report);

// A text cut to `longest` bytes at its last word boundary (a blank, ", ",
// " / ", " & ") that fits, without a separator left at its end; a single
// word longer than that is cut at `longest`.
std::string cut_at_word(std::string_view text, std::size_t longest);
// A label cut between its names (at ", "), keeping the first names that
// fit whole; only a first name longer than `longest` is cut inside it.
std::string cut_label(std::string_view label, std::size_t longest);
