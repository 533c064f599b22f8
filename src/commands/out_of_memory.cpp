// The out-of-memory stop: the message on the screen, and again on the shell.
#include "commands/out_of_memory.h"

#include "console/console.h"

#include <string_view>

namespace {

constexpr const char* OUT_OF_MEMORY =
    "\n ERROR: Your computer does not contain enough        free memory to load the "
    "Velmora file.  To load the file, you        will have to remove some TSR programs  "
    "      and try again or add more memory (up        to 640k).";

// The message for the shell, once the terminal is given back: its long gaps,
// which break it into lines on a wider screen, become line ends. Kept in a
// buffer of its own, since memory has run out.
std::string_view out_of_memory_farewell()
{
    static char text[512];
    std::size_t length = 0;
    std::string_view message = OUT_OF_MEMORY;
    for (std::size_t at = 0; at < message.size(); ++at) {
        bool line_start = length == 0 || text[length - 1] == '\n';
        if (message[at] == '\n' || (message[at] == ' ' && line_start))
            continue;
        if (message.substr(at, 8) == "        ") {
            text[length++] = '\n';
            at += 7;
            continue;
        }
        text[length++] = message[at];
    }
    return std::string_view(text, length);
}

} // namespace

void out_of_memory_stop()
{
    open_panel(1, 1, 80, 25, COLOR_BLANK);
    open_panel(17, 4, 63, 11, COLOR_DIALOG);
    put_text(OUT_OF_MEMORY);
    stop_program(1, out_of_memory_farewell());
}
