// What a Discogs collection export says in its own way: names numbered to
// tell namesakes apart, labels named more than once, texts given as
// "Original = Translation", and the discs in the format.
#include "convert/discogs.h"
#include "convert/csv.h"
#include "text/case_fold.h"
#include "text/romanise.h"
#include "text/utf8.h"

#include <algorithm>
#include <array>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of " (12)" at `at`, or 0 when no such number stands there:
// it ends a name, so the text ends after it, or a blank or a comma follows,
// whatever word joins the next name (" & ", " Meets ", " Und ", " - ").
std::size_t namesake_number_at(std::string_view names, std::size_t at)
{
    if (names.substr(at, 2) != " (")
        return 0;
    std::size_t end = at + 2;
    while (end < names.size() && is_digit(names[end]))
        ++end;
    if (end == at + 2 || end >= names.size() || names[end] != ')')
        return 0;
    ++end;
    bool name_ends = end == names.size() || names[end] == ' ' || names[end] == ',';
    return name_ends ? end - at : 0;
}

// The names of a Label column, each once, in the order first seen.
std::string without_repeats(std::string_view label, bool& repeated)
{
    std::vector<std::string_view> names;
    for (std::size_t at = 0; at <= label.size();) {
        std::size_t end = std::min(label.find(", ", at), label.size());
        std::string_view name = trimmed(label.substr(at, end - at));
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
        else
            repeated = true;
        at = end + 2;
    }
    std::string kept;
    for (std::string_view name : names)
        kept += (kept.empty() ? "" : ", ") + std::string(name);
    return kept;
}

// One medium of a format, "[Nx]NAME, descriptions...": N when NAME is a
// physical item, else 0; false for an N past 65535.
bool items_of_medium(std::string_view medium, std::uint32_t& items)
{
    // Discogs' physical formats, by the short names its exports give them
    // ("Flexi", "Cass", "8-Trk") and by their full names; "Box", "All
    // Media" (what holds the others) and "File" are no item of their own.
    static constexpr std::array<std::string_view, 80> CARRIERS = {
        "LP",
        "12\"",
        "10\"",
        "7\"",
        "Vinyl",
        "Acetate",
        "Flexi",
        "Flexi-disc",
        "Lathe",
        "Lathe Cut",
        "Shellac",
        "Pathé Disc",
        "Edison Disc",
        "Cyl",
        "Cylinder",
        "CD",
        "CDr",
        "CDV",
        "SACD",
        "Minidisc",
        "MD",
        "DVD",
        "DVD-V",
        "DVD-A",
        "DVDr",
        "HD DVD",
        "HD DVD-R",
        "Blu-ray",
        "Blu-ray-R",
        "Ultra HD Blu-ray",
        "UMD",
        "MVD",
        "Laserdisc",
        "VHD",
        "CED",
        "SelectaVision",
        "Cass",
        "Cassette",
        "Microcassette",
        "NT Cass",
        "NT Cassette",
        "Elcaset",
        "DC-Int",
        "DC-International",
        "DCC",
        "DAT",
        "PlayTape",
        "Pocket Rocker",
        "RCA Tape",
        "RCA Tape Cartridge",
        "Sabamobil",
        "Tefifon",
        "4-Trk",
        "4-Trk Cart",
        "4-Track Cartridge",
        "8-Trk",
        "8-Trk Cart",
        "8-Track Cartridge",
        "Cartridge",
        "Reel",
        "Reel-To-Reel",
        "Wire",
        "Wire Recording",
        "VHS",
        "SVHS",
        "Super VHS",
        "Betamax",
        "Betacam",
        "Betacam SP",
        "Video 2000",
        "Video8",
        "MiniDV",
        "U-matic",
        "Cartrivision",
        "Film Reel",
        "HitClips",
        "Floppy Disk",
        "Floppy",
        "Memory Stick",
        "Hybrid",
    };
    medium = trimmed(medium);
    std::uint32_t count = 1;
    std::size_t digits = 0;
    while (digits < medium.size() && is_digit(medium[digits]))
        ++digits;
    if (digits > 0 && digits < medium.size() && medium[digits] == 'x') {
        std::uint16_t given = 0;
        if (!parse_count(medium.substr(0, digits), given))
            return false;
        count = given;
        medium.remove_prefix(digits + 1);
    }
    std::string_view name = trimmed(medium.substr(0, medium.find(',')));
    bool carrier = std::any_of(CARRIERS.begin(), CARRIERS.end(),
                               [&](std::string_view known) { return equal_nocase(known, name); });
    items = carrier ? count : 0;
    return true;
}

// The " = " part of a text that code page 437 holds: the whole where it
// holds it, else the first part it holds, else the first part (to be
// romanised).
std::string part_to_keep(std::string_view text)
{
    if (text.find(" = ") == std::string_view::npos || cp437_holds(text))
        return std::string(text);
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = std::min(text.find(" = ", at), text.size());
        parts.push_back(trimmed(text.substr(at, end - at)));
        at = end + 3;
    }
    for (std::string_view part : parts)
        if (!part.empty() && cp437_holds(part))
            return std::string(part);
    return std::string(parts[0]);
}

// An Artist, Title or Label as a record takes it, each change but the
// namesake numbers and the blanks at its ends said in a warning.
std::string text_of_cell(std::string cell, const char* name, bool names, long line, Report& report)
{
    std::string text(trimmed(cell));
    if (names)
        text = without_namesake_numbers(text);
    if (std::string_view(name) == "label") {
        bool repeated = false;
        text = without_repeats(text, repeated);
        if (repeated)
            report.warning(line, "label's repeats dropped");
    }
    std::string part = part_to_keep(text);
    if (part != text)
        report.warning(
            line,
            std::string(name) + " " + value_shown(text) + " taken as " + value_shown(part) +
                (cp437_holds(part) ? ", the first part code page 437 holds" : ", its first part"));
    return part;
}

} // namespace

std::string without_namesake_numbers(std::string_view names)
{
    std::string plain;
    for (std::size_t at = 0; at < names.size();) {
        std::size_t number = namesake_number_at(names, at);
        if (number > 0) {
            at += number;
            continue;
        }
        plain += names[at++];
    }
    return plain;
}

bool discs_of_format(std::string_view format, std::uint16_t& discs)
{
    std::uint32_t total = 0;
    for (std::size_t at = 0; at <= format.size();) {
        std::size_t end = std::min(format.find(" + ", at), format.size());
        std::uint32_t items = 0;
        if (!items_of_medium(format.substr(at, end - at), items))
            return false;
        total += items;
        if (total > 65535)
            return false;
        at = end + 3;
    }
    discs = static_cast<std::uint16_t>(total);
    return true;
}

bool is_discogs_export(std::string_view text, char delimiter)
{
    std::vector<CsvRow> rows = first_csv_rows(text, delimiter, 1);
    if (rows.empty())
        return false;
    const CsvRow* header = &rows[0];
    auto names = [&](const char* wanted) {
        return std::any_of(header->fields.begin(), header->fields.end(),
                           [&](const std::string& field) { return csv_name(field) == wanted; });
    };
    return names("catalog#") && names("release_id");
}

std::vector<Entry> entries_of_discogs(std::string_view text, Report& report,
                                      const std::optional<std::string>& folder, char delimiter)
{
    std::vector<const char*> required = {"Artist", "Title"};
    if (folder)
        required.push_back("CollectionFolder");
    bool in_folder = false;
    std::vector<std::string> folders;
    bool label_column = true;
    std::vector<Entry> entries = entries_of_csv_rows(
        text, delimiter, report, required,
        {"Artist", "Title", "Label", "Format", "CollectionFolder"},
        [&](CsvRow& row, const CsvColumns& columns, Entry& e) {
            label_column = csv_column(columns, "label").has_value();
            if (folder) {
                std::string in(
                    trimmed(take_csv_cell(row, csv_column(columns, "collectionfolder"))));
                if (in != *folder) {
                    if (std::find(folders.begin(), folders.end(), in) == folders.end())
                        folders.push_back(in);
                    return false;
                }
                in_folder = true;
            }
            e.artist = text_of_cell(take_csv_cell(row, csv_column(columns, "artist")), "artist",
                                    true, row.line, report);
            e.title = text_of_cell(take_csv_cell(row, csv_column(columns, "title")), "title", false,
                                   row.line, report);
            e.label = text_of_cell(take_csv_cell(row, csv_column(columns, "label")), "label", true,
                                   row.line, report);
            std::string format = take_csv_cell(row, csv_column(columns, "format"));
            if (!discs_of_format(format, e.discs))
                report.error(row.line,
                             "format: " + value_shown(format) + " counts more than 65535 discs");
            return true;
        });
    if (!label_column)
        report.warning("the export has no Label column (made from Discogs' API, say): "
                       "every label is left empty");
    if (folder && !in_folder && report.errors.empty()) {
        std::string named;
        for (std::size_t i = 0; i < folders.size() && i < 10; ++i)
            named += (i == 0 ? "" : ", ") + value_shown(folders[i]);
        report.error("no row is in the folder " + value_shown(*folder) +
                     (folders.empty() ? std::string()
                                      : "; the export's folders are " + named +
                                            (folders.size() > 10 ? ", ..." : "")));
    }
    return entries;
}
