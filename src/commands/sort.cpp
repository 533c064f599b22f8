// Not built yet: the menu key for this command simply redraws the menu.
#include "commands/commands.h"

void sort_library() {}

int compare_nocase(std::string_view, std::string_view)
{
    return 0;
}
