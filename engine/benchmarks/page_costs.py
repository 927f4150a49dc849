#!/usr/bin/env python3
"""What one page costs the viewer at the page work limit, for each of the costliest kinds of
work: for every case, a document whose one page reaches the default limit (PageWorkLimit 200000)
is drawn to PDF by `vyprint DOC -pdf OUT` as a whole process, several times, and the median wall
time, the median peak memory (the viewer's own largest resident set, as the kernel accounts it to
the viewer alone: the viewer is started through a small process that reports it) and the PDF's
size are printed.

A case is a function of n that returns the text of a document with n repetitions of its piece.
The n of a case is the first of 64, 128, 256, ... whose page the viewer cuts with its work-limit
warning (read from the viewer's log, switched on for that search only), so each document just
reaches the limit. The cases of engine/benchmarks/page_costs_style.py (the style stage's: rules,
ids, colours, transforms) and of page_costs_query.py (a page's query updates) are added when
those files are there.

usage: page_costs.py [--vyprint PATH] [--also PATH] [--runs N] [--keep FOLDER] [NAME ...]
  --vyprint PATH  the viewer measured, which also finds each n (default build/bin/vyprint)
  --also PATH     another viewer (an older build, say) run on the same documents after it
  --runs N        runs per document and viewer (default 3; the figures are medians)
  --keep FOLDER   writes the documents there and keeps them (default: a temporary folder)
  NAME ...        only the cases whose names start with one of these
Nothing here asserts a figure: it reports.
"""
import argparse
import base64
import glob
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
LIMIT = 200000
PAGE = ("<vyr paper-type='A4'><page><svg xmlns='http://www.w3.org/2000/svg' "
        "xmlns:vyr='urn:vyr' xmlns:xlink='http://www.w3.org/1999/xlink' width='210mm' "
        "height='297mm' viewBox='0 0 2100 2970'>{}</svg></page></vyr>")
GRADIENT = ("<linearGradient id='g'><stop offset='0' stop-color='red'/>"
            "<stop offset='0.5' stop-color='#0c0'/><stop offset='1' stop-color='blue'/>"
            "</linearGradient>")


def page(body):
    return PAGE.format(body)


def spread(i, columns=200, dx=10, dy=9):
    """The place of the i-th small piece on the page: rows of `columns`, wrapping round."""
    return (i % columns) * dx, (i // columns) % (2900 // dy) * dy


def rects(n):
    return page("".join(f"<rect x='{x}' y='{y}' width='8' height='8'/>"
                        for x, y in map(spread, range(n))))


def path_segments(n):
    return page("<path fill='none' stroke='black' d='M0 0" + " L10 10 20 0" * (n // 2 + 1) + "'/>")


def gradient_stops(n):
    stops = "".join(f"<stop offset='{i / n:.6f}' stop-color='#{i % 256:02x}0000'/>"
                    for i in range(n))
    return page(f"<defs><linearGradient id='g'>{stops}</linearGradient></defs>"
                "<rect width='2000' height='2000' fill='url(#g)'/>")


def text_characters(n):
    """One line of n characters, nearly all of them past the page's edge."""
    return page("<text x='10' y='40' font-size='12'>" + "abcdefghij" * (n // 10 + 1) + "</text>")


def glyphs(n):
    """n short lines of ten glyphs each, filled: drawn as glyphs of a glyph font."""
    return page("".join(f"<text x='{(i % 10) * 200}' y='{10 + (i // 10) % 290 * 10}' "
                        f"font-size='8'>abcdefghij</text>" for i in range(n)))


def glyph_outlines(n):
    """The same lines stroked: each glyph an outline path of its own."""
    return page("".join(f"<text x='{(i % 10) * 200}' y='{10 + (i // 10) % 290 * 10}' "
                        f"font-size='8' stroke='black'>abcdefghij</text>" for i in range(n)))


def text_area_word(n):
    """One word of n letters in an area one line high: the letters past the edge break it."""
    return page("<textArea x='10' y='10' width='1500' height='60' font-size='40'>" +
                "a" * n + "</textArea>")


def text_area_glyphs(n):
    """n areas of a hundred small letters in words, every line within its area."""
    words = " ".join(["abcdefghi"] * 10)
    return page("".join(f"<textArea x='{(i % 4) * 500}' y='{(i // 4) % 29 * 100}' width='480' "
                        f"height='100' font-size='8'>{words}</textArea>" for i in range(n)))


def qr_codes(n):
    """QR codes of 1,000 bytes each, a different text each (version 22 at level L)."""
    out = []
    for i in range(n):
        data = (f"{i:08d}-" + "0123456789abcdefghijklmnopqrstuvwxyz" * 28)[:1000]
        x, y = spread(i, 8, 250, 250)
        out.append(f"<vyr:barcode x='{x}' y='{y}' width='240' height='240' type='QR_UTF8' "
                   f"data='{data}'/>")
    return page("".join(out))


def code128(n):
    """Code 128 symbols of 300 digits each, set C."""
    out = []
    for i in range(n):
        data = (f"{i:010d}" * 30)[:300]
        x, y = spread(i, 1, 0, 100)
        out.append(f"<vyr:barcode x='{x}' y='{y}' width='2000' height='90' type='CODE128' "
                   f"startcode='C' data='{data}'/>")
    return page("".join(out))


def gradient_fills(n):
    """n small squares filled with one gradient in bounding-box units."""
    return page(f"<defs>{GRADIENT}</defs>" +
                "".join(f"<rect x='{x}' y='{y}' width='8' height='8' fill='url(#g)'/>"
                        for x, y in map(spread, range(n))))


def gradient_fills_sizes(n):
    """The same with a size of their own each: no two fills paint alike."""
    return page(f"<defs>{GRADIENT}</defs>" +
                "".join(f"<rect x='{x}' y='{y}' width='{8 + i * 1e-4:.4f}' height='8' "
                        f"fill='url(#g)'/>" for i, (x, y) in enumerate(map(spread, range(n)))))


def gradient_fills_user_space(n):
    """The same with a gradient in user units: a gradient of its own for every fill."""
    gradient = GRADIENT.replace("id='g'", "id='g' gradientUnits='userSpaceOnUse' x2='50'")
    return page(f"<defs>{gradient}</defs>" +
                "".join(f"<rect x='{x}' y='{y}' width='8' height='8' fill='url(#g)'/>"
                        for x, y in map(spread, range(n))))


def pattern_fills(n):
    return page("<defs><pattern id='p' width='4' height='4'><circle cx='2' cy='2' r='1.5' "
                "fill='red'/></pattern></defs>" +
                "".join(f"<rect x='{x}' y='{y}' width='8' height='8' fill='url(#p)'/>"
                        for x, y in map(spread, range(n))))


def svg_font_glyph(segments):
    """n uses of one glyph of an SVG font whose outline holds `segments` segments."""
    def case(n):
        outline = "M0 0" + " L10 700 20 0" * (segments // 2)
        return page("<font horiz-adv-x='500'><font-face font-family='heavy' "
                    "units-per-em='1000'/><glyph unicode='A' d='" + outline + "'/></font>"
                    "<text x='10' y='100' font-family='heavy' font-size='1'>" + "A" * n +
                    "</text>")
    return case


STOPS = "".join(f"<stop offset='{i / 99:.4f}' stop-color='#{i * 2:02x}00{255 - i * 2:02x}'/>"
                for i in range(100))


def gradient_stops_sizes(n):
    """A gradient of 100 stops on n fills with a size of their own each."""
    return page(f"<defs><linearGradient id='g'>{STOPS}</linearGradient></defs>" +
                "".join(f"<rect x='{x}' y='{y}' width='{8 + i * 1e-4:.4f}' height='8' "
                        f"fill='url(#g)'/>" for i, (x, y) in enumerate(map(spread, range(n)))))


def gradient_stops_user_space(n):
    """A gradient of 100 stops in user units on n fills: a shading of its own for each."""
    return page(f"<defs><linearGradient id='g' gradientUnits='userSpaceOnUse' x2='5'>{STOPS}"
                "</linearGradient></defs>" +
                "<rect x='10' y='10' width='8' height='8' fill='url(#g)'/>" * n)


def pattern_replays(n):
    """A pattern whose tile holds a path of 50,000 segments, on n fills."""
    tile = "M0 0" + " L1 3 2 0" * 25000
    return page(f"<defs><pattern id='p' width='4' height='4'><path d='{tile}' fill='none' "
                "stroke='red' stroke-width='0.1'/></pattern></defs>" +
                "".join(f"<rect x='{x}' y='{y}' width='8' height='8' fill='url(#p)'/>"
                        for x, y in map(spread, range(n))))


def picture_png(width, height):
    """A PNG of the size as a data URL."""
    raw = b"".join(b"\x00" + bytes([(y * 7) % 256, 90, 160]) * width for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    return "data:;base64," + base64.b64encode(png).decode()


def picture_draws(n):
    """n draws of one picture of 1,000 x 1,000 pixels."""
    href = picture_png(1000, 1000)
    return page("".join(f"<image x='{x}' y='{y}' width='8' height='8' xlink:href='{href}'/>"
                        for x, y in map(spread, range(n))))


def tspans(n, letter=""):
    """n tspans in one text, each empty or holding one letter: each keeps a style of its own."""
    return page("<text x='10' y='40' font-size='12'>" + f"<tspan>{letter}</tspan>" * n +
                "</text>")


def tspans_in_text_area(n, letter=""):
    return page("<textArea x='10' y='10' width='1800' height='2800' font-size='10'>" +
                f"<tspan>{letter}</tspan>" * n + "</textArea>")


def nested_tspans(n, depth=50):
    """Tspans fifty deep around each letter: nearly a kept style for every unit of work."""
    piece = "<tspan>" * depth + "a" + "</tspan>" * depth
    return page("<text x='10' y='40' font-size='12'>" + piece * (n // depth + 1) + "</text>")


def tspans_long_family(n):
    """Tspans inheriting a font family of 2,000 bytes, copied into each."""
    return page("<text x='10' y='40' font-family='" + "f" * 2000 + "'>" + "<tspan>a</tspan>" * n +
                "</text>")


TEXT_RUN_CASES = [
    ("tspans, empty", tspans),
    ("tspans, a letter each", lambda n: tspans(n, "a")),
    ("tspans in a text area, empty", tspans_in_text_area),
    ("tspans in a text area, a letter each", lambda n: tspans_in_text_area(n, "a")),
    ("tspans, nested", nested_tspans),
    ("tspans, long font family", tspans_long_family),
]

CASES = [
    ("rects", rects),
    ("path segments", path_segments),
    ("gradient stops", gradient_stops),
    ("text characters", text_characters),
    ("glyphs", glyphs),
    ("glyph outlines", glyph_outlines),
    ("text area word", text_area_word),
    ("text area glyphs", text_area_glyphs),
    ("qr codes", qr_codes),
    ("code 128", code128),
    ("gradient fills", gradient_fills),
    ("gradient fills, sizes", gradient_fills_sizes),
    ("gradient fills, user space", gradient_fills_user_space),
    ("pattern fills", pattern_fills),
    ("svg font glyph, 2,000 segments", svg_font_glyph(2000)),
    ("svg font glyph, 100,000 segments", svg_font_glyph(100000)),
    ("gradient stops x sizes", gradient_stops_sizes),
    ("gradient stops x fills, user space", gradient_stops_user_space),
    ("pattern replays", pattern_replays),
    ("picture pixels", picture_draws),
]

sys.path.insert(0, HERE)
from viewer_runs import measured  # noqa: E402
try:
    from page_costs_style import CASES as STYLE_CASES  # noqa: E402
except ImportError:
    STYLE_CASES = []
try:
    from page_costs_query import CASES as QUERY_CASES  # noqa: E402
except ImportError:
    QUERY_CASES = []
CASES = CASES + TEXT_RUN_CASES + list(STYLE_CASES) + list(QUERY_CASES)


class Viewer:
    """Runs one viewer binary in a home of its own: with its log switched on or not."""

    def __init__(self, binary, work, logged):
        self.binary = binary
        self.home = os.path.join(work, "home-log" if logged else "home")
        self.env = dict(os.environ, HOME=self.home,
                        XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                        XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                        QT_QPA_PLATFORM="offscreen")
        config = os.path.join(self.home, ".config", "vyr")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "vyr2.ini"), "w") as f:
            f.write("[Software\\\\vyr2]\nlog=1\n" if logged else "")
        self.logs = os.path.join(self.home, ".local/share/vyr/vyr-debug")

    def run(self, document, pdf):
        """Wall seconds and peak MiB of one run."""
        usage = pdf + ".usage"
        start = time.monotonic()
        code = subprocess.call(measured([self.binary, document, "-pdf", pdf], usage), env=self.env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        seconds = time.monotonic() - start
        with open(usage) as f:
            peak_kib = int(f.read().split()[-1])
        os.remove(usage)
        return seconds, peak_kib / 1024, code

    def cut(self, document, pdf):
        """True when the viewer cut the page with its work-limit warning."""
        shutil.rmtree(self.logs, ignore_errors=True)
        self.run(document, pdf)
        for log in glob.glob(os.path.join(self.logs, "*.log")):
            with open(log, encoding="utf-8", errors="replace") as f:
                if "page cut: work limit reached" in f.read():
                    return True
        return False


def find_n(case, finder, folder, largest=64e6):
    """The first n whose page is cut; None when the document grows past `largest` bytes first."""
    n = 64
    while True:
        text = case(n)
        if len(text) > largest:
            return None
        document = os.path.join(folder, "probe.xml")
        with open(document, "w", encoding="utf-8") as f:
            f.write(text)
        if finder.cut(document, os.path.join(folder, "probe.pdf")):
            return n
        n *= 2
    return None


def measure(viewer, document, pdf, runs):
    results = [viewer.run(document, pdf) for _ in range(runs)]
    failed = [code for _, _, code in results if code != 0]
    return (statistics.median(r[0] for r in results), statistics.median(r[1] for r in results),
            os.path.getsize(pdf) if os.path.exists(pdf) else 0, failed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vyprint", default=os.path.join(TOP, "build/bin/vyprint"))
    parser.add_argument("--also")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--keep")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    binaries = [args.vyprint] + ([args.also] if args.also else [])
    for binary in binaries:
        if not os.access(binary, os.X_OK):
            sys.exit(f"page_costs.py: {binary} is missing: build first (scripts/build.sh)")
    work = tempfile.mkdtemp(prefix="vy-page-costs-")
    folder = args.keep or work
    os.makedirs(folder, exist_ok=True)
    try:
        finder = Viewer(args.vyprint, work, logged=True)
        viewers = [Viewer(binary, work, logged=False) for binary in binaries]
        print(f"Each document's page reaches PageWorkLimit {LIMIT}; medians of {args.runs} "
              f"whole-process runs of `vyprint DOC -pdf OUT`.")
        header = "| case | n | document MB |"
        for binary in binaries:
            header += f" {binary}: s / peak MiB / PDF MB |"
        print(header)
        print("|---" * (3 + len(binaries)) + "|")
        for name, case in CASES:
            if args.names and not any(name.startswith(p) for p in args.names):
                continue
            n = find_n(case, finder, work)
            if n is None:
                print(f"| {name} | not cut | | ")
                continue
            document = os.path.join(folder, name.replace(" ", "_").replace(",", "") + ".xml")
            with open(document, "w", encoding="utf-8") as f:
                f.write(case(n))
            row = f"| {name} | {n} | {os.path.getsize(document) / 1e6:.2f} |"
            for viewer in viewers:
                seconds, peak, size, failed = measure(viewer, document,
                                                      os.path.join(work, "out.pdf"), args.runs)
                row += f" {seconds:.2f} / {peak:.0f} / {size / 1e6:.2f}"
                row += f" (exit {failed[0]}) |" if failed else " |"
            print(row, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
