// Scenarios that the fault tests run as child processes of their own: under
// strace with a system call made to fail, or to be killed mid-Write.
#pragma once

#include <string>

// The libraries the scenarios hold, so that the tests know what to expect.
std::string old_library();     // on disk before the Write under test
std::string new_library();     // in memory, for that Write
std::string library_on_disk(); // the file the Read under test reads
std::string first_crash_library();
std::string second_crash_library();

// The second name a scenario gives the library file, so that Write goes in
// place.
constexpr const char* SECOND_NAME = "SHELF.DAT";

// Runs the scenario named by argv[1] with mode argv[2], writing what it saw
// on standard output; its exit status is 0 when all went as it should.
// False (and nothing run) when argv[1] names no scenario.
bool is_scenario(int argc, char** argv);
int run_scenario(int argc, char** argv);
