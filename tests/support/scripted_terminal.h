// A terminal nobody sees: keys come from a script, every presented screen is kept.
#pragma once

#include "console/console.h"

#include <string_view>
#include <vector>

// Queues keys for terminal_read_key; once they are used up, the next read
// throws console_closed, which ends whatever command or menu is running.
void script_keys(std::string_view keys);
void script_key(unsigned char key);
std::size_t keys_left();

// Forgets the script, the screens and the bells.
void reset_terminal();

// The screens shown before each wait for a key, oldest first.
const std::vector<Screen>& presented_screens();
int bells_rung();
bool terminal_running();
