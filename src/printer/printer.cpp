// The printer: lp, the CUPS client, started without a shell and fed a pipe.
#include "printer/printer.h"

#include "printer/paper.h"
#include "printer/spooler.h"
#include "text/cp437.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

char lp_path[PATH_MAX];
int lines_a_page = 0;
int columns_a_line = 0;
WaitingNotice waiting_notice{};
// Set with the listing's first line, when lp is started (or fails to start).
bool listing_begun = false;
pid_t lp_pid = -1;
int lp_input = -1;       // the listing's way to lp, until it has all gone
int lp_pidfd = -1;       // readable once lp has ended; -1 where the system has none
bool job_broken = false; // lp could not start or stopped reading
struct sigaction sigpipe_before;

bool is_program(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && S_ISREG(status.st_mode) && access(path, X_OK) == 0;
}

// Looks for lp along PATH as the shell would, so that a missing lp is known
// without starting anything.
bool find_lp()
{
    const char* search = std::getenv("PATH");
    if (search == nullptr)
        search = "/bin:/usr/bin";
    for (const char* dir = search;;) {
        const char* end = std::strchr(dir, ':');
        int length = end ? int(end - dir) : int(std::strlen(dir));
        // An empty entry stands for the current directory.
        int written = length == 0 ? std::snprintf(lp_path, sizeof lp_path, "./lp")
                                  : std::snprintf(lp_path, sizeof lp_path, "%.*s/lp", length, dir);
        if (written > 0 && std::size_t(written) < sizeof lp_path && is_program(lp_path))
            return true;
        if (end == nullptr)
            return false;
        dir = end + 1;
    }
}

// The listing is plain text whatever its content: left to guess, CUPS may
// take it for another type and refuse it. The options for the paper follow,
// when it could be learnt. lp's answers go nowhere, so they never land on
// the screen.
bool start_lp()
{
    // The paper first: the child that learns it then holds no end of lp's
    // pipe.
    Sheet sheet;
    std::vector<std::string> paging;
    if (learn_default_sheet(sheet, waiting_notice))
        paging = paging_options(sheet, lines_a_page, columns_a_line);
    std::vector<char*> arguments{const_cast<char*>("lp"), const_cast<char*>("-s"),
                                 const_cast<char*>("-o"),
                                 const_cast<char*>("document-format=text/plain")};
    for (std::string& option : paging) {
        arguments.push_back(const_cast<char*>("-o"));
        arguments.push_back(option.data());
    }
    arguments.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // lp starts with every signal as a new program has it: not the broken
    // pipe ignored here, nor any signal the program was started with
    // ignored or blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    int failed = posix_spawn(&lp_pid, lp_path, &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[0]);
    if (failed) {
        close(fds[1]);
        lp_pid = -1;
        return false;
    }
    lp_input = fds[1];
    // The program never blocks on lp: see wait_on_spooler.
    fcntl(lp_input, F_SETFL, fcntl(lp_input, F_GETFL) | O_NONBLOCK);
    // Close-on-exec, as every descriptor the program holds. The system call
    // itself: the C library's <sys/pidfd.h> lacks the extern "C" for C++.
    lp_pidfd = int(syscall(SYS_pidfd_open, lp_pid, 0));
    return true;
}

// Every byte goes, however long lp takes to read them, unless lp stops
// reading: then the job is broken, and nothing more is sent.
void send_to_lp(const char* bytes, std::size_t size)
{
    while (size > 0 && !job_broken) {
        ssize_t written = write(lp_input, bytes, size);
        if (written < 0 && errno == EAGAIN) {
            wait_on_spooler(lp_input, POLLOUT);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            job_broken = true; // lp has stopped reading
            return;
        }
        bytes += written;
        size -= std::size_t(written);
    }
}

// True when lp ended of itself with status 0.
bool wait_for_lp_to_end()
{
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(lp_pid, &status, WNOHANG)) == 0 || (waited < 0 && errno == EINTR))
        wait_on_spooler(lp_pidfd, POLLIN);
    return waited > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

void forget_lp()
{
    close_fd(lp_input);
    close_fd(lp_pidfd);
    sigaction(SIGPIPE, &sigpipe_before, nullptr);
    listing_begun = false;
    lp_pid = -1;
}

} // namespace

bool open_printer(int page_lines, int page_columns, WaitingNotice waiting)
{
    lines_a_page = page_lines;
    columns_a_line = page_columns;
    waiting_notice = waiting;
    listing_begun = false;
    job_broken = false;
    return find_lp();
}

void print_line(std::string_view text)
{
    if (job_broken)
        return;
    if (!listing_begun) {
        // A write to lp once it has gone must fail, not end the program.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &sigpipe_before);
        listing_begun = true;
        if (!start_lp()) {
            job_broken = true;
            return;
        }
    }
    std::string line = utf8_of_cp437(text);
    line += "\r\n";
    send_to_lp(line.data(), line.size());
}

bool close_printer()
{
    if (!listing_begun)
        return true; // nothing to print, so no job was made
    bool accepted = false;
    if (lp_pid >= 0) {
        close_fd(lp_input); // the end of the listing
        accepted = wait_for_lp_to_end();
    }
    forget_lp();
    return accepted && !job_broken;
}

void cancel_printer()
{
    if (!listing_begun)
        return;
    // Killed while the listing is still coming, lp never sees the end of its
    // input, so it makes no job of a listing cut short. Once it has the whole
    // listing, it is left to hand the job on.
    if (lp_pid >= 0 && lp_input >= 0) {
        kill(lp_pid, SIGKILL);
        while (waitpid(lp_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    forget_lp();
}
