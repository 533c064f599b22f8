"""The real quilo binary in tmux at exactly 80x25: keys in, screens out.

Each session has its own tmux socket and kills only its own server. Beside
tmux, run_on_pty() runs quilo on a bare pseudo-terminal, for the cases
where every byte it sends, or the moment its input goes, must be in hand.

Nothing outlives a test run: every process a session starts is ended by its
pid when the session ends (and a quilo that outlives its terminal by more
than OUTLIVE_SECONDS fails the test), and every temporary folder made with
tempfile while this module is loaded lies in one folder of the run, which
is removed when the run ends.
"""
import atexit
import collections
import fcntl
import itertools
import os
import platform
import pty
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time

QUILO = os.environ.get("QUILO", "quilo")
# The converter is built beside the program.
CONVERT = os.path.join(os.path.dirname(os.path.abspath(QUILO)), "quilo-convert")
MENU_PROMPT = "Command (A,L,F,P,S,D,R,W,Q):"
# What a terminal smaller than 80x24 shows, on one line of 60 columns or more.
NOTICE = "Please make the terminal at least 80x24, or press Q to quit."
# How long quilo may go on once its terminal has gone away.
OUTLIVE_SECONDS = 2.0

# One cell as tmux shows it. Colours are palette numbers (0-15 the ANSI
# colours, 16-255 xterm's), None for the terminal's default.
Cell = collections.namedtuple("Cell", "char fg bg bold reverse")
DEFAULT_CELL = Cell(" ", None, None, False, False)
_sessions = itertools.count()
_live_sessions = set()


def _remove_tree(path):
    def writable_and_again(function, failed, _):
        os.chmod(os.path.dirname(failed), 0o700)
        function(failed)
    if os.path.isdir(path):
        shutil.rmtree(path, onerror=writable_and_again)


def _end_of_run():
    for session in list(_live_sessions):
        try:
            session.kill()
        except AssertionError:
            pass  # the test that left it has failed already, or is past failing
    _remove_tree(RUN_DIRECTORY)


# Open to all (cupsd's backends run as user lp and write below it).
RUN_DIRECTORY = tempfile.mkdtemp(prefix="quilo-e2e-run-")
os.chmod(RUN_DIRECTORY, 0o755)
tempfile.tempdir = RUN_DIRECTORY
atexit.register(_end_of_run)


class Process:
    """A process known by its pid and its start time, so that a pid used
    again by another process is never taken for it."""

    def __init__(self, pid):
        self.pid = pid
        self.started = _start_time(pid)

    def running(self):
        stat = _stat_fields(self.pid)
        return stat is not None and stat[19] == self.started and stat[0] not in ("Z", "X")

    def wait(self, timeout):
        """True once the process has ended (a zombie has ended), False if it still runs then."""
        deadline = time.monotonic() + timeout
        while self.running():
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def end(self):
        """Kills the process if it still runs, and waits until it has gone."""
        if self.running():
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                return
            self.wait(10.0)


def _stat_fields(pid):
    """The fields of /proc/<pid>/stat after the command's name (state first), or None."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()
    except (FileNotFoundError, ProcessLookupError):
        return None


def _start_time(pid):
    stat = _stat_fields(pid)
    return stat[19] if stat else None


class Quilo:
    """One run of quilo in a tmux pane, in a working directory of its own.

    term, when given, is the TERM quilo runs with (tmux sets its own,
    tmux-256color, for everything else in the pane). wrapper, when given,
    is a command (a list of words) that quilo runs under, strace say.
    program is what the pane runs, the built quilo unless given (a packaged
    one, a launcher that starts quilo); process_name is the name of quilo's
    own process below it, the program's file name unless given.
    """

    def __init__(self, cwd=None, width=80, height=25, env=None, term=None, wrapper=None,
                 program=QUILO, process_name=None):
        self.cwd = cwd or tempfile.mkdtemp(prefix="quilo-e2e-")
        # id(self) alone could come back for the next session while the
        # last server on that socket is still going away
        self.socket = "quilo-e2e-%d-%d-%d" % (os.getpid(), id(self), next(_sessions))
        self.status_file = os.path.join(tempfile.mkdtemp(prefix="quilo-status-"), "status")
        self._program = self._shell = self._server = None
        self._terminal_gone = None  # when the session was killed
        self._killed = False
        self._process_name = process_name or os.path.basename(program)
        program = shlex.quote(program)
        if term is not None:
            program = "env TERM=%s %s" % (shlex.quote(term), program)
        if wrapper:
            program = " ".join(shlex.quote(word) for word in wrapper) + " " + program
        # The pane's shell waits for quilo even when the terminal hangs up
        # (the trap holds the hangup until quilo has ended). A shell that
        # died first would send SIGHUP and SIGCONT to quilo's process group
        # on its way out, and a SIGCONT that comes while the sanitizers'
        # leak check has quilo stopped at its exit cancels that stop: the
        # check then waits for ever, and quilo spins. With no hangup the
        # shell stays, so the terminal can be looked at after quilo ended.
        script = "trap 'hung_up=1' HUP; %s; echo $? > %s; [ -n \"$hung_up\" ] || exec sleep 600" % (
            program, shlex.quote(self.status_file))
        command = "exec /bin/sh -c %s" % shlex.quote(script)
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color")
        environment.update(env or {})
        _live_sessions.add(self)
        self._tmux("new-session", "-d", "-x", str(width), "-y", str(height),
                   "-c", self.cwd, command, env=environment)
        self._server = Process(int(self._format("pid")))
        self._shell = Process(self.pane_pid())
        self._socket_path = self._format("socket_path")  # tmux leaves it behind

    def _tmux(self, *args, env=None, check=True):
        # tmux keeps its sockets in a folder of TMUX_TMPDIR (/tmp unless
        # set), made on first use and never removed: here, in the run's own.
        env = dict(env or os.environ, TMUX_TMPDIR=RUN_DIRECTORY)
        run = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                             env=env, capture_output=True, text=True)
        if check and run.returncode != 0:
            raise AssertionError("tmux %s failed (%d): %s" % (" ".join(args[:1]), run.returncode,
                                                             run.stderr.strip()))
        return run

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()

    def send(self, text):
        """Types the text literally, one key a character."""
        self._tmux("send-keys", "-l", text)

    def key(self, *names):
        """Presses keys by tmux name: Enter, Escape, BSpace, Up, C-c ..."""
        self._tmux("send-keys", *names)

    def lines(self):
        """The pane's 25 lines as text (trailing blanks kept to the width)."""
        out = self._tmux("capture-pane", "-p", "-N").stdout
        width = int(self._format("window_width"))
        # tmux leaves out trailing cells in the default colours even with -N
        return [line.ljust(width) for line in out.split("\n")[:-1]]

    def coloured(self):
        """The pane with its colours as escape sequences (capture-pane -e)."""
        return self._tmux("capture-pane", "-p", "-e", "-N").stdout

    def cells(self):
        """The pane as rows of Cell, each row as wide as the pane."""
        width = int(self._format("window_width"))
        return parse_cells(self.coloured(), width)

    def cursor(self):
        """(column, line), 1-based."""
        out = self._tmux("display-message", "-p", "#{cursor_x} #{cursor_y}").stdout.split()
        return int(out[0]) + 1, int(out[1]) + 1

    def wait_for(self, text, timeout=10.0):
        """Waits until the text stands somewhere on the screen; returns the
        lines once the screen has settled (tmux may be shown a screen half
        drawn, the rest of it still on its way)."""
        deadline = time.monotonic() + timeout
        lines = None
        while True:
            before, lines = lines, self.lines()
            shown = any(text in line for line in lines)
            # a screen that keeps changing (a progress line) is taken as it is
            if shown and (lines == before or time.monotonic() > deadline):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("%r never appeared; the screen:\n%s" % (text, "\n".join(lines)))
            time.sleep(0.05)

    def exit_status(self, timeout=10.0):
        """Waits for the program to end and gives its exit status."""
        deadline = time.monotonic() + timeout
        while not self._status_text():
            if time.monotonic() > deadline:
                screen = self._tmux("capture-pane", "-p", check=False).stdout or "(gone)\n"
                raise AssertionError("quilo did not end; the screen:\n%s" % screen)
            time.sleep(0.05)
        return int(self._status_text())

    def _status_text(self):
        try:
            with open(self.status_file) as status:
                return status.read().strip()
        except FileNotFoundError:
            return ""

    def pane_pid(self):
        return int(self._tmux("display-message", "-p", "#{pane_pid}").stdout)

    def quilo_pid(self, timeout=10.0):
        """The pid of quilo itself: the child of the pane's shell (or of the wrapper)."""
        deadline = time.monotonic() + timeout
        while not self._find_program():
            if time.monotonic() > deadline:
                raise AssertionError("no quilo process under the pane's shell")
            time.sleep(0.05)
        return self._program.pid

    def _find_program(self):
        below = _children_of(self._shell)
        while self._program is None and below:
            pid = below.pop(0)
            if _executable_name(pid) == self._process_name:
                self._program = Process(pid)
            below += _children_or_none(pid)
        return self._program

    def tty_settings(self):
        """The pane's terminal modes, as `stty -a` tells them."""
        tty = self._format("pane_tty")
        return subprocess.run(["stty", "-F", tty, "-a"], check=True, capture_output=True,
                              text=True).stdout

    def alternate_screen(self):
        """True while the pane shows the alternate screen (between smcup and rmcup)."""
        return self._format("alternate_on") == "1"

    def resize(self, width, height):
        self._tmux("resize-window", "-x", str(width), "-y", str(height))

    def record_output(self, path):
        """From now on, appends every byte the program sends to the pane to path."""
        self._tmux("pipe-pane", "-O", "cat >> %s" % shlex.quote(path))

    def stop_recording(self):
        self._tmux("pipe-pane")

    def _format(self, name):
        return self._tmux("display-message", "-p", "#{%s}" % name).stdout.strip()

    def kill_session(self):
        """Ends the session as a user closing the window would: the pane's terminal goes away."""
        self._find_program()
        self._tmux("kill-session", check=False)
        self._terminal_gone = self._terminal_gone or time.monotonic()

    def close_window(self, timeout=10.0):
        """Kills the session as a user closing the window would, and gives
        quilo's exit status once quilo itself has ended."""
        pid = self.quilo_pid()
        self.kill_session()
        status = self.exit_status(timeout)
        if not self._program.wait(timeout):
            raise AssertionError("quilo (pid %d) still runs after its shell had its status" % pid)
        return status

    def read_library(self, records):
        """At the menu, R: waits until the library file's records are read."""
        self.wait_for(MENU_PROMPT)
        self.send("r")
        return self.wait_for("%5d records in the library" % records)

    def end_add(self, records):
        """On the entry form, QUIT as the artist: waits until the menu tells
        the records in the library."""
        self.send("QUIT")
        self.key("Enter")
        return self.wait_for("%5d records in the library" % records)

    def write_and_quit(self):
        """W, answered yes, then Q at the menu again; gives the exit status."""
        self.send("w")
        self.wait_for("Overwrite file on disk (y/n)?")
        self.send("y")
        self.wait_for(MENU_PROMPT)
        self.send("q")
        return self.exit_status()

    def kill(self):
        """Ends the server and every process of the session, by pid. A quilo
        that outlives its terminal by more than OUTLIVE_SECONDS is killed,
        and the test fails."""
        if self._killed:
            return
        self._killed = True
        _live_sessions.discard(self)
        program = self._find_program()
        # the wrapper, the leak checker's tracer, whatever the session holds
        helpers = [Process(pid) for pid in _descendants_of(self._shell)
                   if not program or pid != program.pid]
        self._tmux("kill-server", check=False)
        self._terminal_gone = self._terminal_gone or time.monotonic()
        outlived = program is not None and not program.wait(
            max(0.0, self._terminal_gone + OUTLIVE_SECONDS - time.monotonic()))
        if program is not None:
            program.end()
        for process in helpers + [self._shell, self._server]:
            if process is not None:
                # what the hangup does not end within a moment is killed
                process.wait(OUTLIVE_SECONDS)
                process.end()
        if self._server is not None:
            try:
                os.unlink(self._socket_path)
            except FileNotFoundError:
                pass
        if outlived:
            raise AssertionError("quilo (pid %d) still ran %.0f s after its terminal went away"
                                 % (program.pid, OUTLIVE_SECONDS))


def children(pid):
    """The pids of a process's children, from /proc."""
    found = []
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/children" % (pid, task)) as listing:
            found += [int(child) for child in listing.read().split()]
    return found


def _children_or_none(pid):
    try:
        return children(pid)
    except (FileNotFoundError, ProcessLookupError):
        return []


def _children_of(process):
    """The pids of a Process's children; none once it has ended (its pid
    may be another process's by then), or for None."""
    if process is None:
        return []
    found = _children_or_none(process.pid)
    # still the same process once they are read: they are its children
    return found if process.running() else []


def _descendants_of(process):
    """The pids below a Process, its children found as _children_of finds them."""
    found = _children_of(process)
    for pid in found:  # the list grows as the walk goes down
        found += _children_or_none(pid)
    return found


def _executable_name(pid):
    try:
        return os.path.basename(os.readlink("/proc/%d/exe" % pid))
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None


def process_state(pid):
    """The state letter of /proc/<pid>/stat (R, S, Z ...), or None once it is gone."""
    stat = _stat_fields(pid)
    return stat[0] if stat else None


def wait_until_ended(pid, timeout=10.0):
    """Waits until the process is gone or a zombie; False if it still runs then."""
    return Process(pid).wait(timeout)


def wait_for_file(path, timeout=10.0):
    """Waits until the file is there, and gives its bytes."""
    deadline = time.monotonic() + timeout
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError("%s never appeared" % path)
        time.sleep(0.05)
    with open(path, "rb") as f:
        return f.read()


# The numbers of the system calls the tests wait in, as /proc/<pid>/syscall
# tells them; None on a machine not listed.
SYSTEM_CALLS = {"x86_64": {"read": 0, "write": 1, "fsync": 74},
                "aarch64": {"read": 63, "write": 64, "fsync": 82}}.get(platform.machine())


def wait_in_system_call(pid, name, fd=None, timeout=10.0):
    """Waits until the process sleeps in the system call (on that file
    descriptor, when one is given): held in an fsync by strace, in a write
    by its stopped terminal, in a read of its standard input."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            with open("/proc/%d/syscall" % pid) as f:
                fields = f.read().split()
            if fields[0] == str(SYSTEM_CALLS[name]) and (fd is None or int(fields[1], 16) == fd):
                return
        except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
            pass
        if time.monotonic() > deadline:
            raise AssertionError("process %d never waited in %s" % (pid, name))
        time.sleep(0.01)


def library_record(artist, title=b"", label=b"", discs=0, reserved=0):
    """One 128-byte record of the library file, as Write writes it (texts
    given as str are written in UTF-8)."""
    texts = [text.encode() if isinstance(text, str) else text for text in (artist, title, label)]
    for text, size in zip(texts, (51, 51, 22)):
        assert len(text) <= size, "%r does not fit in %d bytes" % (text, size)
    return struct.pack("<H51s51s22sH", reserved, *texts, discs)


def library_records(library):
    """The records of a library file as (artist, title, label, discs), texts
    in code page 437 shown as Unicode."""
    records = []
    for at in range(0, len(library), 128):
        _, artist, title, label, discs = struct.unpack("<H51s51s22sH", library[at:at + 128])
        texts = [text.split(b"\0")[0].decode("cp437") for text in (artist, title, label)]
        records.append((*texts, discs))
    return records


def panel(lines, left, top, right, bottom):
    """The text of a panel, one string a line, trailing blanks dropped."""
    return [line[left - 1:right].rstrip() for line in lines[top - 1:bottom]]


def block(number, artist, title, label, discs):
    """The six lines of the record block of one record, as panel() gives
    them (an empty text leaves no blanks after its name)."""
    return [line.rstrip() for line in (
        "", " Record: %d" % number, " Artist: " + artist, " Title:  " + title,
        " Label:  " + label, " Discs:  %d" % discs)]


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def _apply_sgr(style, parameters):
    codes = [int(p) if p else 0 for p in re.split("[;:]", parameters)] if parameters else [0]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            style.update(fg=None, bg=None, bold=False, reverse=False)
        elif code == 1:
            style["bold"] = True
        elif code == 22:
            style["bold"] = False
        elif code == 7:
            style["reverse"] = True
        elif code == 27:
            style["reverse"] = False
        elif 30 <= code <= 37:
            style["fg"] = code - 30
        elif 90 <= code <= 97:
            style["fg"] = code - 90 + 8
        elif code == 39:
            style["fg"] = None
        elif 40 <= code <= 47:
            style["bg"] = code - 40
        elif 100 <= code <= 107:
            style["bg"] = code - 100 + 8
        elif code == 49:
            style["bg"] = None
        elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            style["fg" if code == 38 else "bg"] = codes[i + 2]
            i += 2
        i += 1


def parse_cells(coloured, width):
    """capture-pane -e output as rows of Cell; cells tmux left out are default ones."""
    style = dict(fg=None, bg=None, bold=False, reverse=False)
    rows = []
    for line in coloured.split("\n")[:-1]:
        row = []
        position = 0
        while position < len(line):
            match = _SGR.match(line, position)
            if match:
                _apply_sgr(style, match.group(1))
                position = match.end()
                continue
            row.append(Cell(line[position], **style))
            position += 1
        rows.append((row + [DEFAULT_CELL] * width)[:width])
    return rows


def _settle(master, output, timeout):
    """Adds what the program shows to output until it has been quiet a
    while: it has dealt with the keys typed so far and waits for the next.
    False once the program has closed its side of the terminal."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if not select.select([master], [], [], 0.3)[0]:
            return True
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO: the program has closed its side
            return False
        if not chunk:
            return False
        output += chunk
    return True


def run_on_pty(keys_after_start="", env=None, wait_for=None, timeout=10.0, close_after=False,
               cwd=None):
    """Runs quilo with its standard input and output on a fresh pseudo-terminal
    of 80x25 (not its controlling terminal, so no SIGHUP ever comes), in cwd
    (a new folder if not given), and gives (exit status, bytes it wrote to
    the terminal, its stderr).

    Once `wait_for` (bytes) has appeared in the output, `keys_after_start`
    is typed: a text, or a list of texts, each once the program has shown
    its answer to the one before, as a person would type. With close_after,
    the terminal is then closed under it, once it has dealt with the last.
    Each of these steps, and the end, may take `timeout` seconds.
    """
    keys = [keys_after_start] if isinstance(keys_after_start, (str, bytes)) else keys_after_start
    keys = [text.encode() if isinstance(text, str) else text for text in keys if text]
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color")
    environment.update(env or {})
    environment = {k: v for k, v in environment.items() if v is not None}
    program = subprocess.Popen([QUILO], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                               env=environment, start_new_session=True,
                               cwd=cwd or tempfile.mkdtemp(prefix="quilo-pty-"))
    os.close(slave)
    output = bytearray()
    try:
        open_ = True
        deadline = time.monotonic() + timeout
        while open_ and wait_for is not None and wait_for not in output:
            if time.monotonic() > deadline:
                raise AssertionError("%r never came on the pty; quilo wrote %r"
                                     % (wait_for, bytes(output[-400:])))
            open_ = _settle(master, output, 0.05) and program.poll() is None
        for text in keys if open_ else []:
            if not _settle(master, output, timeout):
                break
            os.write(master, text)
        if close_after:
            _settle(master, output, timeout)
            os.close(master)
            master = None
        deadline = time.monotonic() + timeout
        while master is not None and _settle(master, output, 0.05):
            if program.poll() is not None:
                _settle(master, output, timeout)  # what it wrote last
                break
            if time.monotonic() > deadline:
                raise AssertionError("quilo did not end on the pty; it wrote %r"
                                     % bytes(output[-400:]))
        status = program.wait(timeout=max(0.1, deadline - time.monotonic()))
    except BaseException:
        program.send_signal(signal.SIGKILL)
        program.wait()
        raise
    finally:
        if master is not None:
            os.close(master)
    with program.stderr:
        return status, bytes(output), program.stderr.read().decode(errors="replace")
