// Entries made records: texts from UTF-8 to code page 437, by the screen's
// own table, romanised and cut to their fields where that is asked for.
#include "convert/fitting.h"
#include "text/characters.h"
#include "text/cp437.h"
#include "text/romanise.h"
#include "text/utf8.h"

#include <algorithm>
#include <cstring>

namespace {

// A separator a cut must not leave at the end of a text.
bool ends_in_separator(std::string_view text)
{
    return text.ends_with(' ') || text.ends_with(',') || text.ends_with(" /") ||
           text.ends_with(" &");
}

std::string_view without_trailing_separators(std::string_view text)
{
    // A blank or comma goes as one byte, " /" and " &" as two. "Artist / " loses its blank, then "
    // /", and ends as "Artist"; a slash with no blank before it stays, as in "AC/".
    while (ends_in_separator(text))
        text.remove_suffix(text.ends_with(' ') || text.ends_with(',') ? 1 : 2);
    return text;
}

// The code page 437 bytes of a text, as far as the PC has its characters:
// where the first it lacks stands, the text's length when it has them all.
std::size_t own_bytes(std::u32string_view characters, std::string& bytes)
{
    bytes.clear();
    for (std::size_t at = 0; at < characters.size(); ++at) {
        int byte = cp437_byte(characters[at]);
        if (byte <= 0)
            return at;
        bytes += static_cast<char>(byte);
    }
    return characters.size();
}

bool holds_letter_or_digit(std::u32string_view characters)
{
    for (char32_t character : characters)
        if (CharacterKind kind = kind_of(character);
            is_letter(kind) || kind == CharacterKind::digit)
            return true;
    return false;
}

} // namespace

std::string cut_at_word(std::string_view text, std::size_t longest)
{
    if (text.size() <= longest)
        return std::string(text);
    for (std::size_t at = longest; at > 0; --at) {
        // A word ends before a blank, or before the comma of ", ".
        if (text[at] != ' ' && text.substr(at, 2) != ", ")
            continue;
        std::string_view head = without_trailing_separators(text.substr(0, at));
        if (!head.empty())
            return std::string(head);
        break;
    }
    // One word longer than the field.
    return std::string(without_trailing_separators(text.substr(0, longest)));
}

std::string cut_label(std::string_view label, std::size_t longest)
{
    if (label.size() <= longest)
        return std::string(label);
    std::string kept;
    for (std::size_t at = 0; at <= label.size();) {
        std::size_t end = label.find(", ", at);
        if (end == std::string_view::npos)
            end = label.size();
        std::string_view name = label.substr(at, end - at);
        // The ", " before a further name counts too. With a limit of 12, "Alpha, Beta, Gamma"
        // reaches 5, then 11, then 18, and "Alpha, Beta" is kept. The loop stops at the first name
        // that does not fit, even if a later one is shorter.
        std::size_t length = kept.empty() ? name.size() : kept.size() + 2 + name.size();
        if (length > longest)
            break;
        if (!kept.empty())
            kept += ", ";
        kept += name;
        // After the last name this lies past the label's size, which ends the loop.
        at = end + 2;
    }
    // Only a first name longer than the field is cut inside it.
    return kept.empty() ? cut_at_word(label.substr(0, label.find(", ")), longest) : kept;
}

namespace {

// The text in code page 437 into `field` (already zero bytes), or an error;
// each mending said in a warning of its own.
template <std::size_t N>
void fill_field(char (&field)[N], const char* name, const Entry& entry, std::string_view text,
                Fitting fitting, Report& report)
{
    constexpr std::size_t longest = N - 1; // the zero byte stays inside the field
    // A text far longer than its field is read only as far as a cut keeps.
    // A byte of the field may come of several characters (a letter and the
    // marks that romanisation leaves out), and the cut needs to see past the
    // field's end: whether a word goes on there, and enough of it for
    // romanisation to read it in its context.
    constexpr std::size_t CHARACTERS_A_BYTE_MOST = 4;
    constexpr std::size_t CHARACTERS_PAST_THE_FIELD = 16;
    std::size_t most = fitting.truncate || !fitting.transliterate
                           ? CHARACTERS_A_BYTE_MOST * longest + CHARACTERS_PAST_THE_FIELD
                           : std::u32string::npos;
    std::u32string characters;
    if (!decode_utf8(text, characters, most)) {
        report.error(entry.line, std::string("the ") + name + " is no UTF-8 text");
        return;
    }
    std::size_t length = characters.size() < most ? characters.size() : utf8_length(text);
    // A text of the PC's own characters is taken byte for byte, the four
    // that the screen acts on (bell, backspace, line feed, carriage return)
    // included, so a library's texts come back from a sheet or a backup as
    // they went out.
    std::string bytes;
    std::size_t lacking = own_bytes(characters, bytes);
    if (lacking < characters.size() && !fitting.transliterate) {
        report.error(entry.line, std::string("the ") + name + " holds " +
                                     character_shown(characters[lacking]) +
                                     ", a character that code page 437 lacks");
        return;
    }
    if (lacking < characters.size()) {
        // The whole text at once, as the entry form romanises it.
        Romanisation romanised = romanise(characters);
        bytes = std::move(romanised.bytes);
        if (romanised.changed)
            report.warning(entry.line, std::string(name) + " romanised");
        if (romanised.read_as_chinese)
            report.warning(entry.line, std::string(name) +
                                           ": Han characters read as Chinese (pinyin); a "
                                           "Japanese or Korean name reads otherwise");
        if (romanised.vowels_unwritten)
            report.warning(entry.line, std::string(name) +
                                           ": Hebrew or Arabic written without its vowels, "
                                           "romanised by its letters alone");
        const std::u32string& left_out = romanised.left_out;
        if (!left_out.empty())
            report.warning(entry.line,
                           std::string(name) + ": " +
                               counted(left_out.size(), "character", "characters") +
                               " with no likeness in code page 437 left out, the first " +
                               character_shown(left_out[0]));
        if (bytes.empty() && holds_letter_or_digit(characters)) {
            report.error(entry.line, std::string("the ") + name + " " + value_shown(text) +
                                         " has no letter that code page 437 can show");
            return;
        }
    }
    bool all_read = characters.size() == length;
    std::size_t full_length = all_read ? bytes.size() : std::max(bytes.size(), length);
    if (full_length > longest) {
        if (!fitting.truncate) {
            report.error(entry.line, std::string("the ") + name + " " + value_shown(text) + " is " +
                                         std::to_string(full_length) +
                                         " characters long; at most " + std::to_string(longest) +
                                         " fit");
            return;
        }
        bytes = std::string_view(name) == "label" ? cut_label(bytes, longest)
                                                  : cut_at_word(bytes, longest);
        report.warning(entry.line, std::string(name) + " cut to fit");
    }
    std::memcpy(field, bytes.data(), bytes.size());
}

} // namespace

std::vector<CdRecord> records_of_entries(const std::vector<Entry>& entries, Fitting fitting,
                                         Report& report)
{
    std::vector<CdRecord> records;
    records.reserve(entries.size());
    for (const Entry& entry : entries) {
        // The braces clear the whole record, which fill_field relies on for the zero bytes after a
        // text. A field that it reports as an error stays empty.
        CdRecord record{};
        fill_field(record.artist, "artist", entry, entry.artist, fitting, report);
        fill_field(record.title, "title", entry, entry.title, fitting, report);
        fill_field(record.label, "label", entry, entry.label, fitting, report);
        record.discs = entry.discs;
        record.reserved = entry.reserved;
        // A record with faults is added too, so that the later entries are still checked; the
        // caller must look at the report's errors before it uses the records.
        records.push_back(record);
    }
    return records;
}

void warn_of_unended_texts(std::span<const CdRecord> records, Report& report)
{
    long count = 0, first = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CdRecord& record = records[i];
        // field_text stops at a zero byte or at the field's end, so a size equal to the field's
        // means that it holds no zero byte.
        bool unended = field_text(record.artist).size() == sizeof record.artist ||
                       field_text(record.title).size() == sizeof record.title ||
                       field_text(record.label).size() == sizeof record.label;
        // The count rises only for an unended record, and the first of them sets the place,
        // counted from 1.
        if (unended && count++ == 0)
            first = static_cast<long>(i) + 1;
    }
    if (count > 0)
        report.warning(first, counted(static_cast<std::size_t>(count), "record", "records") +
                                  " (this one the first) hold a text that fills its field "
                                  "without a zero byte: it is written whole, one character "
                                  "longer than the way back takes without --truncate");
}
