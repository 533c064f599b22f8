// A second import that adds only what is new.
#pragma once

#include "store/record.h"

#include <span>
#include <vector>

// The records of `incoming` that `library` lacks, in their order: the same
// artist, title and label, compared without regard to case (a to z), is
// the same album, and an album the library holds k times is added for each
// time past k that `incoming` holds it.
std::vector<CdRecord> records_to_add(std::span<const CdRecord> library,
                                     std::span<const CdRecord> incoming);
