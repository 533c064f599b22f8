// The terminal behind the console: it shows the screen and hands back keys.
// The program links the real terminal, the tests a scripted one.
#pragma once

struct Screen;

// Thrown by terminal_read_key (and terminal_tick) when no key can come any
// more: the input ended, the terminal hung up, or a signal asked the
// program to end. The program entry catches it and ends with exit_status.
struct console_closed {
    int exit_status;
};

void terminal_start();
// Shows the screen now; called before every wait for a key.
void terminal_present(const Screen& screen);
// Called after each piece of output: shows the screen when it has not been
// shown for about 1/60 s, so that long work stays visible without flooding.
void terminal_tick(const Screen& screen);
// One key as a code page 437 byte: Enter 13, Backspace 8, Escape 27.
unsigned char terminal_read_key();
void terminal_bell();
// Gives the terminal back as it was; harmless when called twice.
void terminal_stop();
