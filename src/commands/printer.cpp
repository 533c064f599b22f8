// The printer: lp, the CUPS client, started without a shell and fed a pipe.
#include "commands/printer.h"

#include "console/console.h"
#include "console/terminal.h"
#include "store/cp437.h"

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

extern char** environ;

namespace {

// While lp is slow to take the listing or to end, the program looks this
// often whether it has been asked to end.
constexpr int WAIT_SLICE_MS = 100;

char lp_path[PATH_MAX];
bool lp_started = false; // or tried to start
pid_t lp_pid = -1;
int lp_input = -1;       // the listing's way to lp, until it has all gone
int lp_ended = -1;       // readable once lp has ended; -1 where the system has none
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
// take it for another type and refuse it. Its answers go nowhere, so they
// never land on the screen.
bool start_lp()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // lp must not inherit the broken pipe being ignored here.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* const arguments[] = {const_cast<char*>("lp"), const_cast<char*>("-s"),
                               const_cast<char*>("-o"),
                               const_cast<char*>("document-format=text/plain"), nullptr};
    int failed = posix_spawn(&lp_pid, lp_path, &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[0]);
    if (failed) {
        close(fds[1]);
        lp_pid = -1;
        return false;
    }
    lp_input = fds[1];
    // The program never blocks on lp: see wait_for_lp.
    fcntl(lp_input, F_SETFL, fcntl(lp_input, F_GETFL) | O_NONBLOCK);
    // Close-on-exec, as every descriptor the program holds. The system call
    // itself: the C library's <sys/pidfd.h> lacks the extern "C" for C++.
    lp_ended = int(syscall(SYS_pidfd_open, lp_pid, 0));
    return true;
}

// A spooler may be slow, or hang. Meanwhile the screen keeps up with the
// terminal, and a signal that asks the program to end ends it (the tick
// throws console_closed), rather than waiting on lp for ever.
void wait_for_lp(int fd, short events)
{
    pollfd watched{fd, events, 0};
    poll(&watched, 1, WAIT_SLICE_MS);
    terminal_tick(console_screen());
}

void write_all(const char* bytes, std::size_t size)
{
    while (size > 0 && !job_broken) {
        ssize_t written = write(lp_input, bytes, size);
        if (written < 0 && errno == EAGAIN) {
            wait_for_lp(lp_input, POLLOUT);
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

char* put_utf8(char* out, char32_t glyph)
{
    if (glyph < 0x80) {
        *out++ = char(glyph);
    } else if (glyph < 0x800) {
        *out++ = char(0xC0 | glyph >> 6);
        *out++ = char(0x80 | (glyph & 0x3F));
    } else {
        *out++ = char(0xE0 | glyph >> 12);
        *out++ = char(0x80 | (glyph >> 6 & 0x3F));
        *out++ = char(0x80 | (glyph & 0x3F));
    }
    return out;
}

// True when lp ended of itself with status 0.
bool wait_for_lp_to_end()
{
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(lp_pid, &status, WNOHANG)) == 0 || (waited < 0 && errno == EINTR))
        wait_for_lp(lp_ended, POLLIN);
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
    close_fd(lp_ended);
    sigaction(SIGPIPE, &sigpipe_before, nullptr);
    lp_started = false;
    lp_pid = -1;
}

} // namespace

bool open_printer()
{
    lp_started = false;
    job_broken = false;
    return find_lp();
}

void print_line(std::string_view text)
{
    if (job_broken)
        return;
    if (!lp_started) {
        // A write to lp once it has gone must fail, not end the program.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &sigpipe_before);
        lp_started = true;
        if (!start_lp()) {
            job_broken = true;
            return;
        }
    }
    char line[512]; // room for a line of fields, each character at most three bytes
    char* end = line;
    for (char c : text) {
        if (end > line + sizeof line - 5) {
            write_all(line, std::size_t(end - line));
            end = line;
        }
        end = put_utf8(end, CP437_GLYPHS[static_cast<unsigned char>(c)]);
    }
    *end++ = '\r';
    *end++ = '\n';
    write_all(line, std::size_t(end - line));
}

bool close_printer()
{
    if (!lp_started)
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
    if (!lp_started)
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
