// A collector's sheet as the records of a library: which column holds what,
// by the words spreadsheets and collection programs head them with, and
// which rows are albums.
#include "convert/sheet.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <span>

#include <unicode/unistr.h>

namespace {

// What a column holds, and the words that name it, those that win first.
enum class Role { artist, album_artist, album, title, label, discs, disc_number, tracks, reserved };

struct RoleWords {
    Role role;
    std::vector<const char*> words;
};

const std::vector<RoleWords>& role_words()
{
    static const std::vector<RoleWords> words = {
        {Role::album_artist, {"Album Artist", "AlbumArtist"}},
        {Role::artist,
         {"Artist", "Artists", "Artist Name", "Band", "Performer", "Interpret", "Künstler",
          "Artiste", "Artista"}},
        {Role::album, {"Album", "Album Title", "Album Name"}},
        {Role::title, {"Title", "Release", "Release Title", "Record", "Titel", "Titre", "Título"}},
        {Role::label,
         {"Label", "Labels", "Record Label", "Publisher", "Company", "Organization", "Label(s)"}},
        {Role::discs,
         {"Discs", "Disc Count", "Number of Discs", "No. of Discs", "Total Discs", "Disc Total",
          "Disctotal", "Disks", "CDs", "# of CDs", "# of Discs"}},
        {Role::disc_number,
         {"Disc Number", "Disc No.", "Disc #", "Discnumber", "Disk Number", "Disc", "Disk"}},
        {Role::tracks, {"Track", "Track Title", "Track Name", "Song", "Name"}},
        {Role::reserved, {"reserved"}},
    };
    return words;
}

// A header's name as it is compared: without blanks at its ends, blanks
// and underscores inside it one blank, its case folded (Ü as ü too).
std::string header_word(std::string_view name)
{
    std::string spaced;
    for (char c : trimmed(name)) {
        char blank_or_c = c == '_' ? ' ' : c;
        if (blank_or_c != ' ' || (!spaced.empty() && spaced.back() != ' '))
            spaced += blank_or_c;
    }
    while (spaced.ends_with(' '))
        spaced.pop_back();
    std::string folded;
    icu::UnicodeString::fromUTF8(spaced).foldCase().toUTF8String(folded);
    return folded;
}

// The words of the roles that make a field of a record, as a message lists
// them: "Artist, Artists, ... or Artista".
std::string words_listed(std::initializer_list<Role> roles)
{
    std::vector<const char*> all;
    for (Role role : roles)
        for (const RoleWords& words : role_words())
            if (words.role == role)
                all.insert(all.end(), words.words.begin(), words.words.end());
    std::string listed;
    for (std::size_t i = 0; i < all.size(); ++i)
        listed += std::string(i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i];
    return listed;
}

// The columns of a sheet: where each role stands, if anywhere.
struct SheetColumns {
    std::map<Role, std::size_t> at;
    std::vector<std::string> faults; // each a message about the header
    bool tracks = false;             // a list of tracks: one record an album
    bool own_layout = false;         // the header quilo-convert writes

    std::optional<std::size_t> of(Role role) const
    {
        auto found = at.find(role);
        return found == at.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::size_t> title() const
    {
        auto album = of(Role::album);
        return album ? album : of(Role::title);
    }
};

Role role_of_field(const std::string& field)
{
    return field == "artist"  ? Role::artist
           : field == "title" ? Role::album
           : field == "label" ? Role::label
                              : Role::discs;
}

// The column a --columns choice names in a header, or a fault.
std::optional<std::size_t> chosen_column(const ColumnChoice& choice, const CsvRow* header,
                                         std::string& fault)
{
    if (choice.number > 0) {
        if (header != nullptr && choice.number > header->fields.size()) {
            fault = "--columns " + choice.field + "=" + std::to_string(choice.number) +
                    ": the header has " + counted(header->fields.size(), "column", "columns");
            return std::nullopt;
        }
        return choice.number - 1;
    }
    std::string wanted = header_word(choice.name);
    if (header != nullptr)
        for (std::size_t i = 0; i < header->fields.size(); ++i)
            if (header_word(header->fields[i]) == wanted)
                return i;
    fault =
        "--columns " + choice.field + "=...: the header has no column " + value_shown(choice.name);
    return std::nullopt;
}

// Where each role stands in a header (nullptr: a sheet without one, its
// columns all given by number).
SheetColumns columns_of(const CsvRow* header, const SheetOptions& options)
{
    SheetColumns columns;
    std::set<Role> given_roles;
    for (const ColumnChoice& choice : options.columns) {
        Role role = role_of_field(choice.field);
        given_roles.insert(role);
        std::string fault;
        if (auto at = chosen_column(choice, header, fault))
            columns.at[role] = *at;
        else
            columns.faults.push_back(fault);
    }
    if (header == nullptr)
        return columns;
    std::vector<std::string> names;
    for (const std::string& field : header->fields)
        names.push_back(header_word(field));
    auto given = [&](Role role) { return given_roles.contains(role); };
    for (const RoleWords& words : role_words()) {
        // A field given by --columns takes no other column.
        if (given(words.role) || (words.role == Role::album_artist && given(Role::artist)) ||
            (words.role == Role::title && given(Role::album)))
            continue;
        for (const char* word : words.words) {
            std::string wanted = header_word(word);
            auto found = std::find(names.begin(), names.end(), wanted);
            if (found == names.end())
                continue;
            std::size_t at = static_cast<std::size_t>(found - names.begin());
            if (std::find(found + 1, names.end(), wanted) != names.end())
                columns.faults.push_back("the header names the column " +
                                         value_shown(header->fields[at]) + " more than once");
            columns.at[words.role] = at;
            break;
        }
    }
    // Tracks are told apart only beside an album; without one, a "Name"
    // or a "Track" is a column like any other.
    bool album = columns.of(Role::album).has_value();
    if (!album || !columns.of(Role::tracks) || columns.of(Role::tracks) == columns.of(Role::album))
        columns.at.erase(Role::tracks);
    columns.tracks = columns.of(Role::tracks).has_value();
    // The title is the album where both stand.
    if (album)
        columns.at.erase(Role::title);
    if (!columns.tracks)
        columns.at.erase(Role::disc_number);
    columns.own_layout =
        names == std::vector<std::string>{"artist", "title", "label", "discs", "reserved"};
    return columns;
}

bool names_artist_and_title(const SheetColumns& columns)
{
    return (columns.of(Role::artist) || columns.of(Role::album_artist)) && columns.title();
}

// The header: the first of the first ten rows that names an artist and a
// title column.
std::optional<std::size_t> header_row(const std::vector<CsvRow>& rows, const SheetOptions& options)
{
    if (!options.header)
        return std::nullopt;
    for (std::size_t i = 0; i < rows.size() && i < 10; ++i) {
        SheetColumns columns = columns_of(&rows[i], options);
        if (names_artist_and_title(columns) && columns.faults.empty())
            return i;
    }
    return std::nullopt;
}

// How well a delimiter reads the first rows, the better the greater.
struct Reading {
    bool header_named = false; // a header that names an artist and a title
    bool several = false;      // a header of more than one field
    bool consistent = false;   // every row after it as many fields
    std::size_t matching = 0;  // the rows after it with as many fields

    auto key() const { return std::tuple(header_named, several, consistent, matching); }
};

Reading reading_of(std::string_view text, char delimiter, const SheetOptions& options)
{
    constexpr std::size_t LOOKED_AT = 10; // rows after the header
    std::vector<CsvRow> rows = first_csv_rows(text, delimiter, 10 + LOOKED_AT);
    Reading reading;
    if (rows.empty())
        return reading;
    std::optional<std::size_t> header = header_row(rows, options);
    reading.header_named = header.has_value();
    std::size_t at = header.value_or(0);
    if (!header)
        for (std::size_t i = 0; i < rows.size() && i < 10; ++i)
            if (rows[i].fields.size() > 1) {
                at = i;
                break;
            }
    std::size_t fields = rows[at].fields.size();
    reading.several = fields > 1;
    std::size_t after = 0;
    for (std::size_t i = at + 1; i < rows.size() && after < LOOKED_AT; ++i, ++after)
        reading.matching += rows[i].fields.size() == fields;
    reading.consistent = reading.matching == after;
    return reading;
}

const char* delimiter_named(char delimiter)
{
    switch (delimiter) {
    case ';': return "semicolons (;)";
    case '\t': return "tabs";
    case '|': return "bars (|)";
    default: return "commas";
    }
}

// A number of a cell: 0, with a warning, where it is no whole number.
std::uint16_t count_of(const std::string& cell, const char* name, long line, Report& report)
{
    std::uint16_t number = 0;
    if (!parse_count(cell, number)) {
        report.warning(line, std::string(name) + ": " + value_shown(cell) +
                                 " is no whole number from 0 to 65535; 0 is taken");
        return 0;
    }
    return number;
}

// A track's disc: its number, or "1/2" as tagging programs write it, where
// the count after the slash tells the discs.
std::uint16_t disc_of(const std::string& cell, long line, Report& report)
{
    std::size_t slash = cell.find('/');
    if (slash == std::string::npos)
        return count_of(cell, "disc number", line, report);
    std::uint16_t number = 0, count = 0;
    if (!parse_count(trimmed(cell.substr(0, slash)), number) ||
        !parse_count(trimmed(cell.substr(slash + 1)), count))
        return count_of(cell, "disc number", line, report);
    return std::max(number, count);
}

// The columns that no field takes, named in one warning.
void warn_of_columns_passed_over(const CsvRow& header, const SheetColumns& columns, Report& report)
{
    std::vector<std::string> passed;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        bool taken = std::any_of(columns.at.begin(), columns.at.end(),
                                 [&](const auto& role) { return role.second == i; });
        if (!taken && !header.fields[i].empty())
            passed.push_back(value_shown(header.fields[i]));
    }
    if (passed.empty())
        return;
    constexpr std::size_t MOST = 12;
    std::string named;
    for (std::size_t i = 0; i < passed.size() && i < MOST; ++i)
        named += (i == 0 ? "" : ", ") + passed[i];
    if (passed.size() > MOST)
        named += " and " + std::to_string(passed.size() - MOST) + " more";
    report.warning(header.line,
                   (passed.size() == 1 ? "a column passed over: " : "columns passed over: ") +
                       named);
}

// What the header lacks, said with the words looked for.
void report_missing_columns(const std::vector<CsvRow>& rows, const SheetOptions& options,
                            Report& report)
{
    // The row of the first ten that names most of the two.
    std::size_t best = 0;
    int most = -1;
    for (std::size_t i = 0; i < rows.size() && i < 10; ++i) {
        SheetColumns columns = columns_of(&rows[i], options);
        int named = (columns.of(Role::artist) || columns.of(Role::album_artist) ? 1 : 0) +
                    (columns.title() ? 1 : 0);
        if (named > most) {
            most = named;
            best = i;
        }
    }
    SheetColumns columns = columns_of(&rows[best], options);
    long line = rows[best].line;
    for (const std::string& fault : columns.faults)
        report.error(line, fault);
    if (!columns.faults.empty())
        return;
    if (!columns.of(Role::artist) && !columns.of(Role::album_artist))
        report.error(line, "the header names no artist column: none of its names is " +
                               words_listed({Role::album_artist, Role::artist}) +
                               " (in any case); --columns artist=NAME names it");
    if (!columns.title())
        report.error(line, "the header names no title column: none of its names is " +
                               words_listed({Role::album, Role::title}) +
                               " (in any case); --columns title=NAME names it");
}

std::string cell_of(CsvRow& row, const SheetColumns& columns, Role role)
{
    return take_csv_cell(row, columns.of(role));
}

// The entries of the rows after the header (or of every row, without one).
std::vector<Entry> entries_of_rows(std::span<CsvRow> rows, const SheetColumns& columns,
                                   std::size_t header_fields, Report& report)
{
    LibraryEntries kept;
    // A list of tracks: artist and album, to the number of their entry.
    std::map<std::string, std::size_t> albums;
    for (CsvRow& row : rows) {
        if (std::all_of(row.fields.begin(), row.fields.end(),
                        [](const std::string& field) { return field.empty(); }))
            continue;
        if (header_fields > 0)
            warn_of_fields_past_header(row, header_fields, report);
        Entry entry;
        entry.line = row.line;
        entry.artist = cell_of(row, columns, Role::album_artist);
        if (entry.artist.empty())
            entry.artist = cell_of(row, columns, Role::artist);
        entry.title = take_csv_cell(row, columns.title());
        if (entry.title.empty() && !columns.own_layout) {
            report.warning(row.line, "no title: the row is left out");
            continue;
        }
        entry.label = cell_of(row, columns, Role::label);
        entry.discs = count_of(cell_of(row, columns, Role::discs), "discs", row.line, report);
        // A track's disc number tells the discs as well as a count does.
        if (columns.tracks)
            entry.discs = std::max(
                entry.discs, disc_of(cell_of(row, columns, Role::disc_number), row.line, report));
        entry.reserved =
            count_of(cell_of(row, columns, Role::reserved), "reserved", row.line, report);
        if (columns.tracks) {
            auto [album, added] = albums.emplace(entry.artist + '\0' + entry.title, kept.count());
            if (!added) {
                if (Entry* first = kept.kept(album->second))
                    first->discs = std::max(first->discs, entry.discs);
                continue;
            }
        }
        kept.add(std::move(entry));
        std::vector<std::string>().swap(row.fields);
    }
    return std::move(kept).taken(report);
}

} // namespace

bool parse_columns(std::string_view text, std::vector<ColumnChoice>& columns, std::string& fault)
{
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = std::min(text.find(',', at), text.size());
        std::string_view choice = text.substr(at, end - at);
        at = end + 1;
        std::size_t equals = choice.find('=');
        std::string field =
            equals == std::string_view::npos ? "" : header_word(choice.substr(0, equals));
        if (field != "artist" && field != "title" && field != "label" && field != "discs") {
            fault = "--columns takes FIELD=NAME, FIELD one of artist, title, label and discs, "
                    "not " +
                    value_shown(choice);
            return false;
        }
        std::string name(trimmed(choice.substr(equals + 1)));
        if (name.empty()) {
            fault = "--columns " + field + "= names no column";
            return false;
        }
        if (std::any_of(columns.begin(), columns.end(),
                        [&](const ColumnChoice& given) { return given.field == field; })) {
            fault = "--columns names the " + field + " column twice";
            return false;
        }
        ColumnChoice column{field, name, 0};
        if (name.size() <= 4 &&
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            column.number = std::stoul(name);
            column.name.clear();
            if (column.number == 0) {
                fault = "--columns " + field + "=0: the columns count from 1";
                return false;
            }
        }
        columns.push_back(std::move(column));
    }
    return true;
}

char sheet_delimiter(std::string_view text, const SheetOptions& options, Report& report)
{
    if (options.delimiter)
        return *options.delimiter;
    char best = ',';
    Reading best_reading = reading_of(text, ',', options);
    for (char delimiter : {';', '\t', '|'}) {
        Reading reading = reading_of(text, delimiter, options);
        if (reading.key() > best_reading.key()) {
            best = delimiter;
            best_reading = reading;
        }
    }
    if (best != ',')
        report.warning(std::string("the fields are separated by ") + delimiter_named(best) +
                       ", not commas: read so (--delimiter gives another)");
    return best;
}

std::vector<Entry> entries_of_csv(std::string_view text, Report& report,
                                  const SheetOptions& options)
{
    char delimiter = sheet_delimiter(text, options, report);
    std::vector<CsvRow> rows = read_csv_rows(text, delimiter, report);
    if (rows.empty()) {
        if (report.errors.empty())
            report.error(1, options.header ? "there is no header line" : "there is no row");
        return {};
    }
    if (!options.header) {
        SheetColumns columns = columns_of(nullptr, options);
        return entries_of_rows(rows, columns, 0, report);
    }
    std::optional<std::size_t> header = header_row(rows, options);
    if (!header) {
        report_missing_columns(rows, options, report);
        return {};
    }
    SheetColumns columns = columns_of(&rows[*header], options);
    warn_of_columns_passed_over(rows[*header], columns, report);
    if (columns.tracks)
        report.warning(rows[*header].line,
                       "a list of tracks (its column " +
                           value_shown(rows[*header].fields[*columns.of(Role::tracks)]) +
                           "): one record for each album, in the order of its first track");
    return entries_of_rows(std::span(rows).subspan(*header + 1), columns,
                           rows[*header].fields.size(), report);
}

std::vector<Entry> entries_of_csv(std::string_view text, Report& report)
{
    return entries_of_csv(text, report, SheetOptions{});
}
