// libFuzzer: any bytes as a CSV, JSON or Discogs file for quilo-convert (the
// first byte picks the reader and the options). No input may crash a
// reader; every message must be safe for a terminal; every record made must
// keep its texts' zero bytes inside their fields; and what is written back
// as CSV and JSON must read back to the very same records.
#include "convert/convert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = "")
{
    std::fprintf(stderr, "convert_fuzz: %s %s\n", what, detail.c_str());
    std::abort();
}

void check_messages(const Report& report)
{
    if (report.errors.size() > Report::MAX_ERRORS)
        fail("more errors than are told");
    for (const auto* messages : {&report.errors, &report.warnings})
        for (const std::string& message : *messages)
            for (unsigned char byte : message)
                if (byte < 0x20 || byte == 0x7F)
                    fail("a control code in a message:", printable_utf8(message));
}

template <std::size_t N>
void check_ended(const char (&field)[N])
{
    if (field_text(field).size() >= N)
        fail("a text without its zero byte");
}

// The records, written as `written` and read back, are the same bytes.
template <typename Read>
void check_round_trip(const std::vector<CdRecord>& records, const std::string& written, Read read)
{
    Report report;
    report.input = "written";
    std::vector<CdRecord> back = records_of_entries(read(written, report), {}, report);
    if (!report.errors.empty())
        fail("what was written does not read back:", report.errors[0]);
    if (back.size() != records.size() ||
        (!records.empty() &&
         std::memcmp(back.data(), records.data(), records.size() * RECORD_SIZE) != 0))
        fail("what was written reads back otherwise");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::uint8_t choice = data[0];
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    Report report;
    report.input = "fuzz";
    std::vector<Entry> entries = choice % 3 == 0   ? entries_of_csv(text, report)
                                 : choice % 3 == 1 ? entries_of_json(text, report)
                                                   : entries_of_discogs(text, report);
    if (entries.size() > MAX_RECORDS)
        fail("more records than a library holds");
    Fitting fitting{(choice & 0x10) != 0, (choice & 0x20) != 0};
    std::vector<CdRecord> records;
    if (report.errors.empty())
        records = records_of_entries(entries, fitting, report);
    check_messages(report);
    if (!report.errors.empty())
        return 0;
    for (const CdRecord& record : records) {
        check_ended(record.artist);
        check_ended(record.title);
        check_ended(record.label);
    }
    check_round_trip(records, csv_of_records(records), entries_of_csv);
    check_round_trip(records, json_of_records(records), entries_of_json);
    return 0;
}
