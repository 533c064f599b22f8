// Write and Read when the disk fails them: a file size limit, a full disk,
// system calls made to fail under strace (by rename and in place), and a
// program killed mid-Write. After each, the old file is whole, no new file
// is left, the library in memory is unchanged, the dialog was shown, and a
// later Write succeeds.
#include "commands/commands.h"
#include "fault/scenarios.h"
#include "store/library_file.h"
#include "support/screen_picture.h"
#include "support/temp_directory.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <optional>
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

// The dialog of a Write whose records did not all reach the disk, over the
// question it answered (which it covers whole).
void expect_write_failed_dialog()
{
    ASSERT_FALSE(presented_screens().empty());
    EXPECT_TRUE(dialog_is(
        presented_screens().back(), blank_screen(),
        {"write failed",
         21,
         11,
         59,
         15,
         {"", " ERROR:  Can't write the file to disk.", "", " Press any key to continue...", ""},
         30,
         4}));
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

// Two links send the Write in place, which first keeps a copy of the old
// bytes; a size limit below the old file's size fails that copy, beside the
// file and in /tmp alike, and with no copy there is no Write.
TEST_F(DiskFault, FileSizeLimitInPlace)
{
    const std::string old_bytes = patterned_records(40, 1);
    hold_library(old_bytes);
    write_library();
    fs::create_hard_link(LIBRARY_FILE_NAME, SECOND_NAME);
    struct stat before;
    ASSERT_EQ(stat(LIBRARY_FILE_NAME, &before), 0);
    rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = 32 * RECORD_SIZE + 50;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    hold_library(patterned_records(200, 2));
    reset_terminal();
    script_keys("y ");
    write_library();
    limit.rlim_cur = unlimited;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    expect_write_failed_dialog();
    EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), old_bytes);
    struct stat after;
    ASSERT_EQ(stat(LIBRARY_FILE_NAME, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(directory_listing(), (std::vector<std::string>{LIBRARY_FILE_NAME, SECOND_NAME}));
    write_again(patterned_records(200, 2));
    EXPECT_EQ(file_bytes(SECOND_NAME), patterned_records(200, 2));
}

// ---- Child processes: scenarios under strace, and Writes to be killed ----

struct Child {
    int status = -1;
    std::string output;
};

// This test program's path, read before any test enters a mount namespace
// of its own: in a chroot, /proc/self/exe read after that names the
// program by the host's path, which the chroot does not have. A child that
// runs this program again without strace between execs "/proc/self/exe"
// itself.
const fs::path THIS_PROGRAM = fs::read_symlink("/proc/self/exe");

fs::path this_program()
{
    return THIS_PROGRAM;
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
    const char* scenario; // --write-scenario, --in-place-scenario or --read-scenario
    const char* syscall;
    const char* path;          // what the failing call must name
    int instance = 1, nth = 1; // its file among those matching, and which call on it
    const char* error;
    // The dialog's first line; nullptr where the Write gets round the fault.
    const char* dialog = nullptr;
    // "kept": the file is the one it was; "new": a rename put another there.
    const char* inode = "kept";
    int calls = 1; // how many calls in a row fail, from the one found
    // The scenario's mode: fault, got-round, torn or copy-left; by default
    // fault where there is a dialog, got-round where there is none.
    const char* mode = nullptr;
};

// The new file of a Write: nameless (O_TMPFILE), or under a temporary name
// where the file system cannot make nameless files.
const char* const NEW_FILE = R"((#[0-9]+>\(deleted\)|QUILO200\.DAT\.[A-Za-z0-9]{6}))";
// The second name a nameless file has for a moment before it is renamed:
// the library file's name, a dot and six random letters.
const char* const SECOND_NAME_OF_NEW_FILE = R"(QUILO200\.DAT\.[A-Za-z0-9]{6}")";
// The library file itself, as the Write in place writes it.
const char* const IN_PLACE = R"(QUILO200\.DAT>)";
// The copy of the old bytes that a Write in place keeps until it is done.
const char* const COPY_OF_OLD_BYTES = R"(QUILO200\.DAT~[A-Za-z0-9]{6}")";
const char* const WRITE_FAILED = "ERROR:  Can't write the file to disk.";
const char* const CANNOT_WRITE = "ERROR:  Can't open the file to write.";

// The Write under test is the scenario's second, so its new file is the
// second one the trace names. Where the new file cannot take what the old
// one was, or the directory refuses a new file, the Write goes in place
// instead; a new file that cannot be made for any other cause fails it.
// In place, the copy of the old bytes is the second new file the trace
// names, and the library file is closed a third time in that Write (after
// the look whether it is there, and after the copy was read from it).
// clang-format off
const Injection INJECTIONS[] = {
    {.name = "disk full at the 6th record", .scenario = "--write-scenario", .syscall = "write", .path = NEW_FILE, .instance = 2, .nth = 6, .error = "ENOSPC", .dialog = WRITE_FAILED},
    {.name = "I/O error at the first record", .scenario = "--write-scenario", .syscall = "write", .path = NEW_FILE, .instance = 2, .error = "EIO", .dialog = WRITE_FAILED},
    {.name = "the flush to disk fails", .scenario = "--write-scenario", .syscall = "fsync", .path = NEW_FILE, .instance = 2, .error = "EIO", .dialog = WRITE_FAILED},
    {.name = "the close fails", .scenario = "--write-scenario", .syscall = "close", .path = NEW_FILE, .instance = 2, .error = "EIO", .dialog = WRITE_FAILED},
    {.name = "the rename fails", .scenario = "--write-scenario", .syscall = "rename", .path = SECOND_NAME_OF_NEW_FILE, .error = "EIO", .dialog = WRITE_FAILED},
    {.name = "no room for a new file", .scenario = "--write-scenario", .syscall = "openat", .path = "O_TMPFILE", .nth = 2, .error = "ENOSPC", .dialog = CANNOT_WRITE},
    {.name = "over quota for a new file", .scenario = "--write-scenario", .syscall = "openat", .path = "O_TMPFILE", .nth = 2, .error = "EDQUOT", .dialog = CANNOT_WRITE},
    {.name = "an I/O error making the new file", .scenario = "--write-scenario", .syscall = "openat", .path = "O_TMPFILE", .nth = 2, .error = "EIO", .dialog = CANNOT_WRITE},
    {.name = "no file descriptor left for the new file", .scenario = "--write-scenario", .syscall = "openat", .path = "O_TMPFILE", .nth = 2, .error = "EMFILE", .dialog = CANNOT_WRITE},
    {.name = "the permissions cannot be set: in place", .scenario = "--write-scenario", .syscall = "fchmod", .path = NEW_FILE, .instance = 2, .error = "EPERM"},
    {.name = "the directory takes no new file: in place", .scenario = "--write-scenario", .syscall = "openat", .path = "O_TMPFILE", .nth = 2, .error = "EACCES"},
    {.name = "a read-only directory: in place", .scenario = "--write-scenario", .syscall = "openat", .path = "O_TMPFILE", .nth = 2, .error = "EROFS"},
    {.name = "no nameless files here: a temporary name", .scenario = "--write-scenario", .syscall = "openat", .path = "O_TMPFILE", .nth = 2, .error = "EOPNOTSUPP", .inode = "new"},
    {.name = "in place, disk full at the 6th record", .scenario = "--in-place-scenario", .syscall = "write", .path = IN_PLACE, .nth = 6, .error = "ENOSPC", .dialog = WRITE_FAILED},
    {.name = "in place, the flush to disk fails", .scenario = "--in-place-scenario", .syscall = "fsync", .path = IN_PLACE, .error = "EIO", .dialog = WRITE_FAILED},
    {.name = "in place, no room for the copy beside it nor in /tmp", .scenario = "--in-place-scenario", .syscall = "write", .path = NEW_FILE, .instance = 2, .error = "ENOSPC", .dialog = WRITE_FAILED, .calls = 2},
    {.name = "in place, no room for the copy beside it: one in /tmp", .scenario = "--in-place-scenario", .syscall = "write", .path = NEW_FILE, .instance = 2, .error = "ENOSPC"},
    {.name = "in place, the close fails after the flush: written", .scenario = "--in-place-scenario", .syscall = "close", .path = IN_PLACE, .nth = 3, .error = "EIO"},
    {.name = "a read error at the 4th record", .scenario = "--read-scenario", .syscall = "read", .path = R"(QUILO200\.DAT>)", .nth = 4, .error = "EIO", .dialog = "ERROR: Can't open the file to read.", .inode = nullptr},
    {.name = "in place, the write and putting the old bytes back both fail: torn, the copy named",
     .scenario = "--in-place-scenario", .syscall = "write", .path = IN_PLACE, .nth = 6, .error = "ENOSPC",
     .dialog = "Its old bytes could not be put back:", .calls = 2, .mode = "torn"},
    {.name = "in place, the copy cannot be removed after a good Write: named, removed later",
     .scenario = "--in-place-scenario", .syscall = "unlink", .path = COPY_OF_OLD_BYTES, .error = "EIO",
     .dialog = "old bytes could not be removed:", .mode = "copy-left"},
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
        const std::string calls =
            injection.calls == 1 ? "" : ".." + std::to_string(call + injection.calls - 1);
        const std::string inject = "inject=" + std::string(injection.syscall) +
                                   ":error=" + injection.error + ":when=" + std::to_string(call) +
                                   calls;
        run = run_child(faulted, {"strace", "-o", fault_log, "-y", "-e", trace, "-e", inject,
                                  this_program(), injection.scenario,
                                  injection.mode     ? injection.mode
                                  : injection.dialog ? "fault"
                                                     : "got-round"});
        std::string log = file_bytes(fault_log);
        std::smatch failed;
        ASSERT_TRUE(std::regex_search(log, failed,
                                      std::regex(std::string("(^|\n)") + injection.syscall +
                                                 "\\(.*" + injection.path + ".*INJECTED")))
            << "the fault missed its call:\n"
            << log;
        EXPECT_EQ(run.status, 0) << run.output;
        const std::string dialog = injection.dialog ? injection.dialog : "";
        EXPECT_NE(run.output.find("dialog: " + dialog + "\n"), std::string::npos) << run.output;
        if (injection.inode) {
            EXPECT_NE(run.output.find("inode: " + std::string(injection.inode) + "\n"),
                      std::string::npos)
                << run.output;
        }
    }
}

// The rename is on the disk only once the directory is: a flush of the
// directory follows the rename before the Write returns.
TEST_F(DiskFault, DirectoryFlushedAfterTheRename)
{
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace here";
    const std::string log = (directory.path() / "flush.log").string();
    fs::create_directory("flush");
    Child run = run_child("flush", {"strace", "-o", log, "-y", "-e", "trace=rename,renameat,fsync",
                                    this_program(), "--write-scenario", "got-round"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string trace = file_bytes(log);
    const std::string folder = fs::canonical("flush").string();
    // The Write under test renames its new file over the old one, then
    // flushes the directory it is in.
    std::smatch rename;
    ASSERT_TRUE(std::regex_search(
        trace, rename,
        std::regex(R"(rename\("QUILO200\.DAT\.[A-Za-z0-9]{6}", "QUILO200\.DAT"\) = 0\n)")))
        << trace;
    const std::string after = rename.suffix().str();
    EXPECT_TRUE(std::regex_search(after, std::regex("^fsync\\([0-9]+<" + folder + ">\\) +=")))
        << "the first fsync after the rename is not the directory's:\n"
        << after;
}

// In place, the copy of the old bytes and the folder that names it are on
// the disk before the first new byte goes into the file: a crash then
// finds the copy whole.
TEST_F(DiskFault, CopyFlushedBeforeTheFirstByteInPlace)
{
    if (!strace_works())
        GTEST_SKIP() << "strace cannot trace here";
    const std::string log = (directory.path() / "in-place.log").string();
    fs::create_directory("in-place");
    Child run = run_child("in-place", {"strace", "-o", log, "-y", "-e", "trace=write,fsync",
                                       this_program(), "--in-place-scenario", "got-round"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string trace = file_bytes(log);
    const std::string folder = fs::canonical("in-place").string();
    // The first write into the library file itself, and what came before it.
    std::smatch first_in_place;
    ASSERT_TRUE(std::regex_search(trace, first_in_place,
                                  std::regex(R"((^|\n)write\([0-9]+<[^>\n]*/QUILO200\.DAT>)")))
        << trace;
    const std::string before = first_in_place.prefix().str();
    // The copy: the last file written before it (nameless, or by its name).
    const std::regex copy_written(R"((^|\n)write\(([0-9]+<[^>\n]*>))");
    std::string copy;
    for (std::sregex_iterator it(before.begin(), before.end(), copy_written), end; it != end; ++it)
        copy = (*it)[2].str();
    ASSERT_FALSE(copy.empty()) << before;
    const std::string after_copy = before.substr(before.rfind("write(" + copy));
    const std::size_t copy_flushed = after_copy.find("\nfsync(" + copy);
    EXPECT_NE(copy_flushed, std::string::npos) << "the copy was not flushed:\n" << after_copy;
    const std::string folder_fd = "<" + folder + ">)";
    const std::size_t folder_flushed = after_copy.find(folder_fd, copy_flushed);
    EXPECT_TRUE(copy_flushed != std::string::npos && folder_flushed != std::string::npos &&
                after_copy.rfind("\nfsync(", folder_flushed) > copy_flushed)
        << "the copy's folder was not flushed after it:\n"
        << after_copy;
}

// ---- Writes killed at random moments ----

// What a series of kills left: the file as the Write found it, as the Write
// was to leave it, or neither (torn); files beside it; and how many of the
// kills came while a Write had a file open to write.
struct Kills {
    int old_file = 0, new_file = 0, torn = 0, left_behind = 0, mid_write = 0;
    int torn_with_copy = 0; // torn, with a copy of the old bytes beside it
    // Left beside it: the new file, whole, under the second name it has for
    // a moment before the rename; the copy of the old bytes that a Write in
    // place keeps, whole, until it is done.
    int whole_under_second_name = 0;
    int whole_copy_of_old_bytes = 0;
    // A copy of old bytes beside the file, and an R after the kill that
    // named it before it read.
    int copy_beside = 0;
    int copy_named_by_read = 0;
    bool child_gone = false; // the Write ended before it could be killed
};

// R, in this process, of what a kill left: whether it named `copy` in its
// dialog before it read (a key given for its pause).
bool read_names_copy(const std::string& copy)
{
    reset_program();
    script_keys(" ");
    read_library();
    const auto& screens = presented_screens();
    return keys_left() == 0 && screens.size() == 1 &&
           screen_text(screens[0], 13, 17, 63) == padded(" kept in " + copy + ".", 47);
}

std::ostream& operator<<(std::ostream& out, const Kills& kills)
{
    return out << "old " << kills.old_file << ", new " << kills.new_file << ", torn " << kills.torn
               << " (" << kills.torn_with_copy << " with the old bytes kept)"
               << ", left behind " << kills.left_behind << " (" << kills.whole_under_second_name
               << " of them the new file, whole, under its second name, "
               << kills.whole_copy_of_old_bytes << " the copy of the old bytes, whole), mid-Write "
               << kills.mid_write << ", a copy beside it " << kills.copy_beside
               << " (named by the next R " << kills.copy_named_by_read << ")";
}

// Whether the stopped process holds open for writing the library file or a
// file that a Write makes (nameless, or named after the library file).
bool writing_a_file(pid_t pid)
{
    const fs::path process = "/proc/" + std::to_string(pid);
    std::error_code gone;
    for (const auto& entry : fs::directory_iterator(process / "fd", gone)) {
        std::error_code error;
        std::string target = fs::read_symlink(entry.path(), error).string();
        if (error || (target.find(LIBRARY_FILE_NAME) == std::string::npos &&
                      target.find("(deleted)") == std::string::npos))
            continue;
        std::string info = file_bytes(process / "fdinfo" / entry.path().filename());
        std::size_t flags = info.find("flags:");
        if (flags != std::string::npos &&
            (std::stoul(info.substr(flags + 6), nullptr, 8) & O_ACCMODE) != O_RDONLY)
            return true;
    }
    return false;
}

// Starts Writes without end (with `linked`, of a file with a second name)
// and kills them at a random moment, `rounds` times, each in an empty
// directory. The moment is caught first with SIGSTOP, so that what the
// process had open can be seen.
Kills kill_writes(int rounds, bool linked)
{
    const std::string libraries[] = {first_crash_library(), second_crash_library()};
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    Kills kills;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl("/proc/self/exe", "/proc/self/exe", "--write-forever",
                  linked ? "linked" : "alone", nullptr);
            _exit(127);
        }
        close(out[1]);
        char ready[6] = {};
        if (read(out[0], ready, 6) != 6 || std::string(ready, 6) != "ready\n") {
            int status = 0;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            close(out[0]);
            ADD_FAILURE() << "the Writes to be killed ended before they were ready ("
                          << (WIFEXITED(status)
                                  ? "exit status " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)))
                          << "; 127 says /proc/self/exe could not be run)";
            kills.child_gone = true;
            return kills;
        }
        usleep(useconds_t(delay_us(random)));
        kill(pid, SIGSTOP);
        int status = 0;
        waitpid(pid, &status, WUNTRACED);
        kills.mid_write += writing_a_file(pid) ? 1 : 0;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        // The last digit says which library the last Write begun was writing.
        std::string said;
        char buffer[4096];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            said.append(buffer, std::size_t(n));
        close(out[0]);
        const std::string& written = libraries[!said.empty() && said.back() == '2' ? 1 : 0];
        const std::string& before = libraries[&written == &libraries[0] ? 1 : 0];

        const std::string found = file_bytes(LIBRARY_FILE_NAME);
        std::vector<std::string> beside;
        for (const std::string& name : directory_listing())
            if (name != LIBRARY_FILE_NAME && !(linked && name == SECOND_NAME) &&
                name != "lost+found")
                beside.push_back(name);
        if (found == written) {
            ++kills.new_file;
        } else if (found == before) {
            ++kills.old_file;
        } else {
            ++kills.torn;
            for (const std::string& name : beside)
                if (name.rfind(std::string(LIBRARY_FILE_NAME) + "~", 0) == 0 &&
                    file_bytes(name) == before) {
                    ++kills.torn_with_copy;
                    break;
                }
        }
        kills.left_behind += int(beside.size());
        static const std::regex second_name(R"(QUILO200\.DAT\.[A-Za-z0-9]{6})");
        static const std::regex copy_name(R"(QUILO200\.DAT~[A-Za-z0-9]{6})");
        std::string copy;
        for (const std::string& name : beside) {
            if (std::regex_match(name, second_name) && file_bytes(name) == written)
                ++kills.whole_under_second_name;
            if (std::regex_match(name, copy_name) && file_bytes(name) == before)
                ++kills.whole_copy_of_old_bytes;
            if (std::regex_match(name, copy_name) && copy.empty())
                copy = name;
        }
        if (!copy.empty()) {
            ++kills.copy_beside;
            kills.copy_named_by_read += read_names_copy(copy) ? 1 : 0;
        }
        for (const std::string& name : directory_listing())
            if (name != "lost+found") // ext4's own
                fs::remove(name);
    }
    return kills;
}

// Mounts below `path` made this mount namespace's alone: true where `path`
// is a mount point.
bool make_private_mount(const fs::path& path)
{
    return mount("none", path.c_str(), nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The same where `path` is no mount point (in a chroot, neither "/" nor
// /tmp is one): it is made one first, bound onto itself. True when it was
// bound so, and is to be let go when done.
bool bind_private_mount(const fs::path& path)
{
    return errno == EINVAL &&
           mount(path.c_str(), path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           make_private_mount(path);
}

// A file system for the kills to happen on, mounted on "disk" in a mount
// namespace of this process alone, and made the current directory.
class MountedDisk {
public:
    MountedDisk(const fs::path& top) : top_(top) {}
    ~MountedDisk()
    {
        fs::current_path(top_);
        if (mounted_)
            umount2("disk", 0);
        if (!loop_.empty())
            run_child(".", {"losetup", "-d", loop_});
        if (top_bound_)
            umount2(top_.c_str(), MNT_DETACH);
    }
    MountedDisk(const MountedDisk&) = delete;
    MountedDisk& operator=(const MountedDisk&) = delete;

    // The reason it cannot be had here, or empty once it is mounted.
    std::string mount_tmpfs(const char* options = "size=16m")
    {
        if (std::string why = make_mount_point(); !why.empty())
            return why;
        if (mount("tmpfs", "disk", "tmpfs", 0, options) != 0)
            return "tmpfs cannot be mounted here";
        return enter();
    }
    std::string mount_ext4_image(const std::vector<std::string>& mkfs_options = {})
    {
        if (std::string why = make_mount_point(); !why.empty())
            return why;
        const std::string image = (top_ / "ext4.img").string();
        {
            std::ofstream(image, std::ios::binary).close();
        }
        fs::resize_file(image, 32 << 20);
        std::vector<std::string> mkfs = {"mkfs.ext4", "-q", "-F"};
        mkfs.insert(mkfs.end(), mkfs_options.begin(), mkfs_options.end());
        mkfs.push_back(image);
        if (run_child(".", mkfs).status != 0)
            return "mkfs.ext4 cannot make a file system here";
        Child attach = run_child(".", {"losetup", "--find", "--show", image});
        if (attach.status != 0 || attach.output.rfind("/dev/", 0) != 0)
            return "no loop device here: " + attach.output;
        loop_ = attach.output.substr(0, attach.output.find('\n'));
        if (mount(loop_.c_str(), "disk", "ext4", 0, nullptr) != 0)
            return "the ext4 image cannot be mounted here";
        return enter();
    }

private:
    std::string make_mount_point()
    {
        if (unshare(CLONE_NEWNS) != 0)
            return "no mount namespace here";
        // What is mounted from here on stays in this namespace. Where "/"
        // is no mount point (a chroot), the test's own folder is made one,
        // and entered again, so that "disk" is looked up on that mount.
        if (!make_private_mount("/")) {
            if (!bind_private_mount(top_))
                return "no mount of this namespace's own can be made here";
            top_bound_ = true;
            fs::current_path(top_);
        }
        fs::create_directory(top_ / "disk");
        return "";
    }
    std::string enter()
    {
        mounted_ = true;
        fs::current_path(top_ / "disk");
        return "";
    }
    fs::path top_;
    std::string loop_;
    bool mounted_ = false;
    bool top_bound_ = false; // onto itself, as the mount point
};

// Whether the current directory's file system makes nameless files.
bool nameless_files_here()
{
    int fd = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

// Replacing by rename: the file is always one library or the other, whole;
// where nameless files can be made, nothing is left beside it but, when the
// kill comes between the new file's two names, that file, whole, under the
// one the next Write takes again.
void expect_kills_harmless()
{
    Kills kills = kill_writes(100, false);
    if (kills.child_gone)
        return;
    std::cout << "killed 100 times: " << kills << "\n";
    EXPECT_EQ(kills.torn, 0) << kills;
    if (nameless_files_here()) {
        EXPECT_EQ(kills.left_behind, kills.whole_under_second_name) << kills;
        EXPECT_LE(kills.whole_under_second_name, 100) << kills; // at most one a kill
    }
    EXPECT_GT(kills.mid_write, 0) << "no kill came during a Write: " << kills;
}

// In the test's own directory, on whatever holds the system's temporary
// directory: this one needs no mount.
TEST_F(DiskFault, KilledAtRandomMomentsDuringWrites)
{
    expect_kills_harmless();
}

TEST_F(DiskFault, KilledAtRandomMomentsDuringWritesOnTmpfs)
{
    MountedDisk disk(directory.path());
    if (std::string why = disk.mount_tmpfs(); !why.empty())
        GTEST_SKIP() << why;
    expect_kills_harmless();
}

TEST_F(DiskFault, KilledAtRandomMomentsDuringWritesOnExt4)
{
    MountedDisk disk(directory.path());
    if (std::string why = disk.mount_ext4_image(); !why.empty())
        GTEST_SKIP() << why;
    expect_kills_harmless();
}

// Writing in place (the file has a second name): a kill may leave the file
// part-written, but never without the copy of its old bytes beside it.
TEST_F(DiskFault, KilledAtRandomMomentsDuringWritesInPlace)
{
    Kills kills = kill_writes(100, true);
    if (kills.child_gone)
        return;
    std::cout << "killed 100 times in place: " << kills << "\n";
    EXPECT_EQ(kills.torn, kills.torn_with_copy) << kills;
    EXPECT_EQ(kills.copy_named_by_read, kills.copy_beside) << kills;
    // Every file beside it is the copy of the old bytes, whole: a copy has
    // no name until it is.
    if (nameless_files_here()) {
        EXPECT_EQ(kills.left_behind, kills.whole_copy_of_old_bytes) << kills;
    }
    EXPECT_GT(kills.mid_write, 0) << kills;
}

// ---- Full disks ----

// What the disk runs out of before the Write under test.
enum class Filled { bytes, inodes };

// Fills the disk that holds the current directory's parent, in a folder
// "filler" there, until it takes no more; empties it again when it goes.
class Filler {
public:
    explicit Filler(Filled what) : folder_("../filler")
    {
        fs::create_directory(folder_);
        if (what == Filled::bytes) {
            int fd = open((folder_ / "bytes").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            const std::string block(4096, 'x');
            while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
            }
            if (fd >= 0)
                close(fd);
            return;
        }
        for (int number = 0;; ++number) {
            int fd = open((folder_ / std::to_string(number)).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0)
                break;
            close(fd);
        }
    }
    ~Filler() { fs::remove_all(folder_); }
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;

private:
    fs::path folder_;
};

// The system's temporary directory on the disk under test, in this
// process's mount namespace only, so that a copy of the old bytes finds no
// room there either.
class TemporaryDirectoryOnDisk {
public:
    TemporaryDirectoryOnDisk()
    {
        fs::create_directory("../tmp");
        fs::permissions("../tmp", fs::perms::all | fs::perms::sticky_bit);
        // In a chroot, /tmp lies on a mount outside this namespace's reach.
        tmp_bound_ = !make_private_mount("/tmp") && bind_private_mount("/tmp");
        mounted_ = mount("../tmp", "/tmp", nullptr, MS_BIND, nullptr) == 0;
    }
    ~TemporaryDirectoryOnDisk()
    {
        if (mounted_)
            umount2("/tmp", MNT_DETACH);
        if (tmp_bound_)
            umount2("/tmp", MNT_DETACH);
    }
    TemporaryDirectoryOnDisk(const TemporaryDirectoryOnDisk&) = delete;
    TemporaryDirectoryOnDisk& operator=(const TemporaryDirectoryOnDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    bool tmp_bound_ = false; // onto itself, as the mount point
    bool mounted_ = false;
};

// A disk that is full when the Write comes: of bytes (a tmpfs, with the
// system's temporary directory on it or not) or of inodes (a tmpfs, an
// ext4 image). The old file keeps its bytes, inode and links, nothing is
// left beside it nor in /tmp, the dialog says why, and once there is room
// the same Write goes through.
TEST_F(DiskFault, FullDisk)
{
    const char* const cannot_write = "ERROR:  Can't open the file to write.";
    const char* const write_failed = "ERROR:  Can't write the file to disk.";
    const struct {
        const char* name;
        bool ext4;
        const char* tmpfs_options;
        Filled filled;
        bool linked;      // a second name: the Write goes in place
        bool tmp_on_disk; // the copy of the old bytes finds no room in /tmp either
        const char* dialog;
        // clang-format off
    } cases[] = {
        {"a full tmpfs", false, "size=64k", Filled::bytes, false, false, write_failed},
        {"a full tmpfs, two links, /tmp elsewhere", false, "size=64k", Filled::bytes, true, false, write_failed},
        {"a full tmpfs holding /tmp too, two links", false, "size=64k", Filled::bytes, true, true, write_failed},
        {"a tmpfs out of inodes", false, "size=1m,nr_inodes=32", Filled::inodes, false, false, cannot_write},
        {"a tmpfs out of inodes holding /tmp too, two links", false, "size=1m,nr_inodes=32", Filled::inodes,
         true, true, write_failed},
        {"an ext4 image out of inodes", true, nullptr, Filled::inodes, false, false, cannot_write},
    };
    // clang-format on
    const std::string old_bytes = patterned_records(40, 1);
    const std::string new_bytes = patterned_records(200, 2);
    std::vector<std::string> skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MountedDisk disk(directory.path());
        std::string why =
            c.ext4 ? disk.mount_ext4_image({"-N", "64"}) : disk.mount_tmpfs(c.tmpfs_options);
        if (!why.empty()) {
            std::cout << "skipped, as " << why << ": " << c.name << "\n";
            skipped.push_back(std::string(c.name) + ": " + why);
            continue;
        }
        fs::create_directory("shelf");
        fs::current_path("shelf");
        std::optional<TemporaryDirectoryOnDisk> tmp;
        if (c.tmp_on_disk) {
            tmp.emplace();
            ASSERT_TRUE(tmp->mounted());
        }
        hold_library(old_bytes);
        write_library();
        ASSERT_EQ(file_bytes(LIBRARY_FILE_NAME), old_bytes);
        if (c.linked)
            fs::create_hard_link(LIBRARY_FILE_NAME, SECOND_NAME);
        std::vector<std::string> names = directory_listing();
        struct stat before;
        ASSERT_EQ(stat(LIBRARY_FILE_NAME, &before), 0);
        {
            const NewNames copies_in_tmp("/tmp", std::string(LIBRARY_FILE_NAME) + "~");
            Filler filler(c.filled);
            hold_library(new_bytes);
            reset_terminal();
            script_keys("y ");
            write_library();
            EXPECT_EQ(keys_left(), 0u);
            ASSERT_FALSE(presented_screens().empty());
            EXPECT_EQ(screen_text(presented_screens().back(), 12, 21, 59),
                      padded(std::string(" ") + c.dialog, 39));
            EXPECT_EQ(file_bytes(LIBRARY_FILE_NAME), old_bytes);
            struct stat after;
            ASSERT_EQ(stat(LIBRARY_FILE_NAME, &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_nlink, before.st_nlink);
            EXPECT_EQ(directory_listing(), names);
            EXPECT_TRUE(copies_in_tmp.holding(old_bytes).empty());
            EXPECT_EQ(library_bytes(), new_bytes);
            EXPECT_TRUE(library_changed);
        }
        // Room is made; the same Write now goes through.
        write_again(new_bytes);
        if (c.linked) {
            EXPECT_EQ(file_bytes(SECOND_NAME), new_bytes);
        }
        EXPECT_EQ(directory_listing(), names);
    }
    if (skipped.size() == std::size(cases)) {
        std::string why;
        for (const std::string& reason : skipped)
            why += "\n  " + reason;
        GTEST_SKIP() << "every case skipped:" << why;
    }
}

} // namespace
