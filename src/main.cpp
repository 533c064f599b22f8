// The program entry: the menu, and an orderly end however the terminal goes.
#include "commands/commands.h"
#include "console/terminal.h"
#include "store/library_file.h"

int main()
{
    try {
        main_menu();
    } catch (const console_closed& closed) {
        terminal_stop();
        write_rescue_copy();
        return closed.exit_status;
    }
    terminal_stop();
    return 0;
}
