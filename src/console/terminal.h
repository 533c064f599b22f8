// The terminal behind the console: it shows the screen and hands back keys.
// The program links the real terminal, the tests a scripted one.
#pragma once

#include <optional>

struct Screen;

// Thrown by the terminal when the program is to end at once, with the status
// it carries: terminal_start finds no terminal it can use, or, in
// terminal_read_key and terminal_tick, the input ended, the terminal hung
// up, a signal asked the program to end, or Q or Ctrl-C was typed at the
// notice that asks for a larger terminal. The program entry catches it,
// writes the rescue copy and ends with exit_status.
struct ProgramEnd {
    int exit_status;
};

void terminal_start();
// Shows the screen now; called before every wait for a key.
void terminal_present(const Screen& screen);
// Called after each piece of output: shows the screen when it has not been
// shown for about 1/60 s, so that long work stays visible without flooding.
void terminal_tick(const Screen& screen);
// One key from the keyboard. A character typed is its code page 437 byte,
// and stays a character even where that byte is a control code's (♥ is 3,
// ☺ is 1); a character the PC lacks has the code 0, which no prompt takes.
// Either way `typed` is the character itself, for a field to romanise with
// the rest of its text (0 where only the byte is known). A key pressed as a
// key gives a control key whose code acts: Enter 13, Backspace 8, Tab 9,
// Escape 27, Ctrl-letters their codes.
struct Key {
    enum Kind : unsigned char { character, control };
    Kind kind;
    unsigned char code;
    char32_t typed = 0;
    bool operator==(const Key&) const = default;
};

Key terminal_read_key();
// The same, but waiting at most `timeout_ms` (-1: as long as it takes):
// nullopt when no key came meanwhile. Signals and a hangup end the wait as
// they end terminal_read_key.
std::optional<Key> terminal_key_within(int timeout_ms);
void terminal_bell();
// Gives the terminal back as it was; harmless when called twice.
void terminal_stop();
