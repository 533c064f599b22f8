// quilo-convert: its options, and the one conversion they ask for.
#include "convert/convert.h"
#include "files/file_replacement.h"
#include "files/folder_lock.h"
#include "files/links.h"
#include "files/whole_input.h"
#include "text/case_fold.h"
#include "text/printable.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* USAGE =
    "Usage: quilo-convert [--force | --merge] [--transliterate] [--truncate] [--strict]\n"
    "                     [--from FORMAT] [--folder NAME] [--to FORMAT]\n"
    "                     [--delimiter C] [--encoding NAME] [--columns FIELD=NAME,...]\n"
    "                     [--no-header] INPUT OUTPUT\n"
    "       quilo-convert --help | --version\n";

constexpr const char* HELP =
    "Converts a QUILO library file (QUILO200.DAT) to and from CSV and JSON, and\n"
    "brings in the sheets of a collection (any CSV a spreadsheet saves), the CSV\n"
    "file of a Discogs collection export, the tags of a music folder's audio\n"
    "files, and a beets library.\n"
    "\n"
    "FORMAT is dat (a library file), csv, json, or, for INPUT only, discogs,\n"
    "tags (INPUT a folder: one record for each album its files' tags name) or\n"
    "beets (INPUT the library.db of beets).\n"
    "Without --from or --to, the format comes from the file's extension: .dat,\n"
    ".csv or .json, in any case (and, for INPUT, .tsv and .txt: CSV too).\n"
    "INPUT or OUTPUT - is standard input or output, and then needs its option.\n"
    "A sheet's delimiter, encoding and header are found by themselves.\n"
    "Texts that do not fit a record are romanised and cut at a word, each\n"
    "change said in a warning.\n"
    "\n"
    "  --from FORMAT    the format of INPUT\n"
    "  --to FORMAT      the format of OUTPUT\n"
    "  --force          replace an OUTPUT that exists\n"
    "  --merge          add to the library file OUTPUT the records of INPUT it\n"
    "                   lacks (by artist, title and label, in any case; an album\n"
    "                   held twice in INPUT, twice)\n"
    "  --strict         stop at a text that does not fit, instead of fitting it\n"
    "  --truncate       cut texts too long for their fields at a word (the\n"
    "                   default; --strict stops instead)\n"
    "  --transliterate  romanise characters that code page 437 lacks (Cyrillic,\n"
    "                   Greek, kana, ... in Latin letters; the default)\n"
    "  --delimiter C    the fields of INPUT are separated by C (, ; | or tab)\n"
    "  --encoding NAME  INPUT is in that encoding (WINDOWS-1252, CP437, ...;\n"
    "                   any name iconv or ICU knows)\n"
    "  --columns FIELD=NAME[,FIELD=NAME...]\n"
    "                   the column of a field (artist, title, label, discs), by\n"
    "                   its header's text or its number from 1\n"
    "  --no-header      INPUT has no header: give every column by number\n"
    "  --folder NAME    from discogs, only the rows of that CollectionFolder\n"
    "  --help           show this help and end\n"
    "  --version        show the version and end\n"
    "\n"
    "Input of more than 64 MiB is refused.\n"
    "\n"
    "Exit status: 0 when OUTPUT is written, 1 when the input is wrong or a file\n"
    "can't be read or written (nothing is then written), 2 for a wrong command line.\n";

// No library is near it as CSV or JSON (4096 records are under 2 MiB), and
// a Discogs export of 100,000 rows is about 30 MB.
constexpr std::size_t MEBIBYTE = std::size_t{1} << 20;
constexpr std::size_t MOST_INPUT = 64 * MEBIBYTE;

struct Options {
    bool force = false;
    bool merge = false;
    bool strict = false;
    bool fitting_asked = false; // --truncate or --transliterate, which are the default
    std::optional<std::string> folder;
    std::optional<std::string> encoding;
    SheetOptions sheet;
    std::optional<Format> from, to;
    std::string input, output;
};

[[noreturn]] void usage_error(const std::string& what)
{
    std::fprintf(stderr, "quilo-convert: %s\n%sTry 'quilo-convert --help' for more.\n",
                 printable_utf8(what).c_str(), USAGE);
    std::exit(2);
}

// Says a message that begins with its file's name (and line), and ends the run.
[[noreturn]] void fail_saying(const std::string& said)
{
    std::fprintf(stderr, "quilo-convert: %s\n", said.c_str());
    std::exit(1);
}

[[noreturn]] void fail(const std::string& name, const std::string& what)
{
    fail_saying(printable_utf8(name) + ": " + what);
}

std::optional<Format> format_named(std::string_view name)
{
    if (name == "dat")
        return Format::dat;
    if (name == "csv")
        return Format::csv;
    if (name == "json")
        return Format::json;
    if (name == "discogs")
        return Format::discogs;
    if (name == "tags")
        return Format::tags;
    if (name == "beets")
        return Format::beets;
    return std::nullopt;
}

// A file name's extension in lower case, "" for none.
std::string extension_of(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return "";
    return lower_case(name.substr(dot + 1));
}

// .dat, .csv and .json in any case; an INPUT's .tsv and .txt (a
// spreadsheet's "Unicode text", a music program's track list) are CSV too,
// and so is a spreadsheet program's own file (.xlsx, .ods, .xls), which the
// reading refuses with what to do.
std::optional<Format> format_of_name(const std::string& name, bool input)
{
    std::string extension = extension_of(name);
    if (extension == "discogs")
        return std::nullopt; // a Discogs export is a .csv: it takes --from
    if (input && (extension == "tsv" || extension == "txt" || extension == "xlsx" ||
                  extension == "ods" || extension == "xls"))
        return Format::csv;
    return format_named(extension);
}

Format format_of(const std::optional<Format>& given, const std::string& name, const char* option)
{
    if (given)
        return *given;
    if (name == "-")
        usage_error(std::string("- needs ") + option);
    std::optional<Format> format = format_of_name(name, std::string_view(option) == "--from");
    if (!format)
        usage_error("can't tell the format of " + name + " from its name; give " + option);
    return *format;
}

// Whether the long option whose value getopt gives is one that takes none.
bool takes_no_value(const option* options, int value)
{
    for (; options->name != nullptr; ++options)
        if (options->val == value)
            return options->has_arg == no_argument;
    return false;
}

// --delimiter's character: one of the punctuation, or a tab ("tab" or
// "\\t" for it too).
char delimiter_named(std::string_view given)
{
    if (given == "tab" || given == "\\t" || given == "\t")
        return '\t';
    if (given.size() != 1 || given[0] == '"' || given[0] == ' ' ||
        !std::ispunct(static_cast<unsigned char>(given[0])))
        usage_error("--delimiter takes one character, such as , ; | or tab, not " +
                    std::string(given));
    return given[0];
}

// Whether the columns name the artist and the title, and each by its number.
bool columns_by_number(const std::vector<ColumnChoice>& columns)
{
    auto given = [&](const char* field) {
        return std::any_of(columns.begin(), columns.end(),
                           [&](const ColumnChoice& column) { return column.field == field; });
    };
    return given("artist") && given("title") &&
           std::all_of(columns.begin(), columns.end(),
                       [](const ColumnChoice& column) { return column.number > 0; });
}

Options parse_options(int argc, char** argv)
{
    enum {
        FROM = 256,
        TO,
        FOLDER,
        DELIMITER,
        ENCODING,
        COLUMNS,
        NO_HEADER,
        FORCE,
        MERGE,
        STRICT,
        TRUNCATE,
        TRANSLITERATE,
        HELP_OPTION,
        VERSION
    };
    static const option long_options[] = {
        {"from", required_argument, nullptr, FROM},
        {"to", required_argument, nullptr, TO},
        {"folder", required_argument, nullptr, FOLDER},
        {"delimiter", required_argument, nullptr, DELIMITER},
        {"encoding", required_argument, nullptr, ENCODING},
        {"columns", required_argument, nullptr, COLUMNS},
        {"no-header", no_argument, nullptr, NO_HEADER},
        {"merge", no_argument, nullptr, MERGE},
        {"strict", no_argument, nullptr, STRICT},
        {"force", no_argument, nullptr, FORCE},
        {"truncate", no_argument, nullptr, TRUNCATE},
        {"transliterate", no_argument, nullptr, TRANSLITERATE},
        {"help", no_argument, nullptr, HELP_OPTION},
        {"version", no_argument, nullptr, VERSION},
        {nullptr, 0, nullptr, 0},
    };
    Options options;
    opterr = 0;
    for (;;) {
        int longest = -1;
        int choice = getopt_long(argc, argv, "", long_options, &longest);
        if (choice == -1)
            break;
        switch (choice) {
        case FROM:
        case TO: {
            std::optional<Format> format = format_named(optarg);
            if (!format)
                usage_error(std::string("no format is called ") + optarg);
            if (choice == TO && *format == Format::discogs)
                usage_error("discogs is a format to read, not to write");
            if (choice == TO && (*format == Format::tags || *format == Format::beets))
                usage_error(std::string(optarg) + " is a format to read, not to write");
            (choice == FROM ? options.from : options.to) = format;
            break;
        }
        case FOLDER: options.folder = optarg; break;
        case DELIMITER: options.sheet.delimiter = delimiter_named(optarg); break;
        case ENCODING:
            if (!knows_encoding(optarg))
                usage_error(std::string("neither iconv nor ICU knows an encoding called ") +
                            optarg + " ('iconv -l' lists them)");
            options.encoding = optarg;
            break;
        case COLUMNS:
            if (std::string fault; !parse_columns(optarg, options.sheet.columns, fault))
                usage_error(fault);
            break;
        case NO_HEADER: options.sheet.header = false; break;
        case FORCE: options.force = true; break;
        case MERGE: options.merge = true; break;
        case STRICT: options.strict = true; break;
        case TRUNCATE:
        case TRANSLITERATE: options.fitting_asked = true; break;
        case HELP_OPTION: std::printf("%s\n%s", USAGE, HELP); std::exit(0);
        case VERSION: std::printf("quilo-convert %s\n", QUILO_VERSION); std::exit(0);
        default:
            if (optopt == FROM || optopt == TO)
                usage_error(std::string(argv[optind - 1]) + " needs a FORMAT");
            if (optopt == FOLDER || optopt == ENCODING)
                usage_error(std::string(argv[optind - 1]) + " needs a NAME");
            if (optopt == DELIMITER)
                usage_error(std::string(argv[optind - 1]) + " needs a character");
            if (optopt == COLUMNS)
                usage_error(std::string(argv[optind - 1]) + " needs FIELD=NAME");
            if (takes_no_value(long_options, optopt))
                usage_error(std::string(argv[optind - 1]) + " takes no value");
            usage_error(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (argc - optind != 2)
        usage_error("give INPUT and OUTPUT");
    options.input = argv[optind];
    options.output = argv[optind + 1];
    if (!options.sheet.header && !columns_by_number(options.sheet.columns))
        usage_error("--no-header needs the columns by number: --columns artist=1,title=2");
    if (options.strict && options.fitting_asked)
        usage_error("--strict stops where --truncate and --transliterate mend: give one or the "
                    "other");
    if (options.merge && options.force)
        usage_error("--merge adds to OUTPUT and --force replaces it: give one or the other");
    if (options.merge && options.output == "-")
        usage_error("--merge adds to a library file; - is none");
    return options;
}

// The file the output goes to, links followed as Write follows them. Only
// --force puts it in the place of a file.
std::string output_target(const Options& options)
{
    std::string target = options.output;
    if (FileFault not_followed; !follow_links(target, not_followed))
        fail(options.output, not_followed.text());
    struct stat file;
    if (lstat(target.c_str(), &file) == 0 && !options.force && !options.merge)
        fail(options.output, "the file exists; --force replaces it");
    return target;
}

// The input's name as the messages give it.
std::string input_name(const Options& options)
{
    return options.input == "-" ? "standard input" : options.input;
}

std::string bytes_of(const std::string& name, const std::string& shown_name)
{
    // A link that another user made in a shared folder is not followed.
    std::string followed = name;
    if (FileFault not_followed; name != "-" && !follow_links(followed, not_followed))
        fail(shown_name, not_followed.text());
    std::optional<std::string> bytes = read_whole_input(name, MOST_INPUT);
    if (!bytes && errno == EFBIG)
        fail(shown_name, "more than " + std::to_string(MOST_INPUT / MEBIBYTE) +
                             " MiB: no library is near as long (" + std::to_string(MAX_RECORDS) +
                             " records are under 2 MiB as CSV or JSON), so it is not read");
    if (!bytes)
        fail(shown_name, std::string("can't read it: ") + std::strerror(errno));
    return std::move(*bytes);
}

// The format the input is read in. A file taken for CSV by its name whose
// header is a Discogs export's is read as one.
Format input_format(const Options& options, Format from, std::string_view text, char delimiter,
                    Report& report)
{
    if (from != Format::csv || !is_discogs_export(text, delimiter))
        return from;
    if (options.from)
        fail(input_name(options), "the header is a Discogs collection export's (Catalog#, "
                                  "release_id, ...): give --from discogs");
    report.warning("the header is a Discogs collection export's (Catalog#, release_id, ...), "
                   "so it is read as --from discogs");
    return Format::discogs;
}

// The options that only a sheet takes, given for another format.
void check_sheet_options(const Options& options, Format from)
{
    if (options.folder && from != Format::discogs)
        usage_error("--folder picks the rows of a Discogs export; give --from discogs");
    bool sheet = from == Format::csv || from == Format::discogs;
    if (!sheet && (options.sheet.delimiter || options.encoding))
        usage_error("--delimiter and --encoding are for CSV input (--from csv or discogs)");
    if (from != Format::csv && (!options.sheet.columns.empty() || !options.sheet.header))
        usage_error("--columns and --no-header are for a sheet (--from csv)");
}

// The entries of a sheet or a Discogs export, from its bytes.
std::vector<Entry> entries_of_text_input(const Options& options, Format& from, std::string bytes,
                                         Report& report)
{
    std::optional<std::string> text = utf8_of_sheet(bytes, options.encoding, report);
    std::string().swap(bytes);
    if (!text)
        return {};
    SheetOptions sheet = options.sheet;
    // A .tsv is separated by tabs, unless --delimiter says otherwise.
    if (!sheet.delimiter && extension_of(options.input) == "tsv")
        sheet.delimiter = '\t';
    sheet.delimiter = sheet_delimiter(*text, sheet, report);
    from = input_format(options, from, *text, *sheet.delimiter, report);
    check_sheet_options(options, from);
    return from == Format::csv
               ? entries_of_csv(*text, report, sheet)
               : entries_of_discogs(*text, report, options.folder, *sheet.delimiter);
}

// A music folder's tags, or a beets library: no bytes to read whole. Their
// texts are fitted as Discogs' are.
std::vector<CdRecord> read_collection(const Options& options, Format from, Report& report)
{
    if (options.input == "-")
        usage_error(std::string("--from ") +
                    (from == Format::tags ? "tags reads a folder" : "beets reads a library file") +
                    "; - is none");
    Fitting fitting = options.strict ? Fitting{} : Fitting{true, true};
    if (from == Format::beets)
        return records_of_entries(entries_of_beets(options.input, report), fitting, report);
    std::vector<TaggedAlbum> albums =
        albums_of_folder(options.input, report, isatty(STDERR_FILENO) ? stderr : nullptr);
    return records_of_albums(albums, fitting, report);
}

std::vector<CdRecord> read_input(const Options& options, Format from, Format to, Report& report)
{
    check_sheet_options(options, from == Format::csv && options.folder ? Format::discogs : from);
    if (from == Format::tags || from == Format::beets)
        return read_collection(options, from, report);
    std::string bytes = bytes_of(options.input, input_name(options));
    std::vector<CdRecord> records;
    if (from == Format::dat) {
        records = records_of_dat(bytes, report);
        if (to != Format::dat)
            warn_of_unended_texts(records, report);
        return records;
    }
    std::vector<Entry> entries =
        from == Format::json ? entries_of_json(bytes, report)
                             : entries_of_text_input(options, from, std::move(bytes), report);
    std::string().swap(bytes);
    // Every input is fitted to the records (a record cannot hold all that a
    // sheet or Discogs has), unless --strict asks to stop instead.
    Fitting fitting = options.strict ? Fitting{} : Fitting{true, true};
    // The texts are checked even after other faults, so that one run tells
    // them all (up to the limit), each under its line.
    return records_of_entries(entries, fitting, report);
}

// Why a write left the output as it stood, said and the program ended.
void check_written(const Options& options, const std::string& target, const Replacement& outcome)
{
    if (!outcome.copy.empty() && outcome.outcome != Replacement::torn)
        std::fprintf(stderr,
                     "quilo-convert: %s: the copy of its old bytes could not be removed: "
                     "it stays as %s\n",
                     printable_utf8(options.output).c_str(), printable_utf8(outcome.copy).c_str());
    struct stat file;
    if (outcome.outcome == Replacement::not_opened && !options.force && !options.merge &&
        lstat(target.c_str(), &file) == 0)
        fail(options.output, "the file exists; --force replaces it");
    if (outcome.outcome == Replacement::not_opened)
        fail(options.output, outcome.fault.text());
    if (outcome.outcome == Replacement::not_written)
        fail(options.output, outcome.fault.text() + "; nothing is written");
    if (outcome.outcome == Replacement::torn)
        fail(options.output, outcome.fault.text());
}

// The folder's lock, waited for as long as another program holds it,
// which is said once.
void wait_for_lock(FolderLock& lock, const std::string& output)
{
    bool said = false;
    lock.wait([&](std::chrono::milliseconds interval) {
        if (!said)
            std::fprintf(stderr,
                         "quilo-convert: %s: another program is writing the library; "
                         "waiting until it is done\n",
                         printable_utf8(output).c_str());
        said = true;
        std::this_thread::sleep_for(interval);
        return true;
    });
}

void write_output(const Options& options, const std::string& target, Format to,
                  const std::vector<CdRecord>& records)
{
    std::string text = to == Format::csv    ? csv_of_records(records)
                       : to == Format::json ? json_of_records(records)
                                            : std::string();
    // A library file is its records' bytes as they lie.
    std::string_view bytes = to == Format::dat
                                 ? std::string_view(reinterpret_cast<const char*>(records.data()),
                                                    records.size() * RECORD_SIZE)
                                 : std::string_view(text);

    if (options.output == "-") {
        if (!write_every_byte(STDOUT_FILENO, bytes))
            fail("standard output", std::string("can't write: ") + std::strerror(errno));
        return;
    }
    // Without --force, a file that appeared at the name while the input was
    // read is left as it is too.
    Replacement outcome;
    {
        // A library file is written as QUILO's W writes it: not while
        // another program that takes the lock reads or writes it.
        FolderLock lock(target);
        wait_for_lock(lock, options.output);
        outcome =
            options.force ? replace_with_bytes(target, bytes) : create_with_bytes(target, bytes);
    }
    check_written(options, target, outcome);
}

// --merge: the library file at `target` read, the records of the input it
// lacks put after its own, and the whole put in its place. The reading,
// comparing and writing of the library file happen here and nowhere else.
void merge_into_library(const Options& options, const std::string& target,
                        const std::vector<CdRecord>& incoming)
{
    // Held from the reading to the writing, so that two merges, or a merge
    // and QUILO's R or W, never interleave and lose a record.
    FolderLock lock(target);
    wait_for_lock(lock, options.output);
    std::vector<CdRecord> library;
    struct stat file;
    bool exists = lstat(target.c_str(), &file) == 0;
    if (exists) {
        Report lost;
        lost.input = printable_utf8(options.output);
        library = records_of_dat(bytes_of(target, options.output), lost);
        if (!lost.warnings.empty()) // it names the library file and the line itself
            fail_saying(lost.warnings[0] + "; --merge would lose them, so nothing is written");
    }
    std::vector<CdRecord> added = records_to_add(library, incoming);
    std::size_t kept = incoming.size() - added.size();
    if (library.size() + added.size() > MAX_RECORDS)
        fail(options.output,
             more_than_a_library_holds(counted(library.size(), "record", "records") + " and " +
                                       counted(added.size(), "new one", "new ones")) +
                 "; nothing is written");
    std::string said = !exists ? "a new library of " + counted(added.size(), "record", "records")
                               : counted(added.size(), "record", "records") + " added after its " +
                                     std::to_string(library.size()) + " (" + std::to_string(kept) +
                                     (kept == 1 ? " was" : " were") + " there already)";
    if (!added.empty()) {
        library.insert(library.end(), added.begin(), added.end());
        std::string_view bytes(reinterpret_cast<const char*>(library.data()),
                               library.size() * RECORD_SIZE);
        check_written(options, target, replace_with_bytes(target, bytes));
    }
    std::fprintf(stderr, "quilo-convert: %s: %s\n", printable_utf8(options.output).c_str(),
                 said.c_str());
}

int convert(int argc, char** argv)
{
    Options options = parse_options(argc, argv);
    Format from = format_of(options.from, options.input, "--from");
    Format to = format_of(options.to, options.output, "--to");
    if (options.merge && to != Format::dat)
        usage_error("--merge adds to a library file; give one as OUTPUT (--to dat)");
    // A library file's bytes would reach the terminal as control codes.
    if (to == Format::dat && options.output == "-" && isatty(STDOUT_FILENO))
        usage_error("a library file is not written to a terminal");
    std::string target = options.output == "-" ? options.output : output_target(options);

    Report report;
    report.input = printable_utf8(input_name(options));
    std::vector<CdRecord> records = read_input(options, from, to, report);
    for (const std::string& warning : report.warnings_by_line())
        std::fprintf(stderr, "quilo-convert: %s\n", warning.c_str());
    if (!report.errors.empty()) {
        for (const std::string& error : report.errors_by_line())
            std::fprintf(stderr, "quilo-convert: %s\n", error.c_str());
        return 1;
    }
    if (options.merge)
        merge_into_library(options, target, records);
    else
        write_output(options, target, to, records);
    return 0;
}

} // namespace

// Whatever the input, the program ends with a message: an exception that no
// reader foresaw (memory run out, say) is one more fault of the input.
int main(int argc, char** argv)
{
    try {
        return convert(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "quilo-convert: out of memory; nothing is written\n");
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "quilo-convert: %s; nothing is written\n",
                     printable_utf8(fault.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "quilo-convert: an unforeseen fault; nothing is written\n");
    }
    return 1;
}
