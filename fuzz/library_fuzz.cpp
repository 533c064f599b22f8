// libFuzzer: any bytes as the library file, read, shown record by record
// and written back. Read must take exactly the whole records (at most
// 4096), showing them must stay inside the panel, and Write must give back
// those records byte for byte and leave nothing else beside the file.
#include "commands/commands.h"
#include "console/console.h"
#include "own_directory.h"
#include "store/library_file.h"
#include "store/record.h"
#include "support/scripted_terminal.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "library_fuzz: %s\n", what);
    std::abort();
}

void put_file(const std::uint8_t* data, std::size_t size)
{
    int fd = open(LIBRARY_FILE_NAME, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || close(fd) != 0)
        fail("cannot put the input on disk");
}

std::string file_bytes()
{
    std::string bytes;
    int fd = open(LIBRARY_FILE_NAME, O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    if (fd >= 0)
        close(fd);
    return bytes;
}

// The records three to a panel, as List shows them; nothing may land
// outside the panel, whatever bytes the texts hold. Of a long library the
// first and the last records are enough, and keep each run short.
void show_records()
{
    constexpr int ENDS = 48;
    open_panel(1, 1, 80, 25, COLOR_BLANK);
    for (std::uint16_t slot = 0; slot < record_count; ++slot) {
        if (slot == ENDS && record_count > 2 * ENDS)
            slot = static_cast<std::uint16_t>(record_count - ENDS);
        if (slot % 3 == 0)
            open_panel(10, 4, 70, 21, COLOR_FORM);
        show_record(slot);
        const Screen& screen = console_screen();
        if (screen.cursor_column < 10 || screen.cursor_column > 70 || screen.cursor_line < 4 ||
            screen.cursor_line > 21)
            fail("the cursor left the panel");
    }
    const Screen& screen = console_screen();
    for (int line = 1; line <= 25; ++line)
        for (int column = 1; column <= 80; ++column) {
            bool in_panel = column >= 10 && column <= 70 && line >= 4 && line <= 21;
            const Cell& cell = screen.cells[line - 1][column - 1];
            if (!in_panel && (cell.code != ' ' || cell.attr != COLOR_BLANK))
                fail("a record was shown outside its panel");
        }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    keep_reports_here(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    enter_own_directory();
    init_screen();
    set_library_file_name();
    release_all();
    reset_terminal();
    put_file(data, size);

    read_library(); // an empty library: no question
    const std::size_t whole = std::min(size / RECORD_SIZE, std::size_t{MAX_RECORDS});
    if (record_count != whole)
        fail("Read did not take exactly the whole records");
    for (std::uint16_t slot = 0; slot < record_count; ++slot)
        if (std::memcmp(record_table[slot], data + slot * RECORD_SIZE, RECORD_SIZE) != 0)
            fail("a record read differs from the file");

    show_records();

    script_keys(record_count > 0 ? "y" : " ");
    write_library();
    if (keys_left() != 0)
        fail("Write did not ask");
    const std::string written = file_bytes();
    const std::size_t expected = record_count > 0 ? whole * RECORD_SIZE : size;
    if (written.size() != expected || std::memcmp(written.data(), data, expected) != 0)
        fail("Write did not give back the records read");
    if (files_here().size() != 1)
        fail("Write left a file beside the library");
    // Each run gives back what it took, so that libFuzzer sees no leak.
    release_all();
    reset_terminal();
    leave_own_directory();
    return 0;
}
