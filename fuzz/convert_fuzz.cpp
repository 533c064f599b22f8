// libFuzzer: any bytes as a CSV, JSON or Discogs file for quilo-convert (the
// first byte picks the reader and the options). No input may crash a
// reader; every message must be safe for a terminal; every record made must
// keep its texts' zero bytes inside their fields; what is written back as
// CSV and JSON must read back to the very same records; and --merge adds
// each copy the library lacks once, and nothing a second time.
#include "convert/convert.h"
#include "text/printable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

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

// The records merged into a library made of every other one of them: each
// copy the library lacks is added, once.
void check_merge(const std::vector<CdRecord>& records)
{
    std::vector<CdRecord> library;
    for (std::size_t i = 0; i < records.size(); i += 2)
        library.push_back(records[i]);
    std::vector<CdRecord> added = records_to_add(library, records);
    if (added.size() != records.size() - library.size())
        fail("--merge added other than the copies the library lacks");
    library.insert(library.end(), added.begin(), added.end());
    if (!records_to_add(library, records).empty())
        fail("a second --merge added records");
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
    // A Discogs export in one of its folders where the byte asks.
    std::optional<std::string> folder;
    if (choice & 0x40)
        folder = "Jazz";
    bool discogs = choice % 3 == 2;
    // A sheet's bytes made UTF-8 first, as quilo-convert reads them.
    std::optional<std::string> sheet;
    if (choice % 3 != 1)
        sheet = utf8_of_sheet(text, std::nullopt, report);
    std::string_view sheet_text = sheet ? std::string_view(*sheet) : std::string_view();
    std::vector<Entry> entries = choice % 3 == 1 ? entries_of_json(text, report)
                                 : !sheet        ? std::vector<Entry>()
                                 : choice % 3 == 0
                                     ? entries_of_csv(sheet_text, report)
                                     : entries_of_discogs(sheet_text, report, folder,
                                                          sheet_delimiter(sheet_text, {}, report));
    if (entries.size() > MAX_RECORDS)
        fail("more records than a library holds");
    // An import from Discogs fits its texts unless --strict.
    Fitting fitting{(choice & 0x10) != 0, (choice & 0x20) != 0};
    if (discogs && (choice & 0x80) == 0)
        fitting = Fitting{true, true};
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
    check_round_trip(records, csv_of_records(records), [](std::string_view csv, Report& report) {
        return entries_of_csv(csv, report);
    });
    check_round_trip(records, json_of_records(records), entries_of_json);
    check_merge(records);
    return 0;
}
