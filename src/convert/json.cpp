// The library as JSON: one array of objects, one for each record.
#include "convert/json.h"
#include "text/utf8.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

void take_text(const json& object, const char* name, std::string& text, long number, Report& report)
{
    auto member = object.find(name);
    if (member == object.end())
        return;
    if (!member->is_string()) {
        report.error(number, std::string("the ") + name + " is not a string");
        return;
    }
    text = member->get<std::string>();
}

void take_count(const json& object, const char* name, std::uint16_t& count, long number,
                Report& report)
{
    auto member = object.find(name);
    if (member == object.end())
        return;
    if (!member->is_number_integer()) {
        report.error(number, std::string("the ") + name + " is not a whole number");
        return;
    }
    bool in_range = member->is_number_unsigned()
                        ? member->get<std::uint64_t>() <= 65535
                        : member->get<std::int64_t>() >= 0 && member->get<std::int64_t>() <= 65535;
    if (!in_range) {
        report.error(number, std::string("the ") + name + " is out of the range 0 to 65535");
        return;
    }
    count = static_cast<std::uint16_t>(member->get<std::uint64_t>());
}

// The line of the byte where the parser stopped (counting from 1).
long line_of_byte(std::string_view text, std::size_t byte)
{
    std::size_t end = std::min(byte, text.size());
    return 1 + static_cast<long>(std::count(text.begin(), text.begin() + end, '\n'));
}

// The parser's own words without its prefix, "[json.exception.parse_error.101]
// parse error at line 1, column 2: ", which would name the place twice.
// (A fault without a place has "[json.exception.out_of_range.406] " only.)
std::string parse_fault(const json::exception& fault)
{
    std::string_view what = fault.what();
    std::size_t prefix = what.find(": ");
    if (prefix == std::string_view::npos)
        prefix = what.find("] ");
    return printable(prefix == std::string_view::npos ? what : what.substr(prefix + 2));
}

} // namespace

std::vector<Entry> entries_of_json(std::string_view text, Report& report)
{
    std::vector<Entry> entries;
    json library;
    try {
        library = json::parse(text);
    } catch (const json::parse_error& fault) {
        report.error(line_of_byte(text, fault.byte), "broken JSON: " + parse_fault(fault));
        return entries;
    } catch (const json::exception& fault) {
        // A number too large for any type: the parser does not say where.
        report.error("broken JSON: " + parse_fault(fault));
        return entries;
    }
    if (!library.is_array()) {
        report.error("the JSON text is not an array of records");
        return entries;
    }
    for (std::size_t i = 0; i < library.size() && !report.full(); ++i) {
        long number = static_cast<long>(i) + 1;
        if (entries.size() == MAX_RECORDS) {
            report.error(number, "more than 4096 records");
            break;
        }
        const json& object = library[i];
        if (!object.is_object()) {
            report.error(number, "the record is not an object");
            continue;
        }
        Entry entry;
        entry.line = number;
        take_text(object, "artist", entry.artist, number, report);
        take_text(object, "title", entry.title, number, report);
        take_text(object, "label", entry.label, number, report);
        take_count(object, "discs", entry.discs, number, report);
        take_count(object, "reserved", entry.reserved, number, report);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string json_of_records(std::span<const CdRecord> records)
{
    if (records.empty())
        return "[]\n";
    // One record a line, its members in the order of the record.
    std::string text = "[\n";
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CdRecord& record = records[i];
        nlohmann::ordered_json object = {
            {"artist", utf8_text(record.artist)}, {"title", utf8_text(record.title)},
            {"label", utf8_text(record.label)},   {"discs", record.discs},
            {"reserved", record.reserved},
        };
        text += "  " + object.dump() + (i + 1 < records.size() ? ",\n" : "\n");
    }
    return text + "]\n";
}
