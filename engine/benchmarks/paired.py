#!/usr/bin/env python3
"""Times two whole processes against each other: A and B run in turn (A B A B ...), each run
from its start to its exit, start-up included (both under GNU time, which reports the peak
memory of the run's largest process). A side may be several commands run one after another (their times add up).

Usage: paired.py RUNS --a CMD [--a CMD ...] --b CMD [--b CMD ...]
Prints one line: A's median ms, B's median ms, the median of the pair-by-pair ratios A/B, A's
median peak MiB, B's median peak MiB.
"""
import os
import shlex
import statistics
import sys
import tempfile
import time


QUIET = [(os.POSIX_SPAWN_OPEN, fd, os.devnull, os.O_RDWR, 0) for fd in (0, 1, 2)]


def run(commands):
    """Wall seconds and peak MiB of the commands run one after another."""
    seconds = 0.0
    peak = 0.0
    for command in commands:
        # GNU time reports the peak: a child forked from this interpreter would count the
        # interpreter's own memory.
        with tempfile.NamedTemporaryFile("r") as memory:
            argv = ["/usr/bin/time", "-f", "%M", "-o", memory.name] + shlex.split(command)
            start = time.monotonic()
            pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=QUIET)
            _, status = os.waitpid(pid, 0)
            seconds += time.monotonic() - start
            code = os.waitstatus_to_exitcode(status)
            if code != 0:
                sys.exit(f"paired.py: '{command}' failed ({code})")
            peak = max(peak, int(memory.read().split()[-1]) / 1024)  # KiB
    return seconds, peak


def main():
    args = sys.argv[1:]
    if len(args) < 5:
        sys.exit(__doc__)
    runs = int(args[0])
    sides = {"--a": [], "--b": []}
    for flag, command in zip(args[1::2], args[2::2]):
        sides[flag].append(command)
    run(sides["--a"])  # one warm-up each, not counted
    run(sides["--b"])
    a, b = [], []
    for _ in range(runs):
        a.append(run(sides["--a"]))
        b.append(run(sides["--b"]))
    ratio = statistics.median(x[0] / y[0] for x, y in zip(a, b))
    print(f"{statistics.median(x[0] for x in a) * 1000:.1f} "
          f"{statistics.median(y[0] for y in b) * 1000:.1f} {ratio:.2f} "
          f"{statistics.median(x[1] for x in a):.1f} {statistics.median(y[1] for y in b):.1f}")


if __name__ == "__main__":
    main()
