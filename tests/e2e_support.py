"""Helpers shared by the end-to-end tests: free ports, waiting, PPM pages and the check that
the private CUPS scheduler runs."""

import os
import socket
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
