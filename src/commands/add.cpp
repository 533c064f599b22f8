// Not built yet: the menu key for this command simply redraws the menu.
#include "commands/commands.h"

void add_records() {}
