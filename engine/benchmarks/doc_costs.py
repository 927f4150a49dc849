#!/usr/bin/env python3
"""What a whole print run costs the viewer at the document work limit (DocumentWorkLimit,
default 3000000): the pages of page_costs.py, each one that just reaches the page work limit,
made into documents that spend the document's whole limit in three ways, and each drawn to PDF
by `vyprint DOC -pdf OUT` as a whole process:

  pages        the page repeated, as many pages as pass the document's limit: the run is stopped
               there (exit 1, no PDF), after spending all of it
  copies       the page with as many copies as fit within the limit: the run prints them all
  backgrounds  the page hidden, drawn as the background of as many pages as pass the limit

A page costs its rendering and every sheet drawn from it what its page budget counted (read
from the viewer's log), so each shape ends within the limit's work; the figures say how long
that takes. Run beside page_costs.py, which gives the same pages one at a time.

usage: doc_costs.py [--vyprint PATH] [--runs N] [--limit UNITS] [NAME ...]
  --vyprint PATH  the viewer measured (default build/bin/vyprint)
  --runs N        runs per document (default 3; the figures are medians)
  --limit UNITS   the document work limit, set in the viewer's settings (default 3000000)
  NAME ...        only the cases whose names start with one of these
Nothing here asserts a figure: it reports.
"""
import argparse
import glob
import os
import re
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_costs  # noqa: E402

DEFAULT_LIMIT = 3000000


def page_cost(viewer, document, folder):
    """The work that the viewer charged the document's first page, from its log."""
    shutil.rmtree(viewer.logs, ignore_errors=True)
    viewer.run(document, os.path.join(folder, "probe.pdf"))
    for log in glob.glob(os.path.join(viewer.logs, "*.log")):
        with open(log, encoding="utf-8", errors="replace") as f:
            found = re.search(r"page work:(\d+)/", f.read())
            if found:
                return int(found.group(1))
    return None


def shapes(text, cost, limit):
    """The three documents of a one-page document `text` whose page costs `cost`."""
    head, rest = text.split("<page>", 1)
    body, tail = rest.rsplit("</page>", 1)
    count = limit // (2 * cost) + 2  # each page rendered and drawn once
    yield "pages", head + ("<page>" + body + "</page>") * count + tail
    copies = max(1, limit // cost - 2)  # rendered once, drawn `copies` times
    yield "copies", f"{head}<page copy='{copies}'>{body}</page>{tail}"
    # A background costs 100 more than the page it draws.
    backgrounds = limit // (2 * (cost + 100)) + 2
    yield "backgrounds", (head + "<page id='form' type='hidden'>" + body + "</page>" +
                          "<page><background id='form'/><svg/></page>" * backgrounds + tail)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vyprint", default=os.path.join(page_costs.TOP, "build/bin/vyprint"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--limit", type=int, default=DEFAULT_LIMIT)
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    if not os.access(args.vyprint, os.X_OK):
        sys.exit(f"doc_costs.py: {args.vyprint} is missing: build first (scripts/build.sh)")
    work = tempfile.mkdtemp(prefix="vy-doc-costs-")
    try:
        finder = page_costs.Viewer(args.vyprint, work, logged=True)
        viewer = page_costs.Viewer(args.vyprint, work, logged=False)
        for each, logged in ((finder, True), (viewer, False)):
            with open(os.path.join(each.home, ".config", "vyr", "vyr2.ini"), "w") as f:
                f.write("[Software\\\\vyr2]\n" + ("log=1\n" if logged else "") +
                        f"DocumentWorkLimit={args.limit}\n")
        print(f"Each document spends DocumentWorkLimit {args.limit}; medians of {args.runs} "
              "whole-process runs of `vyprint DOC -pdf OUT` (exit 1: stopped at the limit).")
        print("| case | page units | shape | document MB | s / peak MiB / PDF MB |")
        print("|---|---|---|---|---|")
        for name, case in page_costs.CASES:
            if args.names and not any(name.startswith(p) for p in args.names):
                continue
            n = page_costs.find_n(case, finder, work)
            if n is None:
                continue
            text = case(n)
            document = os.path.join(work, "doc.xml")
            with open(document, "w", encoding="utf-8") as f:
                f.write(text)
            cost = page_cost(finder, document, work)
            if not cost:
                print(f"| {name} | no cost logged | | | |")
                continue
            for shape, doc in shapes(text, cost, args.limit):
                with open(document, "w", encoding="utf-8") as f:
                    f.write(doc)
                pdf = os.path.join(work, "out.pdf")
                if os.path.exists(pdf):
                    os.remove(pdf)
                seconds, peak, size, failed = page_costs.measure(viewer, document, pdf, args.runs)
                row = (f"| {name} | {cost} | {shape} | {os.path.getsize(document) / 1e6:.2f} | "
                       f"{seconds:.2f} / {peak:.0f} / {size / 1e6:.2f}")
                print(row + (f" (exit {failed[0]}) |" if failed else " |"), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
