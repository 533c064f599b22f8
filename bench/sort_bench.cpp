// How fast Sort orders a full library of 4096 records, the real terminal
// presenting to a pseudo-terminal whose bytes are counted and dropped.
#include "commands/commands.h"
#include "console/console.h"
#include "console/terminal.h"
#include "store/record.h"
#include "text/case_fold.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Times sort_library over full libraries in four starting orders and reports the time, a
// comparison rate and, in the repeated runs, the bytes one sort sends to the terminal. The program
// first puts a pseudo-terminal in place of its standard input and output, and a background thread
// empties it into this counter. A library is built on first use and kept; before each timed sort
// its order is copied into record_table again. The counter is atomic because the draining thread
// adds to it while the benchmark thread polls it.
std::atomic<long> terminal_bytes{0};

// The terminal's side of the pseudo-terminal: read, counted, dropped.
void drain(int master)
{
    char buffer[4096];
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        // End of file and a failed read both end the thread. Until then it must keep reading,
        // since a full pseudo-terminal would block the program's writes and stall the sort being
        // timed.
        if (got <= 0)
            return;
        terminal_bytes += got;
    }
}

// Makes a pseudo-terminal of 80x25 the program's standard input and output,
// as a terminal would be; the reports go to the standard output as it was.
int take_over_terminal()
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("quilo_bench: no pseudo-terminal");
        std::exit(1);
    }
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_col = SCREEN_COLUMNS;
    size.ws_row = SCREEN_LINES;
    ioctl(slave, TIOCSWINSZ, &size);
    // The old standard output has to be duplicated before the dup2 calls replace it, or the
    // reports would have nowhere to go but the pseudo-terminal.
    int reports = dup(STDOUT_FILENO);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    // Descriptors 0 and 1 still hold this side open, so the draining thread does not see a hangup
    // here.
    close(slave);
    std::thread(drain, master).detach();
    setenv("TERM", "xterm-256color", 1);
    return reports;
}

// Waits until the terminal has had everything written to it so far.
long bytes_so_far()
{
    std::fflush(stdout);
    long seen;
    // A count that stays the same across a 50 ms sleep is taken to mean that the output has
    // arrived, so a call costs at least that long and belongs outside timed code.
    do {
        seen = terminal_bytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (seen != terminal_bytes);
    return seen;
}

constexpr int RECORDS = MAX_RECORDS;

std::string made_up_name(std::mt19937& random)
{
    // There are 14 entries, the number the modulus below relies on. Each begins with a lower-case
    // ASCII letter, so subtracting 32 gives its capital: 'k' (107) becomes 'K' (75).
    static const char* const syllables[] = {"ka", "lo", "mi",  "ra", "ven", "tor", "el",
                                            "da", "ni", "sol", "ur", "be",  "an",  "qu"};
    std::string name;
    int words = 1 + int(random() % 3);
    for (int word = 0; word < words; ++word) {
        if (word > 0)
            name += ' ';
        std::size_t start = name.size();
        for (int part = 0, parts = 1 + int(random() % 3); part < parts; ++part)
            name += syllables[random() % 14];
        name[start] = char(name[start] - 32); // a capital to begin each word
    }
    return name;
}

// Distinct names, case aside, so that the artists decide every comparison.
std::vector<std::string> distinct_names(std::mt19937& random)
{
    std::vector<std::string> names;
    std::set<std::string> folded;
    // A name whose upper-case form is already in the set is dropped and another drawn, so the loop
    // ends only with RECORDS different names.
    while (names.size() < std::size_t(RECORDS)) {
        std::string name = made_up_name(random);
        std::string key = name;
        for (char& c : key)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        if (folded.insert(key).second)
            names.push_back(name);
    }
    return names;
}

// Cuts the text to size - 1 characters, because copy() writes no terminator and the zero needs the
// last place. The size must be at least 1.
void put_field(char* field, std::size_t size, const std::string& text)
{
    std::size_t length = std::min(text.size(), size - 1);
    text.copy(field, length);
    field[length] = 0;
}

enum class Order { sorted, reversed, same_artist, random };

struct Library {
    std::vector<CdRecord*> order; // the slots as each sort finds them
    double comparisons;           // artists, and titles where the artists are equal
};

Library make_library(Order order)
{
    // The fixed seed gives the same names on every run, so results can be compared.
    std::mt19937 random(2024);
    std::vector<std::string> artists = distinct_names(random), titles = distinct_names(random);
    Library library;
    for (int i = 0; i < RECORDS; ++i) {
        CdRecord* record = new_record_block();
        put_field(record->artist, sizeof record->artist,
                  order == Order::same_artist ? "The Same Band" : artists[std::size_t(i)]);
        put_field(record->title, sizeof record->title, titles[std::size_t(i)]);
        library.order.push_back(record);
    }
    auto by_key = [](const CdRecord* a, const CdRecord* b) {
        int artists = compare_nocase(a->artist, b->artist);
        return artists != 0 ? artists < 0 : compare_nocase(a->title, b->title) < 0;
    };
    if (order == Order::sorted || order == Order::reversed)
        std::sort(library.order.begin(), library.order.end(), by_key);
    if (order == Order::reversed)
        std::reverse(library.order.begin(), library.order.end());
    // Every pair compared once: 4096 * 4095 / 2 = 8,386,560. With one artist throughout, each pair
    // needs a title comparison too, making 16,773,120. This is computed, not counted during the
    // sort.
    double pairs = double(RECORDS) * (RECORDS - 1) / 2;
    library.comparisons = order == Order::same_artist ? 2 * pairs : pairs;
    return library;
}

void load(const Library& library)
{
    std::copy(library.order.begin(), library.order.end(), record_table);
    record_count = RECORDS;
}

// What the terminal is sent while one sort runs over the screen as it stands.
long bytes_during_one_sort(const Library& library)
{
    // Presenting the screen and waiting for quiet come before the first reading, so that output
    // still pending from earlier is not charged to this sort.
    load(library);
    terminal_present(console_screen());
    long before = bytes_so_far();
    sort_library();
    return bytes_so_far() - before;
}

void sort_4096(benchmark::State& state, Order order, bool count_terminal_bytes)
{
    // Indexed by the value of Order, so a new enumerator needs another element. Being static, the
    // libraries outlast the repeated calls the benchmark library makes, and an empty order marks
    // one not yet built.
    static Library libraries[4];
    Library& library = libraries[int(order)];
    if (library.order.empty())
        library = make_library(order);
    if (count_terminal_bytes)
        state.counters["terminal_bytes"] = double(bytes_during_one_sort(library));
    for (auto _ : state) {
        // Without the reload, every iteration after the first would sort an already sorted table;
        // the pause keeps the copying out of the time.
        state.PauseTiming();
        load(library);
        state.ResumeTiming();
        sort_library();
    }
    // The rate flag multiplies the value by the iterations and divides by the time: 8,386,560
    // comparisons in a 40 ms sort show as about 210 million per second.
    state.counters["comparisons"] =
        benchmark::Counter(library.comparisons, benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK_CAPTURE(sort_4096, sorted, Order::sorted, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sort_4096, reversed, Order::reversed, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sort_4096, same_artist, Order::same_artist, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sort_4096, random, Order::random, true)->Unit(benchmark::kMillisecond);
// One sort exactly, for counting its instructions under callgrind.
BENCHMARK_CAPTURE(sort_4096, reversed_once, Order::reversed, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sort_4096, same_artist_once, Order::same_artist, false)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Flags are handled before the terminal is taken over, so the text for --help still reaches
    // the caller's standard output.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    __gnu_cxx::stdio_filebuf<char> report_buffer(take_over_terminal(), std::ios::out);
    std::ostream reports(&report_buffer);
    init_screen();
    open_panel(1, 1, SCREEN_COLUMNS, SCREEN_LINES, COLOR_FORM);
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    // By default the reporter writes to std::cout, which now leads to the pseudo-terminal, where
    // its text would be dropped and added to the byte count.
    reporter.SetOutputStream(&reports);
    reporter.SetErrorStream(&reports);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    terminal_stop();
    return 0;
}
