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

// Each text takes its field less the zero byte that ends it; the number of
// discs is typed in four digits, though the field holds up to 65535.
constexpr int ARTIST_WIDTH = sizeof(CdRecord::artist) - 1;
constexpr int TITLE_WIDTH = sizeof(CdRecord::title) - 1;
constexpr int LABEL_WIDTH = sizeof(CdRecord::label) - 1;
constexpr int DISCS_WIDTH = 4;

// The width between the brackets on the form's line of this caption.
constexpr int bracket_width(std::string_view caption)
{
    std::size_t open = ENTRY_FORM.find('[', ENTRY_FORM.find(caption));
    return static_cast<int>(ENTRY_FORM.find(']', open) - open - 1);
}

static_assert(bracket_width("Enter Artist") == ARTIST_WIDTH);
static_assert(bracket_width("Enter Title") == TITLE_WIDTH);
static_assert(bracket_width("Enter Label") == LABEL_WIDTH);
static_assert(bracket_width("No. of Discs") == DISCS_WIDTH);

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
    read_field(entry.artist, ARTIST_WIDTH);
    if (field_text(entry.artist) == "QUIT")
        return false;
    move_cursor(17, 6);
    read_field(entry.title, TITLE_WIDTH);
    move_cursor(17, 7);
    read_field(entry.label, LABEL_WIDTH);
    char discs[DISCS_WIDTH + 1];
    move_cursor(17, 8);
    read_field(discs, DISCS_WIDTH);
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
        } catch (const ProgramEnd&) {
            abandon_entry(); // the terminal is gone: an entry never saved goes with it
            throw;
        }
    }
}
