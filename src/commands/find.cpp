// Not built yet: the menu key for this command simply redraws the menu.
#include "commands/commands.h"

void find_records() {}

bool contains_nocase(std::string_view, std::string_view)
{
    return false;
}
