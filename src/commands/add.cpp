// Add: the entry form, one new record at a time, until QUIT is typed as the artist.
#include "commands/commands.h"

#include "console/console.h"
#include "console/terminal.h"
#include "store/record.h"

namespace {

constexpr std::string_view ENTRY_FORM =
    "\n Record No.:  %u\n (Enter QUIT as Artist to end Add)\n\n"
    " Enter Artist  [                                                  ]\n"
    " Enter Title   [                                                  ]\n"
    " Enter Label   [                     ]\n"
    " No. of Discs  [    ]";

constexpr const char* SAVE_OR_ABORT =
    "\n (S)ave as new record\n (A)bort this entry\n\n   Command (S,A): ";

// Add's own messages, for the two times an entry cannot be begun.
constexpr Dialog LIBRARY_FULL{22, 11, 58, 15, "The library is full: 4096 records.\n\n"};
constexpr Dialog NO_MEMORY{18, 11, 62, 15, "ERROR:  Not enough memory for a new record.\n\n"};

// Add's messages stand alone on the blanked screen.
void show_alone(const Dialog& dialog)
{
    open_panel(1, 1, 80, 25, COLOR_BLANK);
    show_message(dialog);
}

// The entry lives in slot record_count, the first slot past the library.
bool begin_entry()
{
    if (record_count >= MAX_RECORDS) {
        show_alone(LIBRARY_FULL);
        return false;
    }
    CdRecord* block = new_record_block();
    if (!block) {
        show_alone(NO_MEMORY);
        return false;
    }
    record_table[record_count] = block;
    blank_record();
    return true;
}

void abandon_entry()
{
    release_record_block(record_table[record_count]);
}

// The form, then its four fields; false when QUIT was typed as the artist.
bool fill_entry(CdRecord& entry)
{
    open_panel(1, 1, 80, 25, COLOR_BLANK);
    open_panel(7, 9, 74, 17, COLOR_FORM);
    put_text(ENTRY_FORM, static_cast<std::uint16_t>(record_count + 1));
    move_cursor(17, 5);
    read_field(entry.artist, 50);
    if (field_text(entry.artist) == "QUIT")
        return false;
    move_cursor(17, 6);
    read_field(entry.title, 50);
    move_cursor(17, 7);
    read_field(entry.label, 21);
    char discs[5];
    move_cursor(17, 8);
    read_field(discs, 4);
    entry.discs = parse_number(discs);
    return true;
}

// True for Save, false for Abort; every other key is echoed and ignored.
bool save_chosen()
{
    open_panel(29, 19, 50, 24, COLOR_DIALOG);
    put_text(SAVE_OR_ABORT);
    for (;;) {
        unsigned char key = read_choice();
        if (key == 's')
            return true;
        if (key == 'a')
            return false;
    }
}

} // namespace

void add_records()
{
    while (begin_entry()) {
        try {
            if (!fill_entry(*record_table[record_count])) {
                abandon_entry();
                return;
            }
            if (save_chosen()) {
                ++record_count;
                library_changed = true;
            } else {
                abandon_entry();
            }
        } catch (const console_closed&) {
            abandon_entry(); // the terminal is gone: an entry never saved goes with it
            throw;
        }
    }
}
