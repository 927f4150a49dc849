"""One run of `vyprint DOC -pdf OUT` as a whole process, measured and contained, for the cost
scripts (cost_check.py, hostile_docs.py).

A run gets a home of its own (the viewer's settings file there, its log switched on so that the
units the run was charged can be read back), a hard time limit (the process group is killed), a
limit on its address space and one on the size of any file it writes, so that a document that
escapes the viewer's limits ends as a failed run instead of taking the machine. The figures come
from the kernel's accounting of the viewer alone, through a small process that starts it and
reports what it used (GNU time, or `measured`'s own stand-in where it is missing): CPU time (user
and system), peak resident memory, plus the wall time and the PDF's size."""
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

MIB = 1024 * 1024
GNU_TIME = "/usr/bin/time"

_PAGE_WORK = re.compile(r"page work:(\d+)/(\d+)")
_DOCUMENT_WORK = re.compile(r"document work:(\d+)")


# GNU time's stand-in: runs the command after the file's name and writes what it used into that
# file as `time -f "%U %S %M" -o FILE` does (peak in KiB), with the same line for a signal.
_STAND_IN = """import os, sys
pid = os.fork()
if pid == 0:
    try:
        os.execvp(sys.argv[2], sys.argv[2:])
    finally:
        os._exit(127)
_, status, usage = os.wait4(pid, 0)
with open(sys.argv[1], "w") as f:
    if os.WIFSIGNALED(status):
        f.write(f"Command terminated by signal {os.WTERMSIG(status)}\\n")
    f.write(f"{usage.ru_utime} {usage.ru_stime} {usage.ru_maxrss}\\n")
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
"""


def measured(command, usage_path):
    """`command` started through a small process that writes "USER SYSTEM PEAK_KIB" of it alone
    into `usage_path`. A process started from this interpreter would count the interpreter's own
    memory in its peak (the kernel carries a process's peak across fork and exec); one started
    from a small process counts only that one's few megabytes."""
    if os.access(GNU_TIME, os.X_OK):
        return [GNU_TIME, "-f", "%U %S %M", "-o", usage_path] + command
    return [sys.executable, "-S", "-c", _STAND_IN, usage_path] + command


class Run:
    """What one run did: `status` is "exit N", "signal NAME" or "timeout"."""

    def __init__(self):
        self.status = ""
        self.code = None
        self.wall = self.cpu = self.peak_mib = 0.0
        self.pdf_bytes = 0
        self.units = None  # the run's total, as its log reports it
        self.pages = []  # each rendered page's cost, in order
        self.cut = False  # a page was cut by a work limit
        self.stderr = ""

    def row(self):
        # A viewer that reports no total (an older build, a run that was killed) shows what its
        # pages reported, marked so.
        units = str(self.units) if self.units is not None else (
            f"~{sum(self.pages)}" if self.pages else "?")
        count = self.units if self.units is not None else sum(self.pages)
        per_unit = f"{self.cpu / count * 1e6:6.1f} us/unit" if count else " " * 13
        return (f"{self.wall:7.2f} s wall {self.cpu:7.2f} s cpu {self.peak_mib:7.0f} MiB "
                f"{self.pdf_bytes / MIB:8.1f} MiB pdf  {units:>8} units {per_unit}  "
                f"{self.status}")


class Viewer:
    """A viewer binary run in a home of its own, with `settings` in its section of vyr2.ini."""

    def __init__(self, binary, home, settings=None, logged=True):
        self.binary = os.path.abspath(binary)
        self.home = home
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        self.env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local/share"), TMPDIR=home,
                        QT_QPA_PLATFORM="offscreen", DISPLAY="", WAYLAND_DISPLAY="")
        config = os.path.join(home, ".config", "vyr")
        os.makedirs(config, exist_ok=True)
        lines = ["[Software\\\\vyr2]"] + (["log=1"] if logged else [])
        lines += [f"{k}={v}" for k, v in (settings or {}).items()]
        with open(os.path.join(config, "vyr2.ini"), "w") as f:
            f.write("\n".join(lines) + "\n")
        self.logs = os.path.join(home, ".local/share/vyr/vyr-debug")

    def run(self, document, pdf, cwd=None, timeout=60.0, address_space=4096 * MIB,
            file_size=2048 * MIB, arguments=None):
        """Runs the viewer on `document` (relative names resolved from `cwd`) and measures it.
        `arguments` replaces the viewer's own ("DOC -pdf OUT") for another program of the
        project that writes `pdf` (which may then be any file) and its units to stderr."""
        shutil.rmtree(self.logs, ignore_errors=True)
        if os.path.exists(pdf):
            os.remove(pdf)

        err_path, usage_path = pdf + ".stderr", pdf + ".usage"
        result = Run()
        # prlimit sets the limits and becomes the viewer (no preexec_fn: the check runs viewers
        # from several threads).
        command = measured(["/usr/bin/prlimit", f"--as={address_space}", f"--fsize={file_size}",
                            "--core=0", self.binary] + (arguments or [document, "-pdf", pdf]),
                           usage_path)
        with open(err_path, "wb") as err:
            start = time.monotonic()
            child = subprocess.Popen(
                command, cwd=cwd, env=self.env, stdin=subprocess.DEVNULL,
                stdout=subprocess.DEVNULL, stderr=err, start_new_session=True)
            expired = threading.Event()

            def kill():
                # The viewer first, so that GNU time still reports what it used; then the rest.
                expired.set()
                try:
                    with open(f"/proc/{child.pid}/task/{child.pid}/children") as f:
                        for pid in f.read().split():
                            os.kill(int(pid), signal.SIGKILL)
                    time.sleep(1)
                except (OSError, ValueError):
                    pass
                try:
                    os.killpg(child.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            timer = threading.Timer(timeout, kill)
            timer.start()
            _, status, usage = os.wait4(child.pid, 0)
            timer.cancel()
            child.returncode = 0  # reaped here; keeps Popen from waiting again
            result.wall = time.monotonic() - start
        # The small process's own figures until its report is read (it always writes one unless
        # it was killed itself): the CPU time is the viewer's too, the peak only about it.
        result.cpu = usage.ru_utime + usage.ru_stime
        result.peak_mib = usage.ru_maxrss / 1024
        code = os.WEXITSTATUS(status) if os.WIFEXITED(status) else None
        lines = []
        if os.path.exists(usage_path):
            with open(usage_path) as f:
                lines = f.read().splitlines()
            os.remove(usage_path)
        figures = lines[-1].split() if lines else []
        if len(figures) == 3:  # the small process ran the viewer to its end
            result.cpu = float(figures[0]) + float(figures[1])
            result.peak_mib = int(figures[2]) / 1024
            killed = [line for line in lines if "terminated by signal" in line]
            if killed:
                status, code = None, None
                result.status = "signal " + signal.Signals(int(killed[0].split()[-1])).name
        if expired.is_set():
            result.status = "timeout"
        elif os.WIFSIGNALED(status or 0):
            result.status = "signal " + signal.Signals(os.WTERMSIG(status)).name
        elif code is not None:
            result.code = code
            result.status = f"exit {code}"
        result.pdf_bytes = os.path.getsize(pdf) if os.path.exists(pdf) else 0
        with open(err_path, "rb") as f:
            result.stderr = f.read()[-4000:].decode("utf-8", "replace")
        os.remove(err_path)
        self._read_log(result)
        return result

    def _read_log(self, result):
        for log in sorted(glob.glob(os.path.join(self.logs, "*.log*"))):
            with open(log, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if "page cut" in line:
                        result.cut = True
                    found = _PAGE_WORK.search(line)
                    if found:
                        result.pages.append(int(found.group(1)))
                        continue
                    found = _DOCUMENT_WORK.search(line)
                    if found:
                        result.units = int(found.group(1))
