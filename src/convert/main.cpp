// quilo-convert: its options, and the one conversion they ask for.
#include "convert/convert.h"
#include "files/file_replacement.h"
#include "files/whole_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* USAGE =
    "Usage: quilo-convert [--force] [--transliterate] [--truncate] [--from FORMAT]\n"
    "                     [--to FORMAT] INPUT OUTPUT\n"
    "       quilo-convert --help | --version\n";

constexpr const char* HELP =
    "Converts a QUILO library file (QUILO200.DAT) to and from CSV and JSON, and\n"
    "brings in the CSV file of a Discogs collection export.\n"
    "\n"
    "FORMAT is dat (a library file), csv, json, or, for INPUT only, discogs.\n"
    "Without --from or --to, the format comes from the file's extension: .dat,\n"
    ".csv or .json, in any case. INPUT or OUTPUT - is standard input or output,\n"
    "and then needs its option.\n"
    "\n"
    "  --from FORMAT    the format of INPUT\n"
    "  --to FORMAT      the format of OUTPUT\n"
    "  --force          replace an OUTPUT that exists\n"
    "  --truncate       cut texts too long for their fields, instead of stopping\n"
    "  --transliterate  write characters that code page 437 lacks as the nearest\n"
    "                   it has (left out where it has none), instead of stopping\n"
    "  --help           show this help and end\n"
    "  --version        show the version and end\n"
    "\n"
    "Exit status: 0 when OUTPUT is written, 1 when the input is wrong or a file\n"
    "can't be read or written (nothing is then written), 2 for a wrong command line.\n";

struct Options {
    bool force = false;
    Fitting fitting;
    std::optional<Format> from, to;
    std::string input, output;
};

[[noreturn]] void usage_error(const std::string& what)
{
    std::fprintf(stderr, "quilo-convert: %s\n%sTry 'quilo-convert --help' for more.\n",
                 printable_utf8(what).c_str(), USAGE);
    std::exit(2);
}

[[noreturn]] void fail(const std::string& name, const std::string& what)
{
    std::fprintf(stderr, "quilo-convert: %s: %s\n", printable_utf8(name).c_str(), what.c_str());
    std::exit(1);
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
    return std::nullopt;
}

// .dat, .csv and .json in any case.
std::optional<Format> format_of_name(const std::string& name)
{
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos)
        return std::nullopt;
    std::string extension = lower_case(name.substr(dot + 1));
    if (extension == "discogs")
        return std::nullopt; // a Discogs export is a .csv: it takes --from
    return format_named(extension);
}

Format format_of(const std::optional<Format>& given, const std::string& name, const char* option)
{
    if (given)
        return *given;
    if (name == "-")
        usage_error(std::string("- needs ") + option);
    std::optional<Format> format = format_of_name(name);
    if (!format)
        usage_error("can't tell the format of " + name + " from its name; give " + option);
    return *format;
}

Options parse_options(int argc, char** argv)
{
    enum { FROM = 256, TO, FORCE, TRUNCATE, TRANSLITERATE, HELP_OPTION, VERSION };
    static const option long_options[] = {
        {"from", required_argument, nullptr, FROM},
        {"to", required_argument, nullptr, TO},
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
            (choice == FROM ? options.from : options.to) = format;
            break;
        }
        case FORCE: options.force = true; break;
        case TRUNCATE: options.fitting.truncate = true; break;
        case TRANSLITERATE: options.fitting.transliterate = true; break;
        case HELP_OPTION: std::printf("%s\n%s", USAGE, HELP); std::exit(0);
        case VERSION: std::printf("quilo-convert %s\n", QUILO_VERSION); std::exit(0);
        default:
            if (optopt == FROM || optopt == TO)
                usage_error(std::string(argv[optind - 1]) + " needs a FORMAT");
            if (optopt > TO)
                usage_error(std::string(argv[optind - 1]) + " takes no value");
            usage_error(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (argc - optind != 2)
        usage_error("give INPUT and OUTPUT");
    options.input = argv[optind];
    options.output = argv[optind + 1];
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
    if (lstat(target.c_str(), &file) == 0 && !options.force)
        fail(options.output, "the file exists; --force replaces it");
    return target;
}

std::vector<CdRecord> read_input(const Options& options, Format from, Format to, Report& report)
{
    std::optional<std::string> bytes = read_whole_input(options.input);
    if (!bytes)
        fail(options.input == "-" ? "standard input" : options.input,
             std::string("can't read it: ") + std::strerror(errno));
    std::vector<CdRecord> records;
    if (from == Format::dat) {
        records = records_of_dat(*bytes, report);
        if (to != Format::dat)
            warn_of_unended_texts(records, report);
        return records;
    }
    std::vector<Entry> entries = from == Format::csv    ? entries_of_csv(*bytes, report)
                                 : from == Format::json ? entries_of_json(*bytes, report)
                                                        : entries_of_discogs(*bytes, report);
    // The texts are checked even after other faults, so that one run tells
    // them all (up to the limit), each under its line.
    return records_of_entries(entries, options.fitting, report);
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
        FolderLock lock(target, std::chrono::milliseconds(10000));
        outcome =
            options.force ? replace_with_bytes(target, bytes) : create_with_bytes(target, bytes);
    }
    struct stat file;
    if (outcome == Replacement::not_opened && !options.force && lstat(target.c_str(), &file) == 0)
        fail(options.output, "the file exists; --force replaces it");
    if (outcome == Replacement::not_opened)
        fail(options.output, outcome.fault.text());
    if (outcome == Replacement::not_written)
        fail(options.output, outcome.fault.text() + "; nothing is written");
}

} // namespace

int main(int argc, char** argv)
{
    Options options = parse_options(argc, argv);
    Format from = format_of(options.from, options.input, "--from");
    Format to = format_of(options.to, options.output, "--to");
    // A library file's bytes would reach the terminal as control codes.
    if (to == Format::dat && options.output == "-" && isatty(STDOUT_FILENO))
        usage_error("a library file is not written to a terminal");
    std::string target = options.output == "-" ? options.output : output_target(options);

    Report report;
    report.input = printable_utf8(options.input == "-" ? "standard input" : options.input);
    std::vector<CdRecord> records = read_input(options, from, to, report);
    if (!report.errors.empty()) {
        for (const std::string& error : report.errors_by_line())
            std::fprintf(stderr, "quilo-convert: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "quilo-convert: %s\n", warning.c_str());
    write_output(options, target, to, records);
    return 0;
}
