// The library file as quilo-convert reads it: as Read takes it, whole
// records only and at most MAX_RECORDS of them.
#include "convert/dat.h"

#include <algorithm>
#include <cstring>

// Copies a library file's whole records straight into memory; surplus records and a trailing part
// are each warned of, and neither stops the read.
std::vector<CdRecord> records_of_dat(std::string_view bytes, Report& report)
{
    std::size_t whole = bytes.size() / RECORD_SIZE;
    std::size_t taken = std::min<std::size_t>(whole, MAX_RECORDS);
    std::vector<CdRecord> records(taken);
    // The bytes land as they are, so CdRecord must be exactly RECORD_SIZE bytes; with no records,
    // data() may be null, which memcpy must not get.
    if (taken > 0)
        std::memcpy(records.data(), bytes.data(), taken * RECORD_SIZE);
    if (whole > taken)
        report.warning(MAX_RECORDS + 1,
                       more_than_a_library_holds(counted(whole, "record", "records")) + "; the " +
                           counted(whole - taken, "record past them is", "records past them are") +
                           " left out");
    // Numbered by the file's whole records, not those taken: three and a bit give 4.
    if (std::size_t part = bytes.size() % RECORD_SIZE; part > 0)
        report.warning(static_cast<long>(whole) + 1, "the last " +
                                                         counted(part, "byte is", "bytes are") +
                                                         " no whole record and left out");
    return records;
}
