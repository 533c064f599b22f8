// The fuzz targets' working directory: a fresh one of their own for each input.
#include "own_directory.h"

#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

// Offered by the sanitizers' runtime when it is linked in.
extern "C" __attribute__((weak)) void __sanitizer_symbolize_pc(void* pc, const char* format,
                                                               char* out, std::size_t size);

namespace {

// Stays -1 until the first enter_own_directory, then is kept open for all later inputs.
int before = -1; // the directory the fuzzer was started in
// Filled by enter_own_directory and used by leave_own_directory. The two must alternate: a second
// enter would overwrite the directory's name and the saved PATH.
std::string own;
std::string path_before;
bool had_path = false;

[[noreturn]] void give_up(const char* what)
{
    std::perror(what);
    std::abort();
}

// A path given relative to where the fuzzer started, made absolute.
std::string from_start(const std::string& start, std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        return std::string(path);
    return start + "/" + std::string(path);
}

} // namespace

// Must run before the first enter_own_directory, while relative paths still mean what the caller
// meant. Started in /work, a prefix of "out/" becomes "/work/out/".
void keep_reports_here(int* argc, char*** argv)
{
    // Static, because *argv points into both vectors after the return.
    static std::vector<std::string> arguments;
    static std::vector<char*> pointers;
    char start[PATH_MAX];
    if (!getcwd(start, sizeof start))
        give_up("fuzz: where am I");
    constexpr std::string_view PREFIX = "-artifact_prefix=";
    constexpr std::string_view EXACT = "-exact_artifact_path=";
    bool prefix_given = false;
    for (int i = 0; i < *argc; ++i) {
        std::string_view argument = (*argv)[i];
        if (argument.starts_with(PREFIX)) {
            prefix_given = true;
            arguments.push_back(std::string(PREFIX) +
                                from_start(start, argument.substr(PREFIX.size())));
        } else if (argument.starts_with(EXACT)) {
            arguments.push_back(std::string(EXACT) +
                                from_start(start, argument.substr(EXACT.size())));
        } else {
            arguments.emplace_back(argument);
        }
    }
    // The closing slash matters: libFuzzer puts the file's name straight after the prefix.
    if (!prefix_given)
        arguments.push_back(std::string(PREFIX) + start + "/");
    // Taken only once the list is complete, as a growing vector moves its strings and could leave
    // these pointers dangling.
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(arguments.size());
    *argv = pointers.data();

    // The weak symbol is null without the sanitizers' runtime. One address is symbolized here
    // while PATH is still the caller's, before enter_own_directory empties it; the text itself is
    // not used.
    if (__sanitizer_symbolize_pc) {
        char frame[64];
        __sanitizer_symbolize_pc(__builtin_return_address(0), "%p", frame, sizeof frame);
    }
}

void enter_own_directory()
{
    if (before < 0 && (before = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) < 0)
        give_up("fuzz: cannot keep the current directory");
    // mkdtemp writes the name it chose over the X's, so the pattern afterwards holds the real
    // path.
    std::string pattern =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/quilo-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0)
        give_up("fuzz: no directory to work in");
    own = pattern;
    // An empty PATH is the current directory alone. Only the same few values
    // are set again and again: setenv keeps every value it was ever given.
    const char* path = std::getenv("PATH");
    // An unset PATH and an empty one are told apart, so that leaving can restore either. The value
    // is copied before setenv replaces it.
    had_path = path != nullptr;
    path_before = path ? path : "";
    setenv("PATH", "", 1);
}

std::vector<std::string> files_here()
{
    std::vector<std::string> names;
    DIR* here = opendir(".");
    if (!here)
        give_up("fuzz: cannot list the directory");
    while (dirent* entry = readdir(here)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(here);
    return names;
}

void leave_own_directory()
{
    // Only files are expected: unlink fails on a subdirectory, and that ends the run.
    for (const std::string& name : files_here())
        if (unlink(name.c_str()) != 0)
            give_up(name.c_str());
    // Steps out first, then removes the directory by its absolute path; rmdir needs it empty,
    // hence the loop above.
    if (fchdir(before) != 0 || rmdir(own.c_str()) != 0)
        give_up("fuzz: cannot remove the directory");
    if (had_path)
        setenv("PATH", path_before.c_str(), 1);
    else
        unsetenv("PATH");
}
