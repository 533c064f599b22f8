// The main menu: the banner with the record count, and one key a command.
#include "commands/commands.h"

#include "console/console.h"
#include "store/library_file.h"
#include "store/record.h"

namespace {

// The %5u takes the record count, padded with blanks to five columns, so 42 stands after three of
// them. The text ends without a newline, so the typed key echoes right after the colon.
constexpr std::string_view MENU_BANNER = "\n"
                                         " QUILO.EXE : Melvarion\n"
                                         "\n"
                                         "   Version 2.00       Compiled 01/23/88\n"
                                         "\n"
                                         "     %5u records in the library\n"
                                         "\n"
                                         "           (A)dd new CD's\n"
                                         "           (L)ist CD's\n"
                                         "           (F)ind CD's\n"
                                         "           (P)rint CD library\n"
                                         "           (S)ort CD library\n"
                                         "           (D)elete CD\n"
                                         "           (R)ead file from disk\n"
                                         "           (W)rite file to disc\n"
                                         "           (Q)uit\n"
                                         "\n"
                                         "       Command (A,L,F,P,S,D,R,W,Q):";

// Keys arrive from read_choice already in lower case, so one case serves both a and A. Q never
// gets here, since main_menu leaves its loop on it first.
void run_command(unsigned char key)
{
    switch (key) {
    case 'a': add_records(); break;
    case 'l': list_records(); break;
    case 'f': find_records(); break;
    case 'p': print_library(); break;
    case 's': sort_library(); break;
    case 'd': delete_record(); break;
    case 'r': read_library(); break;
    case 'w': write_library(); break;
    default: break; // not a command: the menu is simply drawn again
    }
}

} // namespace

void main_menu()
{
    // This starts the terminal and resets window, colour and cursor, so it precedes every panel.
    init_screen();
    set_library_file_name();
    for (;;) {
        // Commands leave their panels behind, so each turn blanks the whole screen and draws the
        // banner afresh, with the count as the last command left it.
        open_panel(1, 1, 80, 25, COLOR_BLANK);
        open_panel(19, 2, 61, 23, COLOR_FORM);
        put_text(MENU_BANNER, record_count);
        unsigned char key = read_choice();
        if (key == 'q')
            break;
        run_command(key);
    }
    // This changes only the screen model; the terminal shows it at the next present.
    open_panel(1, 1, 80, 25, COLOR_EXIT);
}
