"""The VELOR Jupyter kernel: one headless VELOR run per notebook.

Each cell's lines go to VELOR as typed lines, one at each wait for input
(VELOR says when it waits: the VELOR_READY_MARKER protocol of its headless
console).  The cell shows what the command window showed, then the lines of
the print file written during the cell that the window did not show (the
reports), then every picture the cell wrote (W: PNG, G: SVG).  A cell in
which an error menu opened fails with the error's text; warnings are shown
and the cell succeeds.
"""

import base64
import difflib
import os
import re
import select
import shutil
import signal
import subprocess
import time

from ipykernel.kernelbase import Kernel

__version__ = "1.0"

READY = "@@VELOR-READY@@"
PRINT_FILE = "velor.prt"
LIBRARY_FILE = "velor.mlb"
# The pictures W and G write into the working folder.
PICTURE = re.compile(r"^velor\d{3}\.(png|svg)$")
# How standard error tells an error menu and a warning of the run.
ERROR_LINE = re.compile(r"^velor: [^:]*:\d+: error \d+")
# After an interrupt: how long the command in progress has to reach its next
# wait before the run is ended as Ctrl-C ends a headless run.
INTERRUPT_GRACE = 2.0


def find_program():
    """The velor program: VELOR_PROGRAM, then PATH."""
    named = os.environ.get("VELOR_PROGRAM")
    if named:
        return named
    found = shutil.which("velor")
    if found:
        return found
    raise RuntimeError("velor: the program was not found (set VELOR_PROGRAM or put velor on PATH)")


class VelorRun:
    """One headless VELOR process and the ends of its pipes."""

    def __init__(self, folder):
        self.folder = folder
        env = dict(os.environ, VELOR_READY_MARKER=READY)
        # A process group of its own: the notebook's interrupt reaches the
        # kernel, which decides what VELOR gets.
        self.proc = subprocess.Popen(
            [find_program(), "interactive", "--headless", PRINT_FILE, LIBRARY_FILE],
            cwd=folder, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, start_new_session=True)
        self.out_buf = b""
        self.err_buf = b""
        self.waiting = None  # "key" or "line" while VELOR waits for input

    def alive(self):
        return self.proc.poll() is None

    def send(self, line):
        self.waiting = None
        self.proc.stdin.write(line.encode("utf-8") + b"\n")
        self.proc.stdin.flush()

    def _drain(self, stream, timeout):
        """Reads what the stream has within timeout; False at its end."""
        ready, _, _ = select.select([stream], [], [], timeout)
        if not ready:
            return True
        data = os.read(stream.fileno(), 65536)
        if not data:
            return False
        if stream is self.proc.stdout:
            self.out_buf += data
        else:
            self.err_buf += data
        return True

    def until_wait(self, out_lines, err_lines, deadline=None):
        """Collects output until VELOR waits for input or ends.

        Returns "wait", "ended", or "timeout" when the deadline passed."""
        streams = [self.proc.stdout, self.proc.stderr]
        while True:
            self._take_lines(out_lines, err_lines)
            if self.waiting:
                # Standard error of the command was written before the marker:
                # whatever is in its pipe belongs to this command.
                while self._pending(self.proc.stderr):
                    if not self._drain(self.proc.stderr, 0):
                        break
                self._take_lines(out_lines, err_lines)
                return "wait"
            if not streams:
                self.proc.wait()
                self._take_lines(out_lines, err_lines, final=True)
                return "ended"
            timeout = None if deadline is None else max(0.0, deadline - time.monotonic())
            ready, _, _ = select.select(streams, [], [], timeout)
            if not ready:
                return "timeout"
            for stream in ready:
                data = os.read(stream.fileno(), 65536)
                if not data:
                    streams.remove(stream)
                elif stream is self.proc.stdout:
                    self.out_buf += data
                else:
                    self.err_buf += data

    def _pending(self, stream):
        ready, _, _ = select.select([stream], [], [], 0)
        return bool(ready)

    def _take_lines(self, out_lines, err_lines, final=False):
        while b"\n" in self.out_buf:
            raw, self.out_buf = self.out_buf.split(b"\n", 1)
            text = raw.decode("utf-8", "replace")
            if text.startswith(READY + " "):
                self.waiting = text[len(READY) + 1:].strip()
            else:
                out_lines.append(text)
        while b"\n" in self.err_buf:
            raw, self.err_buf = self.err_buf.split(b"\n", 1)
            err_lines.append(raw.decode("utf-8", "replace"))
        if final:
            if self.out_buf:
                out_lines.append(self.out_buf.decode("utf-8", "replace"))
            if self.err_buf:
                err_lines.append(self.err_buf.decode("utf-8", "replace"))
            self.out_buf = self.err_buf = b""

    def finish(self):
        """Ends the run through its stop sequence (the end of its input)."""
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            stream.close()


def print_file_sizes(folder):
    """The sizes of the folder's print files: velor.prt, and any other that
    newfiles may continue the log in."""
    sizes = {}
    try:
        names = os.listdir(folder)
    except OSError:
        return sizes
    for name in names:
        if name.lower().endswith(".prt"):
            try:
                sizes[name] = os.path.getsize(os.path.join(folder, name))
            except OSError:
                pass
    return sizes


def read_print_files(folder, before):
    """The lines the print files got since `before` (their sizes then), the
    file written first first."""
    grown = []
    for name, size in print_file_sizes(folder).items():
        start = before.get(name, 0)
        if size > start:
            try:
                grown.append((os.stat(os.path.join(folder, name)).st_mtime_ns, name, start))
            except OSError:
                pass
    lines = []
    for _, name, start in sorted(grown):
        try:
            with open(os.path.join(folder, name), "rb") as f:
                f.seek(start)
                data = f.read()
        except OSError:
            continue
        # The print file holds UTF-8 text (the graphic characters of the
        # marker and the box lines in their Unicode forms).
        lines.extend(data.decode("utf-8", "replace").splitlines())
    return lines


def pictures(folder):
    found = {}
    try:
        names = os.listdir(folder)
    except OSError:
        return found
    for name in names:
        if PICTURE.match(name):
            try:
                found[name] = os.stat(os.path.join(folder, name)).st_mtime_ns
            except OSError:
                pass
    return found


# The prompt before an echoed command line in the command window.
PROMPT = re.compile(r"^<[^>]*>\s?")


def merged(window, printed):
    """The command window's lines with the print file's lines of the cell
    that the window did not show (the reports) put where they were written."""
    shown = [PROMPT.sub("", line).strip() for line in window]
    plain = [line.strip() for line in printed]
    out = []
    matcher = difflib.SequenceMatcher(None, shown, plain, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag in ("equal", "delete", "replace"):
            out.extend(window[i1:i2])
        if tag in ("insert", "replace"):
            out.extend(printed[j1:j2])
    return out


# The key names the headless console reads as one key press.
KEY_LINES = {"<Esc>", "<Up>", "<Down>", "<Left>", "<Right>", "<Home>", "<End>", "<PgUp>", "<PgDn>",
             "<Enter>", "<Tab>", "<Ins>", "<Del>", "<Backspace>"}


def line_is_a_key(line):
    """True when the headless console takes the line as one key press."""
    line = line.rstrip()
    return len(line) <= 1 or line in KEY_LINES or line.lower() in ("yes", "no")


# What a cell is told when VELOR waits for a key at a line that is no key.
HELD_KEY_WAIT = ("VELOR waits for a key: the help viewer, the plot view or a menu is open, and %r is "
                 "no key, so neither it nor the lines after it were sent.  Leave the view or menu "
                 "first, with its keys one a line (<Esc> or Q leaves the help viewer, the plot view "
                 "and the review; <Enter> goes on at the autopause and mode menus; E leaves the DOS "
                 "operations menu), then run the lines again.")


def cell_lines(code):
    lines = code.split("\n")
    while lines and lines[-1].strip() == "":
        lines.pop()
    return [line.rstrip("\r") for line in lines]


class VelorKernel(Kernel):
    implementation = "velor_kernel"
    implementation_version = __version__
    language = "velor"
    language_version = "1.0"
    language_info = {
        "name": "velor",
        "mimetype": "text/x-velor",
        "file_extension": ".dat",
    }
    banner = "VELOR: a matrix interpreter for structural finite-element work"

    def __init__(self, **kwargs):
        super().__init__(**kwargs)
        self.folder = os.getcwd()
        self.run = None
        self.startup_text = []
        self.error_menu_shown = False

    # --- the run ---------------------------------------------------------

    def _start(self):
        self.run = VelorRun(self.folder)
        # An error menu of an earlier cell makes the session's exit status 1.
        self.error_menu_shown = False
        out, err = [], []
        state = self.run.until_wait(out, err)
        if state == "wait":
            # The start-up question: Enter continues.
            self.run.send("")
            state = self.run.until_wait(out, err)
        if state != "wait":
            text = "\n".join(out + err)
            self.run.finish()
            self.run = None
            if not os.access(self.folder, os.W_OK):
                # A notebook opened where it was installed, say.
                text += ("\nVELOR writes its print file and library in the notebook's folder, %s, "
                         "which cannot be written: copy the notebook to a folder of your own and "
                         "open it there." % self.folder)
            raise RuntimeError("VELOR did not start:\n" + text)

    def do_shutdown(self, restart):
        if self.run is not None:
            self.run.finish()
            self.run = None
        return {"status": "ok", "restart": restart}

    # --- cells -----------------------------------------------------------

    def _stream(self, name, text):
        if text and not self.silent:
            self.send_response(self.iopub_socket, "stream", {"name": name, "text": text})

    def _show_picture(self, name):
        path = os.path.join(self.folder, name)
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            return
        if name.endswith(".png"):
            bundle = {"image/png": base64.b64encode(data).decode("ascii"), "text/plain": name}
        else:
            bundle = {"image/svg+xml": data.decode("utf-8", "replace"), "text/plain": name}
        self.send_response(self.iopub_socket, "display_data",
                           {"data": bundle, "metadata": {}})

    def do_execute(self, code, silent, store_history=True, user_expressions=None,
                   allow_stdin=False):
        self.silent = silent
        if self.run is None or not self.run.alive():
            if self.run is not None:
                # Ended between cells (killed from outside): its matrices and
                # model are gone, which the cell must not hide.
                self.run.finish()
                self._stream("stderr", "(the VELOR session had ended (exit status %s); a new one starts: "
                                       "the matrices and the model of the old one are gone)\n"
                             % self.run.proc.returncode)
            try:
                self._start()
            except Exception as exc:  # the program is missing or would not start
                return self._failed("VELOR", str(exc))
        run = self.run
        print_start = print_file_sizes(self.folder)
        pictures_before = pictures(self.folder)
        window, errors = [], []
        state = "wait"
        interrupted = False
        held = None  # a line that is no key, met where VELOR waits for a key
        lines = cell_lines(code)
        sent = 0
        try:
            for line in lines:
                # Sent there, it would be taken as its first letter, and the
                # command it is would be lost unseen.
                if run.waiting == "key" and not line_is_a_key(line):
                    held = line
                    break
                run.send(line)
                sent += 1
                state = run.until_wait(window, errors)
                if state != "wait":
                    break
        except KeyboardInterrupt:
            interrupted = True
            # Let the command in progress reach its next wait; a run that
            # does not is ended, as Ctrl-C ends a headless run.
            state = run.until_wait(window, errors, time.monotonic() + INTERRUPT_GRACE)
            if state == "timeout":
                os.killpg(run.proc.pid, signal.SIGINT)
                state = run.until_wait(window, errors, time.monotonic() + 5)
        except BrokenPipeError:
            state = run.until_wait(window, errors)

        printed = read_print_files(self.folder, print_start)
        text = "\n".join(merged(window, printed))
        self._stream("stdout", text + "\n" if text else "")
        after = pictures(self.folder)
        for name in sorted(after):
            if pictures_before.get(name) != after[name]:
                self._show_picture(name)

        failures = [e for e in errors if ERROR_LINE.match(e)]
        # The exit status an end of the session with no fault of its own has.
        clean_ends = (0, 1, 3) if self.error_menu_shown else (0, 3)
        if failures:
            self.error_menu_shown = True
        others = [e for e in errors if not ERROR_LINE.match(e)]
        if others:
            self._stream("stderr", "\n".join(others) + "\n")
        if state != "wait":
            run.finish()
            self.run = None
            # Lines after the end of the session (after a stop) are not run:
            # that is told, not left to be found missing.
            unsent = len(lines) - sent
            left = "" if unsent == 0 else "; %d line%s after it %s not run" % (
                unsent, "" if unsent == 1 else "s", "was" if unsent == 1 else "were")
            if not interrupted and not failures and not unsent and run.proc.returncode in clean_ends:
                self._stream("stdout", "(the VELOR session ended%s; the next cell starts a new one)\n" % left)
                return self._ok()
            failures.append("the VELOR session ended (exit status %s)%s; the next cell starts a new one"
                            % (run.proc.returncode, left))
        if run.waiting == "key" and held is None:
            self._stream("stdout", "(VELOR waits for a key: the help viewer, the plot view or a menu is "
                                   "open, and the next cell's lines are its keys)\n")
        if interrupted:
            # What the interrupt left undone, and a session it ended, are told.
            unsent = len(lines) - sent
            told = ["(interrupted: %d line%s of the cell %s not sent)"
                    % (unsent, "" if unsent == 1 else "s", "was" if unsent == 1 else "were")]
            self._stream("stderr", "\n".join(told + failures) + "\n")
            return {"status": "abort", "execution_count": self.execution_count}
        if held is not None:
            failures.append(HELD_KEY_WAIT % held)
        if failures:
            return self._failed("VELOR error", "\n".join(failures))
        return self._ok()

    def _ok(self):
        return {"status": "ok", "execution_count": self.execution_count,
                "payload": [], "user_expressions": {}}

    def _failed(self, name, value):
        if not self.silent:
            self.send_response(self.iopub_socket, "error",
                               {"ename": name, "evalue": value, "traceback": [value]})
        return {"status": "error", "execution_count": self.execution_count,
                "ename": name, "evalue": value, "traceback": [value]}

    def do_is_complete(self, code):
        return {"status": "complete"}
