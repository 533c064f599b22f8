// A terminal nobody sees: keys come from a script, every presented screen is kept.
#pragma once

#include "console/console.h"
#include "console/terminal.h"

#include <functional>
#include <string_view>
#include <vector>

// Queues keys for terminal_read_key; once they are used up, the next read
// throws ProgramEnd, which ends whatever command or menu is running.
// In script_keys a byte below 32 is the control key of that code (Enter,
// Backspace, Tab, Escape, Ctrl-letters) and every other byte a character
// typed, as its code page 437 byte: script_keys("Qu\x82\r").
void script_keys(std::string_view keys);
void script_key(unsigned char key);
void script_key(Key key);
// A wait with a time limit (terminal_key_within) in which no key comes;
// `meanwhile` runs as it waits, as another program would. A wait without
// a limit passes the pause by, `meanwhile` run all the same.
void script_pause(std::function<void()> meanwhile = {});
// The keys that these bytes give when a terminal sends them (UTF-8 for the
// characters, DEL for Backspace), through the program's own key decoder,
// with a pause after them: script_input("Guns N’ Roses\r").
void script_input(std::string_view bytes);
// The keys and pauses not yet taken.
std::size_t keys_left();
// Called with every key as terminal_read_key hands it over, and free to
// change it: the fuzz targets check the program's state there. nullptr
// for none; reset_terminal leaves it in place.
void watch_keys(void (*watch)(Key& key));

// Forgets the script, the screens and the bells.
void reset_terminal();

// The screens shown before each wait for a key, oldest first.
const std::vector<Screen>& presented_screens();
int bells_rung();
bool terminal_running();
