// The program entry: the menu, and an orderly end however the terminal goes.
#include "commands/commands.h"
#include "console/console.h"
#include "console/terminal.h"
#include "store/library_file.h"

int main()
{
    try {
        main_menu();
        terminal_present(console_screen()); // the white-on-black screen Quit leaves
    } catch (const ProgramEnd& end) {
        terminal_stop();
        write_rescue_copy();
        return end.exit_status;
    } catch (...) {
        terminal_stop(); // the terminal comes back before the error is told
        write_rescue_copy();
        throw;
    }
    terminal_stop();
    return 0;
}
