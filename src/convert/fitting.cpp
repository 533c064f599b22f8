// Entries made records: texts from UTF-8 to code page 437, by the screen's
// own table, and the messages that tell what did not fit.
#include "convert/fitting.h"
#include "text/cp437.h"
#include "text/utf8.h"

#include <cstdio>
#include <cstring>

namespace {

std::string character_name(char32_t character)
{
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
    return name;
}

// How one text of one entry was brought into its field.
struct Mending {
    bool cut = false;
    bool transliterated = false;
};

// The text in code page 437 into `field` (already zero bytes), or an error.
template <std::size_t N>
void fill_field(char (&field)[N], const char* name, const Entry& entry, std::string_view text,
                Fitting fitting, Mending& mending, Report& report)
{
    std::u32string characters;
    if (!decode_utf8(text, characters)) {
        report.error(entry.line, std::string("the ") + name + " is no UTF-8 text");
        return;
    }
    std::string bytes;
    for (char32_t character : characters) {
        int byte = cp437_byte(character);
        if (byte > 0) {
            bytes += static_cast<char>(byte);
            continue;
        }
        if (!fitting.transliterate) {
            report.error(entry.line, std::string("the ") + name + " holds " +
                                         character_name(character) +
                                         ", a character that code page 437 lacks");
            return;
        }
        // As on the entry form: the plain equivalent, or nothing where there is none.
        bytes += cp437_equivalent(character);
        mending.transliterated = true;
    }
    constexpr std::size_t longest = N - 1; // the zero byte stays inside the field
    if (bytes.size() > longest) {
        if (!fitting.truncate) {
            report.error(entry.line,
                         std::string("the ") + name + " is " + std::to_string(bytes.size()) +
                             " characters long; at most " + std::to_string(longest) + " fit");
            return;
        }
        bytes.resize(longest);
        mending.cut = true;
    }
    std::memcpy(field, bytes.data(), bytes.size());
}

std::string records_word(long count)
{
    return std::to_string(count) + (count == 1 ? " record" : " records");
}

} // namespace

std::vector<CdRecord> records_of_entries(const std::vector<Entry>& entries, Fitting fitting,
                                         Report& report)
{
    std::vector<CdRecord> records;
    records.reserve(entries.size());
    long cut = 0, transliterated = 0;
    for (const Entry& entry : entries) {
        CdRecord record{};
        Mending mending;
        fill_field(record.artist, "artist", entry, entry.artist, fitting, mending, report);
        fill_field(record.title, "title", entry, entry.title, fitting, mending, report);
        fill_field(record.label, "label", entry, entry.label, fitting, mending, report);
        record.discs = entry.discs;
        record.reserved = entry.reserved;
        records.push_back(record);
        cut += mending.cut;
        transliterated += mending.transliterated;
    }
    if (transliterated > 0)
        report.warning("characters that code page 437 lacks were written as the nearest it has "
                       "(or left out, where it has none) in " +
                       records_word(transliterated));
    if (cut > 0)
        report.warning("texts too long for their fields were cut to fit in " + records_word(cut));
    return records;
}

void warn_of_unended_texts(std::span<const CdRecord> records, Report& report)
{
    long count = 0, first = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CdRecord& record = records[i];
        bool unended = field_text(record.artist).size() == sizeof record.artist ||
                       field_text(record.title).size() == sizeof record.title ||
                       field_text(record.label).size() == sizeof record.label;
        if (unended && count++ == 0)
            first = static_cast<long>(i) + 1;
    }
    if (count > 0)
        report.warning(first, records_word(count) +
                                  " (this one the first) hold a text that fills its field "
                                  "without a zero byte: it is written whole, one character "
                                  "longer than the way back takes without --truncate");
}
