// The stop when memory runs out while the library file is read.
#pragma once

// The message on a blank screen, and the program ends with status 1. The
// caller gives back what it holds first, so the terminal has room to be
// restored.
[[noreturn]] void out_of_memory_stop();
