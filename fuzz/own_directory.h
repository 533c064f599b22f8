// The fuzz targets' working directory: a fresh one of their own for each input.
#pragma once

#include <string>
#include <vector>

// Called from LLVMFuzzerInitialize. Crash and timeout reports go where the
// fuzzer was started (or where -artifact_prefix says, taken from there),
// whatever directory the input was in when it failed; and the sanitizers'
// symbolizer is found before an input hides PATH.
void keep_reports_here(int* argc, char*** argv);

// A new directory, on tmpfs where there is one, made current for one input;
// PATH then leads only to it, so no program (lp, say) can be started.
void enter_own_directory();
// Removes the files the input left, the directory itself, and goes back to
// the directory and the PATH of before. Everything the program makes there
// is a file; anything else stops the fuzzer.
void leave_own_directory();
// The names of the current directory's entries, hidden ones included (only
// "." and ".." are left out).
std::vector<std::string> files_here();
