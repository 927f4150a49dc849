#!/usr/bin/python3
"""The generative cost check's short seed set: documents composed at random from every element
kind and every way to repeat one, drawn to PDF by the real viewer (and a few shapes also as
pixels, by vyrender), whose CPU time, peak memory and PDF size per charged unit must stay within
the bounds of engine/benchmarks/cost_check.py (which explains them, and runs longer seed sets:
--seeds, --minutes).

The first seeds hold every kind and every repeat at least once. A failure prints each failing
document's make-up, figures and the folder that keeps it.
"""

import os
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(TOP, "engine", "benchmarks"))
import cost_check  # noqa: E402

PROGRAM_DIR = os.environ.get("VY_PROGRAM_DIR") or os.path.join(TOP, "build", "bin")

if __name__ == "__main__":
    sys.argv = [sys.argv[0], "--vyprint", os.path.join(PROGRAM_DIR, "vyprint"),
                "--seeds", "0-27", "--jobs", "2"] + sys.argv[1:]
    sys.exit(cost_check.main())
