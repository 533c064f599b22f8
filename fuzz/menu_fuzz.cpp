// libFuzzer: the whole menu over any library, driven by any keys.
//
// The input's last bytes shape the library, its first bytes are up to four
// records of any bytes, repeated to fill from none to fifteen slots, or
// from 4089 to a full table of 4096; the library is held in memory and, if
// the input says so, in the library file too. The bytes between are what a
// terminal sends, taken through the key decoder, until they run out. Nothing may crash or leak;
// at every key the record count lies within 0 to 4096 and the cursor on the
// screen; at the end every record is one of the library's, or an entry made
// on the form whose texts fit their fields, and the library file is the one
// file beside it.
#include "commands/commands.h"
#include "console/console.h"
#include "own_directory.h"
#include "store/library_file.h"
#include "store/record.h"
#include "support/scripted_terminal.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "menu_fuzz: %s\n", what);
    std::abort();
}

// The records the library is made of. They stay in place from one input to
// the next: an input that frees what it did not allocate makes libFuzzer
// look for leaks, which is slow.
constexpr std::size_t MAX_KINDS = 4;
char kinds[MAX_KINDS][RECORD_SIZE];
std::size_t kind_count = 0;

// Sort compares every pair of records: over a near-full library it takes
// about a second, far too long for a fuzzer, so there the menu's S becomes
// a key that is no command. The unit tests sort a full library.
constexpr std::uint16_t LARGEST_SORTED = 64;

bool at_menu_prompt()
{
    const Screen& screen = console_screen();
    constexpr std::string_view PROMPT = "Command (A,L,F,P,S,D,R,W,Q):";
    const Cell* cells = &screen.cells[18][25];
    for (std::size_t i = 0; i < PROMPT.size(); ++i)
        if (cells[i].code != static_cast<unsigned char>(PROMPT[i]))
            return false;
    return screen.cursor_column == 54 && screen.cursor_line == 19;
}

void check_at_key(Key& key)
{
    const Screen& screen = console_screen();
    if (record_count > MAX_RECORDS)
        fail("the record count went past 4096");
    if (screen.cursor_column < 1 || screen.cursor_column > SCREEN_COLUMNS ||
        screen.cursor_line < 1 || screen.cursor_line > SCREEN_LINES)
        fail("the cursor left the screen");
    if (record_count > LARGEST_SORTED && (key.code == 's' || key.code == 'S') && at_menu_prompt())
        key = Key{Key::character, ' '};
}

void make_library(FuzzedDataProvider& input)
{
    const auto shape = input.ConsumeIntegral<std::uint8_t>();
    const bool on_disk = input.ConsumeBool();
    kind_count = input.ConsumeIntegralInRange<std::size_t>(1, MAX_KINDS);
    const int count = shape < 224 ? shape % 16 : MAX_RECORDS - shape % 8;
    for (std::size_t i = 0; i < kind_count; ++i) {
        std::memset(kinds[i], 0, RECORD_SIZE);
        input.ConsumeData(kinds[i], RECORD_SIZE);
    }
    std::string file;
    for (int slot = 0; slot < count; ++slot) {
        CdRecord* block = new_record_block();
        if (!block)
            fail("no memory for the library");
        const char* bytes = kinds[std::size_t(slot) % kind_count];
        std::memcpy(block, bytes, RECORD_SIZE);
        record_table[record_count++] = block;
        if (on_disk)
            file.append(bytes, RECORD_SIZE);
    }
    if (on_disk) {
        int fd = open(LIBRARY_FILE_NAME, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, file.data(), file.size()) != ssize_t(file.size()) || close(fd) != 0)
            fail("cannot put the library file on disk");
    }
}

// An entry made on the form: a cleared block, the texts typed into it.
template <std::size_t N>
bool fits(const char (&field)[N], std::size_t width)
{
    std::size_t length = field_text(field).size();
    if (length > width)
        return false;
    for (std::size_t i = length; i < N; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

bool is_entry(const CdRecord& record)
{
    return record.reserved == 0 && fits(record.artist, 50) && fits(record.title, 50) &&
           fits(record.label, 21);
}

bool is_library_record(const CdRecord& record)
{
    for (std::size_t i = 0; i < kind_count; ++i)
        if (std::memcmp(&record, kinds[i], RECORD_SIZE) == 0)
            return true;
    return false;
}

void check_library()
{
    if (record_count > MAX_RECORDS)
        fail("the record count went past 4096");
    for (std::uint16_t slot = 0; slot < record_count; ++slot) {
        const CdRecord* record = record_table[slot];
        if (!record)
            fail("a slot of the library holds no record");
        if (!is_library_record(*record) && !is_entry(*record))
            fail("a record is neither the library's nor an entry of the form");
    }
}

void check_files()
{
    for (const std::string& name : files_here())
        if (name != LIBRARY_FILE_NAME)
            fail("a file was left beside the library file");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    keep_reports_here(argc, argv);
    watch_keys(check_at_key);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    enter_own_directory();
    reset_terminal();
    make_library(input);
    script_input(input.ConsumeRemainingBytesAsString());
    try {
        main_menu();
    } catch (const ProgramEnd&) {
        // the keys ran out
    }
    check_library();
    check_files();
    // Each run gives back what it took, so that libFuzzer sees no leak.
    release_all();
    library_changed = false;
    reset_terminal();
    leave_own_directory();
    return 0;
}
