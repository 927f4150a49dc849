"""Helpers shared by the end-to-end tests: free ports, waiting, starting the service, PPM pages
and the check that the private CUPS scheduler runs."""

import os
import socket
import subprocess
import sys
import time
import unittest

SKIP = 77


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def children_of(pid):
    """The processes whose parent is pid."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % name) as f:
                stat = f.read()
        except OSError:
            continue
        # The command name is in parentheses and may hold blanks; the parent follows the state.
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append(int(name))
    return found


def start_service(program_dir, home, port, output=subprocess.DEVNULL, offscreen=True,
                  environment=None):
    """vy-service with its own home and port and the viewers it starts offscreen (or, without
    `offscreen`, with no display at all), and `environment` added, once it listens; RuntimeError
    (the process killed) when it does not within 20 s."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update(HOME=home, TMPDIR=home, VY_HTTP_PORT=str(port), QT_QPA_PLATFORM="offscreen")
    env.update(environment or {})
    if not offscreen:
        env.update(QT_QPA_PLATFORM="", DISPLAY="", WAYLAND_DISPLAY="")
    service = subprocess.Popen([os.path.join(program_dir, "vy-service")], env=env,
                               stdout=output, stderr=subprocess.STDOUT)

    def listening():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return True
        except OSError:
            return False
    if not wait_for(listening, 20):
        service.kill()
        service.wait()
        raise RuntimeError("the service did not start")
    return service


def read_ppm(path):
    """Width, height and the RGB bytes of a binary PPM as pdftoppm writes it."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    return int(fields[1]), int(fields[2]), data[pos:]


def main():
    """Runs the tests of the calling module on the private scheduler. Without it the test is
    skipped (exit code 77), or fails when VY_REQUIRE_ALL_TOOLS is set: scripts/test.sh starts the
    scheduler and sets it, so there a missing one is a failure, not a skip."""
    if not os.environ.get("CUPS_SERVER") or not os.environ.get("VY_CUPS_RECORD_DIR"):
        if os.environ.get("VY_REQUIRE_ALL_TOOLS", "0") not in ("", "0"):
            print("failed: the private CUPS scheduler is not running (scripts/cupsd-test.sh)")
            sys.exit(1)
        print("skipped: the private CUPS scheduler is not running (scripts/cupsd-test.sh)")
        sys.exit(SKIP)
    unittest.main(module="__main__")
