// Write and Read when the disk fails them: a file size limit, a full disk,
// system calls made to fail under strace, and a program killed mid-Write.
// After each, the old file is whole, no new file is left, the library in
// memory is unchanged, the dialog was shown, and a later Write succeeds.
#include "fault/scenarios.h"
#include "store/library_file.h"
#include "support/temp_directory.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <random>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DiskFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_program();
        set_library_file_name();
    }
    TempDirectory directory;
};

void hold_library(const std::string& bytes)
{
    release_all();
    add_raw_records(bytes);
    library_changed = true;
}

// The dialog of a Write whose records did not all reach the disk.
void expect_write_failed_dialog()
{
    ASSERT_FALSE(presented_screens().empty());
    const Screen& shown = presented_screens().back();
    const char* const lines[] = {"", " ERROR:  Can't write the file to disk.", "",
                                 " Press any key to continue...", ""};
    for (int line = 11; line <= 15; ++line) {
        EXPECT_EQ(screen_text(shown, line, 21, 59), padded(lines[line - 11], 39));
        EXPECT_EQ(shown.cells[line - 1][20].attr, COLOR_DIALOG);
        EXPECT_EQ(shown.cells[line - 1][58].attr, COLOR_DIALOG);
    }
    EXPECT_EQ(shown.cursor_column, 21 + 29);
    EXPECT_EQ(shown.cursor_line, 14);
}

// Writes `old_bytes`, then tries `new_bytes` under whatever fault the test
// has set up, and checks that nothing was lost.
void write_under_fault(const std::string& old_bytes, const std::string& new_bytes)
{
    hold_library(old_bytes);
    write_library();
    ASSERT_EQ(file_bytes(LIBRARY_FILE_NAME), old_bytes);

    hold_library(new_bytes);
    reset_terminal();
    script_keys("y ");
    write_library();
    EXPECT_EQ(keys_left(), 0u);
    expect_write_failed_dialog();
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), old_bytes);
    EXPECT_EQ(directory_listing(), std::vector<std::string>{LIBRARY_FILE_NAME});
    EXPECT_EQ(library_bytes(), new_bytes);
    EXPECT_TRUE(library_changed);
}

void write_again(const std::string& new_bytes)
{
    reset_terminal();
    script_keys("y");
    write_library();
    EXPECT_EQ(presented_screens().size(), 1u); // the question, and no dialog after it
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), new_bytes);
    EXPECT_FALSE(library_changed);
}

TEST_F(DiskFault, FileSizeLimit)
{
    // 32 records and 50 bytes of the 33rd fit: one short write, then EFBIG,
    // with SIGXFSZ not ending the program.
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = 32 * RECORD_SIZE + 50;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    write_under_fault(patterned_records(4, 1), patterned_records(200, 2));
    limit.rlim_cur = unlimited;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    write_again(patterned_records(200, 2));
}

TEST_F(DiskFault, FullDisk)
{
    // A disk of four pages, in a mount namespace of this process alone.
    if (unshare(CLONE_NEWNS) != 0)
        GTEST_SKIP() << "no mount namespace here; InjectedFaults gives the Write ENOSPC instead";
    // Private, so that the small disk stays inside that namespace. Where /
    // is no mount point of its own (a build chroot) that cannot be had.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "/ is no mount point here; InjectedFaults gives the Write ENOSPC instead";
    fs::create_directory("disk");
    ASSERT_EQ(mount("tmpfs", "disk", "tmpfs", 0, "size=16k"), 0);
    struct Unmount {
        fs::path top;
        ~Unmount()
        {
            fs::current_path(top);
            umount2("disk", MNT_DETACH);
        }
    } unmount{directory.path()};
    fs::current_path("disk");

    write_under_fault(patterned_records(4, 1), patterned_records(200, 2));
    // Room is made; the same Write now goes through.
    ASSERT_EQ(mount("tmpfs", ".", "tmpfs", MS_REMOUNT, "size=1m"), 0);
    write_again(patterned_records(200, 2));
}

// ---- Child processes: scenarios under strace, and Writes to be killed ----

struct Child {
    int status = -1;
    std::string output;
};

fs::path this_program()
{
    return fs::read_symlink("/proc/self/exe");
}

// Runs a command in `cwd`, with its standard output and error collected.
// Under the sanitizers, the leak check at the end cannot run under ptrace.
Child run_child(const fs::path& cwd, const std::vector<std::string>& command)
{
    int out[2];
    if (pipe(out) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        close(out[1]);
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    Child child;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        child.output.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return child;
}

bool strace_works()
{
    return run_child(".", {"strace", "-o", "/dev/null", "true"}).status == 0;
}

// In a trace written with strace -y, which call of `syscall` (counting
// every call of it from the start, as strace's when= does) is the nth one
// that names the instance-th distinct path matching `path`.
int find_call(const std::string& log, const std::string& syscall, const std::regex& path,
              int instance, int nth)
{
    std::vector<std::string> paths;
    int calls = 0, seen = 0;
    std::size_t at = 0;
    for (std::size_t end; (end = log.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = log.substr(at, end - at);
        if (line.rfind(syscall + "(", 0) != 0)
            continue;
        ++calls;
        std::smatch match;
        if (!std::regex_search(line, match, path))
            continue;
        if (std::find(paths.begin(), paths.end(), match.str()) == paths.end())
            paths.push_back(match.str());
        if (int(paths.size()) >= instance && match.str() == paths[std::size_t(instance - 1)] &&
            ++seen == nth)
            return calls;
    }
    return 0;
}

struct Injection {
    const char* name;
    const char* scenario; // --write-scenario or --read-scenario
    const char* syscall;
    const char* path;  // what the failing call must name
    int instance, nth; // its file among those matching, and which call on it
    const char* error;
    const char* dialog;
};

const char* const TEMPORARY = R"(QUILO200\.DAT\.[A-Za-z0-9]{6})";
const char* const WRITE_FAILED = "ERROR:  Can't write the file to disk.";

// The Write under test is the scenario's second, so its new file is the
// second one the trace names.
// clang-format off
const Injection INJECTIONS[] = {
    {"disk full at the 6th record", "--write-scenario", "write", TEMPORARY, 2, 6, "ENOSPC", WRITE_FAILED},
    {"I/O error at the first record", "--write-scenario", "write", TEMPORARY, 2, 1, "EIO", WRITE_FAILED},
    {"the flush to disk fails", "--write-scenario", "fsync", TEMPORARY, 2, 1, "EIO", WRITE_FAILED},
    {"the close fails", "--write-scenario", "close", TEMPORARY, 2, 1, "EIO", WRITE_FAILED},
    {"the rename fails", "--write-scenario", "rename", TEMPORARY, 2, 1, "EIO", WRITE_FAILED},
    {"the permissions cannot be set", "--write-scenario", "fchmod", TEMPORARY, 2, 1, "EPERM",
     WRITE_FAILED},
    {"the new file cannot be made", "--write-scenario", "openat", TEMPORARY, 2, 1, "ENOSPC",
     "ERROR:  Can't open the file to write."},
    {"a read error at the 4th record", "--read-scenario", "read", R"(QUILO200\.DAT>)", 1, 4, "EIO",
     "ERROR: Can't open the file to read."},
};
// clang-format on

TEST_F(DiskFault, InjectedFaults)
{
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace here";
    for (const Injection& injection : INJECTIONS) {
        SCOPED_TRACE(injection.name);
        const fs::path dry = directory.path() / (std::string(injection.syscall) + "-dry");
        const fs::path faulted = directory.path() / (std::string(injection.syscall) + "-fault");
        fs::remove_all(dry);
        fs::remove_all(faulted);
        fs::create_directory(dry);
        fs::create_directory(faulted);
        const std::string trace = "trace=" + std::string(injection.syscall);

        // A run without the fault finds which call to make fail...
        const std::string dry_log = (dry.string() + ".log");
        Child run = run_child(dry, {"strace", "-o", dry_log, "-y", "-e", trace, this_program(),
                                    injection.scenario, "dry"});
        ASSERT_EQ(run.status, 0) << run.output;
        const std::regex path(injection.path);
        int call = find_call(file_bytes(dry_log), injection.syscall, path, injection.instance,
                             injection.nth);
        ASSERT_GT(call, 0) << file_bytes(dry_log);

        // ...and the same run again has that call fail.
        const std::string fault_log = (faulted.string() + ".log");
        const std::string inject = "inject=" + std::string(injection.syscall) +
                                   ":error=" + injection.error + ":when=" + std::to_string(call);
        run = run_child(faulted, {"strace", "-o", fault_log, "-y", "-e", trace, "-e", inject,
                                  this_program(), injection.scenario, "fault"});
        std::string log = file_bytes(fault_log);
        std::smatch failed;
        ASSERT_TRUE(std::regex_search(log, failed,
                                      std::regex(std::string("\n") + injection.syscall + "\\(.*" +
                                                 injection.path + ".*INJECTED")))
            << "the fault missed its call:\n"
            << log;
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(std::string("dialog: ") + injection.dialog + "\n"),
                  std::string::npos)
            << run.output;
    }
}

// FNV-1a: enough to tell the old library from the new and from any mixture.
std::uint64_t checksum(const std::string& bytes)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

TEST_F(DiskFault, KilledAtRandomMomentsDuringWrites)
{
    const std::uint64_t first = checksum(first_crash_library());
    const std::uint64_t second = checksum(second_crash_library());
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    int mid_write = 0;
    const int rounds = 40;
    for (int round = 0; round < rounds; ++round) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string program = this_program();
            execl(program.c_str(), program.c_str(), "--write-forever", "x", nullptr);
            _exit(127);
        }
        close(out[1]);
        char ready[6] = {};
        ASSERT_EQ(read(out[0], ready, 6), 6);
        ASSERT_EQ(std::string(ready, 6), "ready\n");
        usleep(useconds_t(delay_us(random)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(out[0]);

        std::uint64_t found = checksum(file_bytes(LIBRARY_FILE_NAME));
        ASSERT_TRUE(found == first || found == second)
            << "round " << round << " (seed " << seed << "): the file is neither library";
        mid_write = int(directory_listing().size()) - 1;
    }
    // New files of Writes cut short stay beside the library; none is taken
    // for it, and the next Write goes through.
    std::cout << "killed " << rounds << " times; " << mid_write << " of them mid-Write\n";
    hold_library(second_crash_library());
    script_keys("y");
    write_library();
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), second_crash_library());
}

} // namespace
