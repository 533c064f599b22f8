// The printer's own wait on the spooler, shared by the paper's lookup and
// lp; nothing outside the printer waits on it.
#pragma once

// Waits a tenth of a second at most for `events` on `fd` (lp, or the child
// that learns the paper), and keeps the screen up with the terminal: a
// signal that asks the program to end throws ProgramEnd, so the
// spooler, slow or hung, never holds the program. True when they came.
bool wait_on_spooler(int fd, short events);
