"""The real quilo binary in tmux at exactly 80x25: keys in, screens out.

Each session has its own tmux socket and kills only its own server.
"""
import os
import shlex
import subprocess
import tempfile
import time

QUILO = os.environ.get("QUILO", "quilo")


class Quilo:
    """One run of quilo in a tmux pane, in a working directory of its own."""

    def __init__(self, cwd=None, width=80, height=25, env=None):
        self.cwd = cwd or tempfile.mkdtemp(prefix="quilo-e2e-")
        self.socket = "quilo-e2e-%d-%d" % (os.getpid(), id(self))
        self.status_file = os.path.join(tempfile.mkdtemp(prefix="quilo-status-"), "status")
        command = "%s; echo $? > %s; sleep 600" % (
            shlex.quote(QUILO), shlex.quote(self.status_file))
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", TERM="xterm-256color")
        environment.update(env or {})
        self._tmux("new-session", "-d", "-x", str(width), "-y", str(height),
                   "-c", self.cwd, command, env=environment)

    def _tmux(self, *args, env=None, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                              env=env, check=check, capture_output=True, text=True)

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
        return out.split("\n")[:-1]

    def coloured(self):
        """The pane with its colours as escape sequences (capture-pane -e)."""
        return self._tmux("capture-pane", "-p", "-e", "-N").stdout

    def cursor(self):
        """(column, line), 1-based."""
        out = self._tmux("display-message", "-p", "#{cursor_x} #{cursor_y}").stdout.split()
        return int(out[0]) + 1, int(out[1]) + 1

    def wait_for(self, text, timeout=10.0):
        """Waits until the text stands somewhere on the screen; returns the lines."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            if any(text in line for line in lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError("%r never appeared; the screen:\n%s" % (text, "\n".join(lines)))
            time.sleep(0.05)

    def exit_status(self, timeout=10.0):
        """Waits for the program to end and gives its exit status."""
        deadline = time.monotonic() + timeout
        while not os.path.exists(self.status_file) or not open(self.status_file).read().strip():
            if time.monotonic() > deadline:
                raise AssertionError("quilo did not end; the screen:\n%s" % "\n".join(self.lines()))
            time.sleep(0.05)
        return int(open(self.status_file).read())

    def pane_pid(self):
        return int(self._tmux("display-message", "-p", "#{pane_pid}").stdout)

    def kill(self):
        self._tmux("kill-server", check=False)
