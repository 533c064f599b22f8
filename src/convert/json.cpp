// The library as JSON: one array of objects, one for each record.
#include "convert/json.h"
#include "text/printable.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>
#include <iterator>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The input as the parser reads it, one byte after another, counting the
// lines it has read: the parser's own events tell no place.
struct LineCountingIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at = nullptr;
    long* line = nullptr;

    reference operator*() const { return *at; }
    LineCountingIterator& operator++()
    {
        if (*at == '\n')
            ++*line;
        ++at;
        return *this;
    }
    LineCountingIterator operator++(int)
    {
        LineCountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const LineCountingIterator& other) const { return at == other.at; }
    bool operator!=(const LineCountingIterator& other) const { return at != other.at; }
};

// The line of the byte where the parser stopped (counting from 1).
long line_of_byte(std::string_view text, std::size_t byte)
{
    std::size_t end = std::min(byte, text.size());
    return 1 + static_cast<long>(std::count(text.begin(), text.begin() + end, '\n'));
}

// The parser's own words without its prefix, "[json.exception.parse_error.101]
// parse error at line 1, column 2: ", which would name the place twice.
// (A fault without a place has "[json.exception.out_of_range.406] " only.)
std::string parse_fault(const std::exception& fault)
{
    std::string_view what = fault.what();
    std::size_t prefix = what.find(": ");
    if (prefix == std::string_view::npos)
        prefix = what.find("] ");
    return printable_utf8(prefix == std::string_view::npos ? what : what.substr(prefix + 2));
}

constexpr std::array<std::string_view, 5> MEMBERS = {"artist", "title", "label", "discs",
                                                     "reserved"};

// The records of the array as the parser meets them: each object an entry,
// each fault an error on its line.
struct RecordReader {
    RecordReader(std::string_view text, Report& report) : text(text), report(report) {}

    std::string_view text;
    Report& report;
    long line = 1; // the line the parser has read up to

    std::vector<Entry> entries;
    std::size_t records = 0; // the array's elements so far
    long first_too_many = 0; // the line of record 4097
    int depth = 0;           // 0 outside the array, 1 in it, 2 in a record
    int skipped = 0;         // containers open inside a value passed over
    Entry entry;             // the record being read
    std::array<bool, MEMBERS.size()> given{};
    std::size_t member = 0; // the member whose value comes next
    bool known = false;     // whether it is one of MEMBERS
    long member_line = 0;

    bool top_level_fault()
    {
        report.error(line, "the JSON text is not an array of records");
        return false;
    }

    // A value in the array that is no record.
    void not_a_record()
    {
        ++records;
        report.error(line, "record " + std::to_string(records) + " is not an object");
    }

    std::string member_name() const { return std::string(MEMBERS[member]); }

    // A member's value that is not what it should be, shown as written.
    void wrong_value(std::string_view shown)
    {
        bool text = member < 3;
        report.error(member_line,
                     member_name() + ": " + std::string(shown) +
                         (text ? " is not a string" : " is no whole number from 0 to 65535"));
    }

    std::uint16_t* count_member()
    {
        return member == 3 ? &entry.discs : member == 4 ? &entry.reserved : nullptr;
    }

    std::string* text_member()
    {
        return member == 0 ? &entry.artist : member == 1 ? &entry.title : &entry.label;
    }

    // A scalar value, `shown` as written; false stops the parse.
    bool scalar(std::string_view shown)
    {
        if (skipped > 0)
            return true;
        if (depth == 0)
            return top_level_fault();
        if (depth == 1) {
            not_a_record();
            return true;
        }
        if (known)
            wrong_value(shown);
        return true;
    }

    bool count(std::uint64_t value, std::string_view shown)
    {
        if (skipped > 0 || depth != 2 || !known || count_member() == nullptr)
            return scalar(shown);
        if (value > 65535)
            wrong_value(shown);
        else
            *count_member() = static_cast<std::uint16_t>(value);
        return true;
    }

    bool opened()
    {
        if (skipped > 0) {
            ++skipped;
            return true;
        }
        if (depth == 1)
            not_a_record();
        else if (known)
            wrong_value("an array or object");
        skipped = 1;
        return true;
    }

    // SAX events.
    bool null() { return scalar("null"); }
    bool boolean(bool value) { return scalar(value ? "true" : "false"); }
    bool number_integer(json::number_integer_t value)
    {
        return value < 0 ? scalar(std::to_string(value))
                         : count(static_cast<std::uint64_t>(value), std::to_string(value));
    }
    bool number_unsigned(json::number_unsigned_t value)
    {
        return count(value, std::to_string(value));
    }
    bool number_float(json::number_float_t, const std::string& written)
    {
        return scalar(printable_utf8(written));
    }
    bool string(std::string& value)
    {
        if (skipped > 0 || depth != 2 || !known || member >= 3)
            return scalar(value_shown(value));
        if (value.find('\0') != std::string::npos)
            report.error(member_line, member_name() + ": a NUL (U+0000) in " + value_shown(value));
        else
            *text_member() = std::move(value);
        return true;
    }
    bool binary(json::binary_t&) { return scalar("binary data"); }

    bool start_object(std::size_t)
    {
        if (skipped > 0 || depth == 2)
            return opened();
        if (depth == 0)
            return top_level_fault();
        ++records;
        entry = Entry();
        entry.line = line;
        given = {};
        known = false;
        depth = 2;
        return true;
    }

    bool key(std::string& name)
    {
        if (skipped > 0)
            return true;
        member_line = line;
        auto found = std::find(MEMBERS.begin(), MEMBERS.end(), name);
        known = found != MEMBERS.end();
        if (!known) {
            report.warning(line, "the member " + value_shown(name) +
                                     " is not one of a record's (artist, title, label, discs, "
                                     "reserved) and is passed over");
            return true;
        }
        member = static_cast<std::size_t>(found - MEMBERS.begin());
        if (given[member])
            report.error(line, "the member \"" + member_name() + "\" is given twice");
        given[member] = true;
        return true;
    }

    bool end_object()
    {
        if (skipped > 0) {
            --skipped;
            return true;
        }
        depth = 1;
        for (std::size_t needed = 0; needed < 2; ++needed)
            if (!given[needed])
                report.error(entry.line, "record " + std::to_string(records) + " has no " +
                                             std::string(MEMBERS[needed]));
        if (records > MAX_RECORDS) {
            if (first_too_many == 0)
                first_too_many = entry.line;
            return true;
        }
        entries.push_back(std::move(entry));
        return true;
    }

    bool start_array(std::size_t)
    {
        if (skipped > 0 || depth > 0)
            return opened();
        depth = 1;
        return true;
    }

    bool end_array()
    {
        if (skipped > 0) {
            --skipped;
            return true;
        }
        depth = 0;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& fault)
    {
        report.error(line_of_byte(text, position), "broken JSON: " + parse_fault(fault));
        return false;
    }
};

} // namespace

std::vector<Entry> entries_of_json(std::string_view text, Report& report)
{
    // The parser takes a NUL byte for the end of its input, and would pass
    // over what follows.
    if (std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        report.error(line_of_byte(text, nul), "broken JSON: a NUL byte, which no JSON text holds");
        return {};
    }
    RecordReader reader(text, report);
    LineCountingIterator first{text.data(), &reader.line};
    LineCountingIterator last{text.data() + text.size(), &reader.line};
    try {
        json::sax_parse(first, last, &reader);
    } catch (const json::exception& fault) {
        // A number too large for any type: the parser does not say where.
        report.error("broken JSON: " + parse_fault(fault));
    }
    if (reader.first_too_many > 0)
        report.too_many_records(reader.first_too_many, reader.records);
    return std::move(reader.entries);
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
