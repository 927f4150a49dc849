#!/usr/bin/env python3
"""The generative cost check: documents composed at random (each from a fixed seed) out of every
kind of element the document format draws and every way a document can repeat one, drawn to PDF
by the real viewer (`vyprint DOC -pdf OUT`, a whole process), each run's CPU time, peak memory
and PDF size set against the work units the viewer charged it (read from its log). A run fails
the check when it spends more per unit than the bounds below allow, when one of its pages was
charged more than the page limit allows, or when it crashed, ran past its time limit or did not
report its units. The bounds sit far above what the project's benchmark documents spend per unit
(engine/benchmarks: make_slips.py, barcode_pages.py, page_costs.py, doc_costs.py), so that only
a kind of work the viewer forgets to charge, or charges after the fact, trips them: a clip copied
again for every element drawn under it, a picture decoded before its size is charged, an include
charged the same whatever it holds.

Kinds of element (one "piece" of a document each): shapes (rect, circle, ellipse, line,
polyline, polygon, pie), paths, text (tspans, outlines, vertical, letter spacing), text areas,
linear barcodes, QR codes, pictures (PNG, JPEG, GIF, BMP; honest ones, large ones from files, and
ones whose header declares far more pixels than their data holds), pictures that hold far more
than is drawn of them (GIFs of many frames, JPEGs of many scans, TIFFs of many pages, ICOs of
many entries, and vector pictures, which are not read), gradient fills, pattern fills,
solid colours, style sheets, SVG fonts and transform lists. Ways to repeat a piece: drawn again
in place, `use` (and a `use` of a group of uses), pattern tiles, clips (a large clip path on a
group whose children each clip again), a query that rewrites elements, and over the document:
more pages, backgrounds (and backgrounds of backgrounds), includes (of the piece, or of a large
file that draws nothing) and copies of a page. Seed i takes piece kind i mod K and repeat i mod
R of each list, so the first max(K, R) seeds hold every kind and every repeat at least once.

The viewer runs with its page and document limits lowered (PageWorkLimit 50000,
DocumentWorkLimit 400000) so that a document that reaches them ends within seconds; the bounds
are per unit and hold at any limit.

Bounds, per run (units = the run's total as its log reports it; base = an empty document's run):
  CPU time      at most 3 x base + 1.5 s + 50 microseconds per unit. The benchmark documents
                spend at most 11 (QR codes; 1,000 slips 3, barcode pages 8, the pages of
                page_costs.py 0.1 to 11), and the README promises a run at the default document
                limit of 3,000,000 units within 30 s on two cores: 10 per unit.
  peak memory   at most base + 128 MiB + 3 KiB per unit. The benchmark documents hold at most
                0.6 KiB per unit above the empty document's; a page at the page limit is meant to
                stay within 300 MB, pictures included (1.5 KiB per unit at 200,000 units).
  PDF size      at most 1 MiB + 2 KiB per unit. The benchmark documents write at most 0.06 KiB
                per unit, pictures of random pixels about 0.4.
  page cost     at most the page limit + 1,000 units: a step that does not fit is refused.
  each run      ends with status 0 or 1 (a document refused by its limit) within its time limit
                (--timeout, 20 s) and address space (--address-space, 4 GiB), and reports its units.
`--benchmarks` prints the benchmark documents' figures per unit, measured as the check measures.

After the seeds, two ends that random documents do not reach:
  the reader    documents of 16 MB that are little but what reading them builds (flat, outside
                the pages and in one page; deep, in a page and as plain SVG; attributes on the
                root; empty pages; one long value), under DocumentWorkLimit 100000: each is
                refused naming a setting or charged, and held to the bounds above at its units
                (a refused one at the whole limit's).
  the ordinary  100 pages each of delivery slips (with and without photos), barcode pages and
                text pages under the default limits: each prints whole and uses at most half of
                the default DocumentWorkLimit per 1,000 pages. And the photo documents of
                photo_docs.py, their pictures made for the run: a catalogue of six 500 x 500 JPEG
                photos a page (20 of its 500 pages), badges of 12-megapixel photos (20 of 100),
                one 48-megapixel photo on a page, and an A4 page scanned at 600 dpi as a grey PNG
                and as one of one bit a pixel: each prints whole with every picture in the PDF,
                uses at most half of the default PageWorkLimit on every page and half of the
                default DocumentWorkLimit for the whole document (the catalogue's 500 pages and
                the badges' 100 counted at the rate of those run), and stays within 300 MB (the
                48-megapixel photo and the scans within 500 MB).

Beside the seeds, a few shapes whose cost shows on some targets only are each run once per
target, under the same bounds per unit over an empty page's run on that target: many sibling
clips of many segments as pixels at 300 dpi and nested ones at 96 dpi (`vyrender --png`, the
preview's drawing, with the page limit above), both to PDF, steps that each cover the whole page
(fills, wide strokes, gradients, stretched pictures) as pixels at 300 dpi, an SVG font of many
glyphs, and on every target (PDF, pixels at 96 and 300 dpi) dashes as fine as a pen allows
(page-long lines, a box crossed by one path, many short paths, round caps), QR codes of 2,900
bytes, a text area holding one 100,000-letter word and a page-sized pattern tile filled into
1 x 1 rects, and texts that each name another font that is not installed.

Then the generated attribute rows (--attributes): for every element the engine draws and every
attribute it reads, as the engine lists them from its own tables (`vyrender --list-attributes`,
so that a new element or attribute is drawn without a list to keep here), a value drawn from the
whole range of what attributes hold (numbers from tiny to huge and not numbers at all, lengths,
lists of up to thousands of numbers such as dash patterns, keywords such as joins, paints,
transform lists, font names, long texts such as barcode data, long path data), on one page in as
many copies as the document's size allows, each also used as a paint, a clip and a drawing; draw
i on target i mod 3. The same bounds hold. At the end the check prints every kind's microseconds
per unit over an empty run on its target (a raster's include writing the page, so that only runs
of enough units count) and the two ends, the cheapest and the dearest kind, with the factor
between them.

usage: cost_check.py [--vyprint PATH] [--seeds LIST] [--minutes M] [--jobs N] [--timeout S]
                     [--address-space MIB] [--keep DIR] [--verbose] [--no-ends]
                     [--vyrender PATH] [--rows [NAME ...]] [--attributes N]
                     [--attribute-from I]
  --vyprint PATH  the viewer checked (default build/bin/vyprint)
  --vyrender PATH the renderer of the pixel targets (default: tools/vyrender beside the viewer's
                  folder; without it those rows are left out, or fail under
                  VY_REQUIRE_ALL_TOOLS=1)
  --seeds LIST    seeds to run: "0-23" or "1,5,9" (default 0-27, the test command's)
  --minutes M     instead of a list: seeds from the first one up until M minutes have passed
  --jobs N        runs at once (default 2)
  --keep DIR      keep every document in DIR (default: only those that fail, in a temporary
                  folder named at the end)
  --verbose       a line for every run, not only for those that fail
  --benchmarks    instead: what the benchmark documents spend per unit, under the default limits
  --no-ends       only the seeds: not the reader's documents nor the ordinary ones
  --rows [NAME ...]  instead: only the rows beside the seeds (those whose names start with one
                  of these), and the attribute rows only when --attributes is given
  --attributes N  generated attribute rows to run (default 12; 0 for none): draw i sets one
                  attribute of one element, as the engine lists them, to a value of its whole
                  range on target i mod 3
  --attribute-from I  the first draw (default 0)
Exit status 1 when a run fails the check.
"""
import argparse
import base64
import concurrent.futures
import os
import random
import shutil
import statistics
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import pictures  # noqa: E402
from viewer_runs import MIB, Viewer  # noqa: E402

PAGE_LIMIT = 50000
DOCUMENT_LIMIT = 400000
SETTINGS = {"PageWorkLimit": PAGE_LIMIT, "DocumentWorkLimit": DOCUMENT_LIMIT}

CPU_PER_UNIT = 50e-6  # seconds
CPU_FIXED = 1.5  # seconds, beside three times the empty document's
MEMORY_PER_UNIT = 3 * 1024  # bytes
MEMORY_FIXED = 128 * MIB  # beside the empty document's
PDF_PER_UNIT = 2 * 1024
PDF_FIXED = 1 * MIB
PAGE_SLACK = 1000  # units a page may pass its limit by
DOCUMENT_BYTES = 2000000  # about the most a document's repeats are allowed to write

SVG_OPEN = ("<svg xmlns='http://www.w3.org/2000/svg' xmlns:vyr='urn:vyr' "
            "xmlns:xlink='http://www.w3.org/1999/xlink' width='210mm' height='297mm' "
            "viewBox='0 0 2100 2970'>")
COLOURS = ["red", "navy", "#0c0", "#123456", "rgb(200,100,0)", "darkgrey", "black", "orange"]
WORDS = ["delivery", "slip", "total", "amount", "Tokyo", "order", "ship", "date", "item", "qty"]
JAPANESE = "配送伝票お届け先様合計金額"


def log_uniform(rng, low, high):
    """A whole number from low to high, each order of magnitude as likely."""
    return int(round(low * (high / low) ** rng.random()))


def data_url(data):
    return "data:;base64," + base64.b64encode(data).decode()


def judge(run, units, base_cpu, base_mib):
    """The reasons a run of `units` passes the bounds over an empty run's CPU and memory."""
    faults = []
    cpu = 3 * base_cpu + CPU_FIXED + CPU_PER_UNIT * units
    mib = base_mib + (MEMORY_FIXED + MEMORY_PER_UNIT * units) / MIB
    pdf = PDF_FIXED + PDF_PER_UNIT * units
    if run.cpu > cpu:
        faults.append(f"CPU {run.cpu:.2f} s > {cpu:.2f} s "
                      f"({(run.cpu - base_cpu) / max(units, 1) * 1e6:.0f} us/unit)")
    if run.peak_mib > mib:
        faults.append(f"peak {run.peak_mib:.0f} MiB > {mib:.0f} MiB "
                      f"({(run.peak_mib - base_mib) * 1024 / max(units, 1):.1f} KiB/unit)")
    if run.pdf_bytes > pdf:
        faults.append(f"PDF {run.pdf_bytes / MIB:.1f} MiB > {pdf / MIB:.1f} MiB "
                      f"({run.pdf_bytes / 1024 / max(units, 1):.1f} KiB/unit)")
    over = [c for c in run.pages if c > PAGE_LIMIT + PAGE_SLACK]
    if over:
        faults.append(f"a page charged {max(over)} units > PageWorkLimit {PAGE_LIMIT} + "
                      f"{PAGE_SLACK}")
    return faults

class Doc:
    """A document being composed: its defs, the fonts and style sheets that stand outside defs,
    and the files written beside it."""

    def __init__(self, rng, folder):
        self.rng = rng
        self.folder = folder
        self.defs = []
        self.top = []
        self.ids = 0

    def new_id(self, prefix):
        self.ids += 1
        return f"{prefix}{self.ids}"

    def file(self, name, data):
        mode = "wb" if isinstance(data, bytes) else "w"
        with open(os.path.join(self.folder, name), mode) as f:
            f.write(data)
        return name

    def xy(self):
        return self.rng.randrange(0, 2000), self.rng.randrange(0, 2800)

    def colour(self):
        return self.rng.choice(COLOURS)


# Pieces: each returns the text of a group that draws the piece, about `n` units of work.

def piece_shapes(d, n):
    rng, out = d.rng, []
    for _ in range(max(1, n // 2)):
        x, y = d.xy()
        kind = rng.randrange(7)
        paint = f"fill='{d.colour()}' stroke='{d.colour()}' stroke-width='{rng.choice([0, 1, 3])}'"
        if kind == 0:
            out.append(f"<rect x='{x}' y='{y}' width='{rng.randrange(1, 90)}' height='30' "
                       f"rx='{rng.randrange(5)}' {paint}/>")
        elif kind == 1:
            out.append(f"<circle cx='{x}' cy='{y}' r='{rng.randrange(1, 50)}' {paint}/>")
        elif kind == 2:
            out.append(f"<ellipse cx='{x}' cy='{y}' rx='30' ry='{rng.randrange(1, 50)}' {paint}/>")
        elif kind == 3:
            out.append(f"<line x1='{x}' y1='{y}' x2='{x + 80}' y2='{y + 20}' stroke='black' "
                       f"stroke-dasharray='4 2' stroke-linecap='round'/>")
        elif kind in (4, 5):
            points = " ".join(f"{x + rng.randrange(100)},{y + rng.randrange(100)}"
                              for _ in range(rng.randrange(3, 30)))
            out.append(f"<{'polyline' if kind == 4 else 'polygon'} points='{points}' {paint}/>")
        else:
            out.append(f"<vyr:pie cx='{x}' cy='{y}' r='40' start-angle='{rng.randrange(360)}' "
                       f"sweep-angle='{rng.randrange(1, 360)}' distance='0.02mm' {paint}/>")
    return "<g>" + "".join(out) + "</g>"


def path_data(rng, segments):
    parts, x, y = ["M10 10"], 10, 10
    for _ in range(segments):
        k = rng.randrange(6)
        x, y = rng.randrange(2000), rng.randrange(2800)
        parts.append([f"L{x} {y}", f"C{x} 0 0 {y} {x} {y}", f"Q{y % 2000} {x} {x} {y}",
                      f"A40 20 {rng.randrange(90)} 0 1 {x} {y}", f"h{rng.randrange(-50, 50)}",
                      f"v{rng.randrange(-50, 50)}"][k])
    return " ".join(parts)


def piece_path(d, n):
    fill = d.rng.choice(["none", d.colour()])
    return (f"<g><path d='{path_data(d.rng, max(1, n))}' fill='{fill}' stroke='black' "
            f"stroke-width='{d.rng.choice([0.5, 2, 8])}' stroke-linejoin='round'/></g>")


def text_run(rng, n):
    words = []
    while sum(len(w) + 1 for w in words) < n:
        words.append(rng.choice(WORDS + [JAPANESE[rng.randrange(len(JAPANESE)):]]))
    return " ".join(words)[:max(1, n)]


def piece_text(d, n):
    rng = d.rng
    style = rng.choice(["", "stroke='black' stroke-width='0.3'", "fill='url(#tg)'",
                        "writing-mode='tb'", "letter-spacing='2'", "font-weight='bold'",
                        "font-family='Arial' font-style='italic'", "text-decoration='underline'"])
    if "url(#tg)" in style and "id='tg'" not in "".join(d.defs):
        d.defs.append("<linearGradient id='tg' x1='0' y1='0' x2='1' y2='0'>"
                      "<stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
                      "</linearGradient>")
    lines, left = [], max(10, n * 10)  # ten characters a unit
    while left > 0:
        x, y = d.xy()
        size = rng.choice([6, 12, 30, 120])
        chunk = min(left, rng.randrange(10, 400))
        left -= chunk
        body = text_run(rng, chunk)
        if rng.random() < 0.5:
            cut = len(body) // 2
            body = (body[:cut] + f"<tspan fill='{d.colour()}' dy='3'>" + body[cut:] +
                    "</tspan>")
        lines.append(f"<text x='{x}' y='{y}' font-size='{size}' {style}>{body}</text>")
    return "<g>" + "".join(lines) + "</g>"


def piece_text_area(d, n):
    rng, out, left = d.rng, [], max(10, n * 10)
    while left > 0:
        x, y = d.xy()
        chunk = min(left, rng.randrange(20, 2000))
        left -= chunk
        out.append(f"<textArea x='{x}' y='{y}' width='{rng.randrange(20, 600)}' "
                   f"height='{rng.randrange(20, 400)}' font-size='{rng.choice([5, 10, 25])}'>"
                   f"{text_run(rng, chunk // 2)}<tbreak/>{text_run(rng, chunk // 2)}</textArea>")
    return "<g>" + "".join(out) + "</g>"


def piece_barcodes(d, n):
    rng, out = d.rng, []
    for i in range(max(1, n // 40)):
        x, y = d.xy()
        kind = rng.randrange(5)
        if kind == 0:
            attrs = "type='CODE128' startcode='B' data='" + text_run(rng, 30).replace(
                " ", "-").encode("ascii", "ignore").decode() + "x'"
        elif kind == 1:
            attrs = f"type='JAN' data='{rng.randrange(10**11, 10**12)}'"
        elif kind == 2:
            attrs = f"type='CODE39' data='VY{rng.randrange(10**8)}' cd='yes'"
        elif kind == 3:
            attrs = f"type='ITF' data='{rng.randrange(10**13, 10**14)}'"
        else:
            attrs = f"type='NW7' data='{rng.randrange(10**9)}' startcode='A' stopcode='B'"
        out.append(f"<vyr:barcode x='{x}' y='{y}' width='{rng.randrange(100, 900)}' "
                   f"height='80' rotate='{rng.choice([0, 90])}' {attrs}/>")
    return "<g>" + "".join(out) + "</g>"


def piece_qr(d, n):
    rng, out = d.rng, []
    for i in range(max(1, n // 400)):
        x, y = d.xy()
        data = (f"{i:06d}" + text_run(rng, rng.randrange(10, 1500))).replace("'", "")
        kind = rng.choice(["QR_UTF8", "QR_UTF8_BOM", "QR_SHIFTJIS"])
        out.append(f"<vyr:barcode x='{x}' y='{y}' width='200' height='200' type='{kind}' "
                   f"quietzone='{rng.randrange(5)}' data='{data}'/>")
    return "<g>" + "".join(out) + "</g>"


# Pictures: (file name or None, bytes) by kind, each built once per folder.
def picture(d, kind):
    rng = d.rng
    if kind == "png":
        w, h = rng.randrange(8, 400), rng.randrange(8, 400)
        return data_url(pictures.png(w, h, random_rows=rng.random() < 0.5, seed=rng.random()))
    if kind == "jpeg":
        return data_url(pictures.jpeg(rng.randrange(8, 600), rng.randrange(8, 600),
                                      grey=rng.random() < 0.5))
    if kind == "gif":
        return data_url(pictures.gif(rng.randrange(8, 200), rng.randrange(8, 200)))
    if kind == "bmp":
        return data_url(pictures.bmp_rle8(rng.randrange(8, 400), rng.randrange(8, 400)))
    if kind == "large png file":  # a few million pixels, from a file
        side = rng.randrange(1000, 4000)
        return d.file(d.new_id("pic") + ".png", pictures.png(side, side))
    if kind == "random png file":  # pixels that do not compress
        side = rng.randrange(300, 1200)
        return d.file(d.new_id("pic") + ".png", pictures.png(side, side, random_rows=True,
                                                                  level=1, seed=side))
    # Pictures whose header declares far more pixels than their data holds.
    side = rng.choice([3000, 6000, 8000])
    if kind == "lying jpeg":
        return data_url(pictures.jpeg(side, side, 4))
    if kind == "lying png":
        return data_url(pictures.png(side, side, random_rows=True, keep=3000))
    if kind == "lying bmp":
        return data_url(pictures.bmp_rle8(side, side))
    if kind == "lying gif":
        return data_url(pictures.gif(side, side, 20000))
    raise ValueError(kind)


PICTURE_KINDS = ["png", "jpeg", "gif", "bmp", "large png file", "random png file", "lying jpeg",
                 "lying png", "lying bmp", "lying gif"]


def frames_picture(d, kind):
    """A picture that holds far more than is drawn of it, as a file: all but the first frame of
    a GIF, scan of a JPEG or page of a TIFF, all but one entry of an ICO, or a vector drawing."""
    rng = d.rng
    if kind == "vector":
        data, name = pictures.svg_uses(5), "svg"
    elif kind == "gif frames":
        data, name = pictures.gif_frames(log_uniform(rng, 40000, 100000)), "gif"
    elif kind == "tiff pages":
        data, name = pictures.tiff_pages(log_uniform(rng, 1000, 100000)), "tif"
    elif kind == "ico entries":
        data, name = pictures.ico_entries(255, rng.choice([16, 64])), "ico"
    elif kind == "jpeg scans":
        side = rng.randrange(500, 1500)
        data, name = pictures.progressive_jpeg(side, side, log_uniform(rng, 1000, 5000)), "jpg"
    else:
        raise ValueError(kind)
    return d.file(d.new_id("pic") + "." + name, data)


FRAMES_PICTURE_KINDS = ["vector", "gif frames", "tiff pages", "ico entries", "jpeg scans"]


def pictures_of_many_frames(d, kinds):
    """One draw of each kind of picture of which only a part is drawn, or that only a renderer
    of its own would draw (refused)."""
    out = []
    for kind in kinds:
        x, y = d.xy()
        out.append(f"<image x='{x // 2}' y='{y // 2}' width='300' height='200' "
                   f"xlink:href='{frames_picture(d, kind)}'/>")
    return "<g>" + "".join(out) + "</g>"


def piece_pictures(d, n):
    """Draws of one picture, or of two: an honest one and one whose header lies; before them and
    after them pictures of many frames (the JPEG of many scans last: it cuts its page)."""
    rng = d.rng
    if rng.random() < 0.5:
        kinds = [rng.choice(PICTURE_KINDS[:6]), rng.choice(PICTURE_KINDS[6:])]
    else:
        kinds = [rng.choice(PICTURE_KINDS)]
    hrefs = [picture(d, kind) for kind in kinds]
    out = []
    for i in range(max(1, min(200, n // 2000))):
        x, y = d.xy()
        size = rng.choice(["width='300' height='200'", "width='150'", "height='900'",
                           "width='1900' height='2700'"])
        out.append(f"<image x='{x // 2}' y='{y // 2}' {size} "
                   f"xlink:href='{hrefs[i % len(hrefs)]}'/>")
    return (pictures_of_many_frames(d, FRAMES_PICTURE_KINDS[:-1]) + "<g>" + "".join(out) + "</g>" +
            pictures_of_many_frames(d, FRAMES_PICTURE_KINDS[-1:]))


def piece_gradients(d, n):
    rng = d.rng
    gid = d.new_id("grad")
    stops = "".join(f"<stop offset='{i / 50:.3f}' stop-color='{d.colour()}' "
                    f"stop-opacity='{rng.random():.2f}'/>" for i in range(rng.randrange(2, 50)))
    if rng.random() < 0.5:
        units = rng.choice(["", " gradientUnits='userSpaceOnUse' x2='300'"])
        d.defs.append(f"<linearGradient id='{gid}' x1='0' y1='0' x2='1' y2='0'{units}>"
                      f"{stops}</linearGradient>")
    else:
        d.defs.append(f"<radialGradient id='{gid}' cx='0.5' cy='0.5' r='0.5'>{stops}"
                      "</radialGradient>")
    out = []
    for i in range(max(1, n // 8)):
        x, y = d.xy()
        out.append(f"<rect x='{x}' y='{y}' width='{rng.randrange(5, 300) + i * 1e-3:.3f}' "
                   f"height='{rng.randrange(5, 300)}' fill='url(#{gid})'/>")
    return "<g>" + "".join(out) + "</g>"


def piece_pattern_fills(d, n):
    rng = d.rng
    pid = d.new_id("pat")
    tile = "".join(f"<circle cx='{rng.randrange(10)}' cy='{rng.randrange(10)}' r='2' "
                   f"fill='{d.colour()}'/>" for _ in range(rng.randrange(1, 30)))
    d.defs.append(f"<pattern id='{pid}' width='10' height='10'>{tile}</pattern>")
    out = []
    for _ in range(max(1, n // 20)):
        x, y = d.xy()
        out.append(f"<rect x='{x}' y='{y}' width='{rng.randrange(5, 400)}' "
                   f"height='{rng.randrange(5, 400)}' fill='url(#{pid})'/>")
    return "<g>" + "".join(out) + "</g>"


def piece_solid_colours(d, n):
    sid = d.new_id("solid")
    d.defs.append(f"<solidColor id='{sid}' solid-color='{d.colour()}' solid-opacity='0.5'/>")
    return piece_shapes(d, n).replace("fill='", f"fill='url(#{sid})' data-fill='", 1)


def piece_style(d, n):
    rng = d.rng
    rules = max(2, n // 4)
    d.top.append("<style>" + "".join(
        f".c{i} {{ fill: {d.colour()}; stroke: {d.colour()}; stroke-width: {i % 5} }} "
        for i in range(rules)) + "</style>")
    out = []
    for i in range(rules):
        x, y = d.xy()
        out.append(f"<rect class='c{rng.randrange(rules)}' x='{x}' y='{y}' width='20' "
                   f"height='20' style='opacity: 0.8; fill-opacity: 0.5'/>")
    return "<g>" + "".join(out) + "</g>"


def piece_svg_font(d, n):
    rng = d.rng
    family = d.new_id("font")
    segments = log_uniform(rng, 4, 20000)
    outline = "M0 0" + " L10 700 20 0" * (segments // 2) + " Z"
    d.top.append(f"<font horiz-adv-x='500'><font-face font-family='{family}' "
                 f"units-per-em='1000'/><glyph unicode='A' d='{outline}'/>"
                 "<missing-glyph d='M0 0 H500 V500 Z'/></font>")
    glyphs = max(1, n // max(1, segments // 8))
    return (f"<g><text x='10' y='200' font-family='{family}' font-size='{rng.choice([1, 20])}'>"
            + "A" * glyphs + "b" + "</text></g>")


def piece_transforms(d, n):
    rng, out = d.rng, []
    functions = ["translate(3,4)", "scale(1.01)", "rotate(2)", "skewX(3)", "skewY(-2)",
                 "matrix(1 0 0 1 2 2)", "vyr:translatePolar(5, 12mm)"]
    for _ in range(max(1, n // 10)):
        x, y = d.xy()
        chain = " ".join(rng.choice(functions) for _ in range(rng.randrange(1, 8)))
        out.append(f"<rect x='{x}' y='{y}' width='10' height='10' transform='{chain}'/>")
    return "<g>" + "".join(out) + "</g>"


PIECES = [
    ("shapes", piece_shapes),
    ("path", piece_path),
    ("text", piece_text),
    ("text area", piece_text_area),
    ("barcodes", piece_barcodes),
    ("qr", piece_qr),
    ("pictures", piece_pictures),
    ("gradients", piece_gradients),
    ("pattern fills", piece_pattern_fills),
    ("solid colours", piece_solid_colours),
    ("style", piece_style),
    ("svg font", piece_svg_font),
    ("transforms", piece_transforms),
]


# Repeats inside a page: each turns a piece into the page's drawing, k copies of it.

def inside_inline(d, piece, k):
    return "".join(f"<g transform='translate({i % 7 * 3},{i % 5 * 3})'>{piece}</g>"
                   for i in range(k))


def inside_use(d, piece, k):
    pid = d.new_id("u")
    d.defs.append(f"<g id='{pid}'>{piece}</g>")
    return "".join(f"<use xlink:href='#{pid}' transform='translate({i % 9},{i % 11})'/>"
                   for i in range(k))


def inside_use_of_uses(d, piece, k):
    inner, outer = d.new_id("u"), d.new_id("uu")
    d.defs.append(f"<g id='{inner}'>{piece}</g>")
    d.defs.append(f"<g id='{outer}'>" + "".join(
        f"<use xlink:href='#{inner}' transform='translate({i},0)'/>" for i in range(k)) + "</g>")
    return "".join(f"<use xlink:href='#{outer}' transform='translate(0,{i})'/>"
                   for i in range(k))


def inside_pattern(d, piece, k):
    pid = d.new_id("tile")
    d.defs.append(f"<pattern id='{pid}' width='40' height='40' viewBox='0 0 2100 2970'>"
                  f"{piece}</pattern>")
    return "".join(f"<rect x='{x}' y='{y}' width='{d.rng.randrange(40, 900)}' height='60' "
                   f"fill='url(#{pid})'/>" for x, y in (d.xy() for _ in range(k)))


def inside_clip(d, piece, k):
    """A group clipped by a large path whose children each set a clip of their own."""
    big, small = d.new_id("cb"), d.new_id("cs")
    segments = log_uniform(d.rng, 100, 30000)
    d.defs.append(f"<clipPath id='{big}'><path d='{path_data(d.rng, segments)}'/></clipPath>")
    d.defs.append(f"<clipPath id='{small}'><rect x='0' y='0' width='2000' height='2900'/>"
                  "<circle cx='1000' cy='1000' r='900'/></clipPath>")
    children = max(k, 50)
    k = max(1, min(k, DOCUMENT_BYTES // 2 // len(piece)))
    return (f"<g clip-path='url(#{big})'>" + "".join(
        f"<g clip-path='url(#{small})'>{piece if i < k else ''}"
        f"<rect x='{i % 200 * 10}' y='{i // 200 * 10}' width='8' height='8'/></g>"
        for i in range(children)) + "</g>")


def inside_query(d, piece, k):
    """A query that rewrites k elements: a long path and a long text each."""
    segments = min(log_uniform(d.rng, 10, 5000), DOCUMENT_BYTES // 20 // k)
    targets, updates = [], []
    for i in range(k):
        pid, tid = d.new_id("qp"), d.new_id("qt")
        targets.append(f"<path id='{pid}' d='M0 0'/><text id='{tid}' x='10' y='{i % 280 * 10}' "
                       f"font-size='9'>x</text>")
        updates.append(f"<update where='#{pid}' d='{path_data(d.rng, segments)}' "
                       f"fill='none' stroke='red'/><update where='#{tid}' fill='blue'>"
                       f"{text_run(d.rng, segments // 4)}</update>")
    d.query = "<query>" + "".join(updates) + "</query>"
    return piece + "".join(targets)


INSIDE = [
    ("inline", inside_inline),
    ("use", inside_use),
    ("use of uses", inside_use_of_uses),
    ("pattern", inside_pattern),
    ("clip", inside_clip),
    ("query", inside_query),
]


# Repeats over the document: each turns one page's svg block into the document's pages.

def over_one(d, page, k):
    return [page]


def over_pages(d, page, k):
    return [page] * k


def over_copies(d, page, k):
    return [page.replace("<page>", f"<page copy='{k * 10}'>", 1)]


def over_background(d, page, k):
    hidden = page.replace("<page>", "<page id='form' type='hidden'>", 1)
    return [hidden] + ["<page><background id='form'/>" + SVG_OPEN + "</svg></page>"] * k


def over_nested_backgrounds(d, page, k):
    pages = [page.replace("<page>", "<page id='b0' type='hidden'>", 1)]
    for level in range(1, 6):
        pages.append(f"<page id='b{level}' type='hidden'><background id='b{level - 1}'/>"
                     f"<background id='b{level - 1}'/>{SVG_OPEN}</svg></page>")
    return pages + ["<page><background id='b5'/>" + SVG_OPEN + "</svg></page>"] * max(1, k // 4)


def over_include(d, page, k):
    block = page[len("<page>"):-len("</page>")]
    name = d.file(d.new_id("inc") + ".xml", block)
    return [f"<page><include file='{name}'/></page>"] * k


def over_include_bulk(d, page, k):
    """The page, then pages that each include a large file whose elements draw nothing."""
    elements = log_uniform(d.rng, 300000, 800000)  # 1.5 to 4 MB
    name = d.file(d.new_id("bulk") + ".xml", "<data>" + "<i/>\n" * elements + "</data>")
    return [page] + [f"<page><include file='{name}'/>{SVG_OPEN}<rect width='9' height='9'/>"
                     "</svg></page>"] * max(k, 8)


OVER = [
    ("one page", over_one),
    ("pages", over_pages),
    ("copies", over_copies),
    ("background", over_background),
    ("backgrounds of backgrounds", over_nested_backgrounds),
    ("include", over_include),
    ("include of a large file", over_include_bulk),
]


def compose(seed, folder):
    """The document of `seed` (its text and a line that names what it holds); the files it
    names are written into `folder`."""
    rng = random.Random(seed)
    d = Doc(rng, folder)
    d.query = ""
    piece_name, piece = PIECES[seed % len(PIECES)]
    inside_name, inside = INSIDE[seed % len(INSIDE)]
    over_name, over = OVER[seed % len(OVER)]
    n = log_uniform(rng, 20, 10000)
    k_inside = log_uniform(rng, 2, 400)
    k_over = log_uniform(rng, 2, 60)
    drawn = piece(d, n)
    if inside is inside_inline:  # documents stay small: it is what they make the viewer do
        k_inside = max(1, min(k_inside, DOCUMENT_BYTES // 2 // len(drawn)))
    drawing = inside(d, drawn, k_inside)
    block = (SVG_OPEN + "".join(d.top) + "<defs>" + "".join(d.defs) + "</defs>" + drawing +
             "</svg>")
    page = "<page>" + d.query + block + "</page>"
    if over is over_pages:
        k_over = max(1, min(k_over, DOCUMENT_BYTES // len(page)))
    text = "<vyr paper-type='A4' title='cost check'>" + "".join(over(d, page, k_over)) + "</vyr>"
    what = (f"{piece_name} (n={n}), {inside_name} x{k_inside}, {over_name} x{k_over}, "
            f"{len(text) / 1e3:.0f} KB")
    return text, what


# Shapes run on chosen targets beside the seeds: (name, document text, targets). A target is
# "pdf" (the viewer, as the seeds run) or "png DPI" (vyrender, as the preview draws).

def polygon_points(sides, cx, cy, radius):
    import math
    return " ".join(f"{cx + radius * math.cos(2 * math.pi * i / sides):.1f},"
                    f"{cy + radius * math.sin(2 * math.pi * i / sides):.1f}" for i in range(sides))


CLIP_16 = f"<clipPath id='c16'><polygon points='{polygon_points(16, 1050, 1485, 3000)}'/></clipPath>"


def clip_siblings(groups):
    """Groups side by side, each clipped by a 16-sided polygon larger than the page, around a
    1 x 1 rectangle: each clip gathers what it shows into a group on a PDF."""
    return "<defs>" + CLIP_16 + "</defs>" + "".join(
        f"<g clip-path='url(#c16)'><rect x='{i % 2000}' y='{i // 2000 * 10}' width='1' "
        "height='1'/></g>" for i in range(groups))


def clip_nested(levels):
    """Groups nested in one another, each clipped by the same polygon, around a page-size fill."""
    return ("<defs>" + CLIP_16 + "</defs>" + "<g clip-path='url(#c16)'>" * levels +
            "<rect width='2100' height='2970' fill='red'/>" + "</g>" * levels)


def whole_page_steps(steps):
    """Steps that each cover the whole page, turned a little so that none lies on whole pixels:
    translucent fills, wide strokes, gradient fills and a picture of 2 x 2 pixels stretched over
    the page, in turn. A raster composites every pixel of each."""
    picture = base64.b64encode(pictures.png(2, 2)).decode()
    kinds = [
        "<rect width='2100' height='2970' fill='#208040' fill-opacity='0.5' {turn}/>",
        "<line x2='2100' y2='2970' stroke='#802040' stroke-opacity='0.5' stroke-width='1500' "
        "{turn}/>",
        "<rect width='2100' height='2970' fill='url(#ramp)' {turn}/>",
        "<image width='2100' height='2970' xlink:href='data:;base64," + picture + "' {turn}/>",
    ]
    return ("<defs><linearGradient id='ramp'><stop offset='0' stop-color='red'/><stop offset='1' "
            "stop-color='blue' stop-opacity='0.5'/></linearGradient></defs>" + "".join(
                kinds[i % len(kinds)].format(turn=f"transform='rotate({i % 7} 1050 1485)'")
                for i in range(steps)))


def svg_font_glyphs(glyphs, characters):
    """An SVG font of many glyphs, each under a character of its own, and a text of characters
    it does not hold, each looked up among them twice (the second time without regard to case),
    and cheap to draw: the font has no missing glyph."""
    font = ("<font horiz-adv-x='500'><font-face font-family='many' units-per-em='1000'/>" +
            "".join(f"<glyph unicode='{chr(0x3400 + i)}' d='M0 0 H500'/>" for i in range(glyphs))
            + "</font>")
    lines = [f"<text x='10' y='{10 + k * 10}' font-family='many' font-size='2'>{'b' * 1000}"
             "</text>" for k in range(characters // 1000)]
    return font + "".join(lines)


def font_names(count):
    """One-letter texts, each naming another font that is not installed: every name is a
    fontconfig match that resolves to the same face."""
    return "".join(f"<text x='{10 + i % 100 * 20}' y='{10 + i // 100 * 14}' font-size='12' "
                   f"font-family='Absent Font {i}'>a</text>" for i in range(count))


DASH = "stroke='black' stroke-width='3' stroke-dasharray='0.3 0.3' fill='none'"


def dashed_lines(count, cap="butt", dashes="0.3 0.3"):
    """Page-long lines side by side, dashed as finely as a pen allows (a tenth of its width: a
    pattern finer than a printer draws) or as given."""
    return "".join(f"<line x1='{10 + i * 2000 / count:.2f}' y1='0' "
                   f"x2='{60 + i * 2000 / count:.2f}' y2='2970' "
                   f"{DASH.replace('0.3 0.3', dashes)} stroke-linecap='{cap}'/>"
                   for i in range(count))


def dashed_box(segments, cap="butt"):
    """One dashed path that crosses a box of the page's width again and again."""
    return (f"<path d='M0 0 " + " ".join(f"L{(k % 2) * 2000} {k * 2900 / segments:.2f}"
                                         for k in range(1, segments + 1)) +
            f"' {DASH} stroke-linecap='{cap}'/>")


def dashed_paths(count, segments):
    return "".join(f"<path d='M{i * 5} 0 " + " ".join(
        f"L{i * 5 + (k % 2) * 100} {k * 2900 // segments}" for k in range(1, segments + 1)) +
        f"' {DASH}/>" for i in range(count))


def qr_codes(count, length):
    """QR codes of `length` bytes, a text of its own each (version 40 at 2,900)."""
    return "".join(f"<vyr:barcode x='{i % 8 * 260}' y='{i // 8 % 11 * 260}' width='250' "
                   f"height='250' type='QR_UTF8' "
                   f"data='{(f'{i:08d}' + 'abcdefghij' * length)[:length]}'/>"
                   for i in range(count))


def text_area_word(letters):
    """A text area holding one word, far longer than its width: broken at every line."""
    return ("<textArea x='10' y='10' width='2000' height='2900' font-size='10'>" + "a" * letters +
            "</textArea>")


def page_tile_rects(count):
    """A pattern whose tile is the page, filled into 1 x 1 rects."""
    return ("<defs><pattern id='page' width='2100' height='2970' patternUnits='userSpaceOnUse'>"
            "<circle cx='1050' cy='1485' r='1000' fill='navy'/><rect x='100' y='100' width='1900' "
            "height='300' fill='orange'/></pattern></defs>" +
            "".join(f"<rect x='{i % 2000}' y='{i // 2000 * 2 % 2900}' width='1' height='1' "
                    "fill='url(#page)'/>" for i in range(count)))


PNG_AND_PDF = ["png 96", "png 300", "pdf"]

TARGET_ROWS = [
    ("80 page-long dashed lines", lambda: dashed_lines(80), PNG_AND_PDF),
    ("800 page-long dashed lines, round caps", lambda: dashed_lines(800, "round"),
     ["png 96", "pdf"]),
    # The finest pattern a printer draws (a period of 2.1 pixels at 300 dpi), dash by dash.
    ("80 page-long lines dashed 1 1", lambda: dashed_lines(80, "butt", "1 1"), PNG_AND_PDF),
    ("80 page-long lines dashed 1 1, round caps", lambda: dashed_lines(80, "round", "1 1"),
     PNG_AND_PDF),
    ("a dashed box of 4,000 segments", lambda: dashed_box(4000), ["png 96", "pdf"]),
    ("a dashed box of 800 segments, round caps", lambda: dashed_box(800, "round"),
     ["png 96", "pdf"]),
    ("400 dashed paths of 16 segments", lambda: dashed_paths(400, 16), ["pdf"]),
    ("QR codes of 2,900 bytes", lambda: qr_codes(88, 2900), PNG_AND_PDF),
    ("a text area of one 100,000-letter word", lambda: text_area_word(100000), PNG_AND_PDF),
    ("a page-sized pattern tile in 1 x 1 rects", lambda: page_tile_rects(20000), PNG_AND_PDF),
    ("4,000 sibling clips of 16 sides", lambda: clip_siblings(4000), ["png 300", "pdf"]),
    ("80 nested clips of 16 sides", lambda: clip_nested(80), ["png 96", "pdf"]),
    ("2,000 steps over the whole page", lambda: whole_page_steps(2000), ["png 300"]),
    ("an SVG font of 12,000 glyphs", lambda: svg_font_glyphs(12000, 120000), ["pdf"]),
    ("20,000 texts each naming another absent font", lambda: font_names(20000), ["pdf"]),
]


# The generator of attribute rows: for every element the engine draws and every attribute it
# reads (its own tables, as `vyrender --list-attributes` prints them: a new element or
# attribute is drawn as soon as it is filed), values across their whole range, extreme ones
# included, on every target. Draw i takes the i-th (element, attribute) pair of a fixed
# shuffle, a value and a count of copies from its own seed, and target i mod 3: the first
# draws of a longer run (--attributes) reach every pair.

ATTRIBUTE_TARGETS = ["pdf", "png 96", "png 300"]

# What makes any element draw: the geometry of every shape, a paint, a font size, the data of a
# barcode (digits every type reads), a text to lay out and a child to draw.
BODY = {"x": "100", "y": "100", "width": "300", "height": "200", "cx": "300", "cy": "300",
        "r": "80", "rx": "40", "ry": "30", "x1": "10", "y1": "10", "x2": "900", "y2": "1200",
        "points": "10,10 400,30 200,500 20,300", "d": "M10 10 L400 30 C500 500 100 600 20 300 Z",
        "fill": "navy", "stroke": "black", "stroke-width": "2", "font-size": "20",
        "start-angle": "10", "sweep-angle": "300", "data": "4901234567894", "type": "QR_UTF8"}
CHILD = "<rect x='5' y='5' width='50' height='40' fill='red'/>"
DEFS = ("<defs><linearGradient id='grad'><stop offset='0' stop-color='red'/><stop offset='1' "
        "stop-color='blue'/></linearGradient><pattern id='pat' width='10' height='10'><circle "
        "cx='5' cy='5' r='3' fill='green'/></pattern><clipPath id='clip'><circle cx='300' "
        "cy='300' r='250'/></clipPath><g id='shape'><rect width='30' height='30'/></g></defs>")


def attribute_values(rng, name, listed):
    """A value for attribute `name`: one the engine lists for it, or one from the whole range of
    what attributes hold (numbers from tiny to huge, lengths, lists from two to thousands of
    numbers, keywords, paints, transforms, font names, long texts, long path data)."""
    families = [
        lambda: rng.choice(listed) if listed else "0",
        lambda: rng.choice(["0", "-1", "1e-6", "0.05", "0.3", "1", "3", "25", "400", "1e4",
                            "1e6", "1e300", "-1e9", "NaN"]),
        lambda: f"{rng.choice(['0.1', '3', '50', '1e5'])}{rng.choice(['mm', 'pt', '%', 'px'])}",
        lambda: " ".join(rng.choice(["0.3", "0.05", "1", "4", "2"]) for _ in range(
            log_uniform(rng, 2, 4000))),
        lambda: rng.choice(["none", "round", "bevel", "miter", "square", "butt", "triangle",
                            "bold", "italic", "middle", "end", "tb", "hidden", "underline",
                            "userSpaceOnUse", "objectBoundingBox", "spacingAndGlyphs", "inherit"]),
        lambda: rng.choice(["red", "#123456", "rgb(1,2,3)", "url(#grad)", "url(#pat)",
                            "url(#clip)", "url(#shape)", "url(#none)"]),
        lambda: " ".join(rng.choice(["rotate(30)", "scale(1e-5)", "scale(300)", "skewX(89.9)",
                                     "translate(5,5)"]) for _ in range(log_uniform(rng, 1, 500))),
        lambda: f"Font{rng.randrange(10**6)}",
        lambda: "".join(rng.choice("ab 漢字") for _ in range(log_uniform(rng, 10, 20000))),
        lambda: "M0 0" + " L10 700 20 0" * log_uniform(rng, 1, 5000),
    ]
    return rng.choice(families)().replace("'", "")


def engine_tables(renderer):
    """(elements, [(element or None for every drawing element, attribute, listed values)])."""
    import subprocess
    lines = subprocess.run([renderer, "--list-attributes"], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    elements, attributes = [], []
    for line in lines:
        words = line.split()
        if words[:1] == ["element"]:
            elements.append(words[1])
        elif words[:1] == ["attribute"] and len(words) == 2:
            attributes.append((None, words[1], []))
        elif words[:1] == ["attribute"]:
            attributes.append((words[1], words[2], words[3:]))
    return elements, attributes


def attribute_pairs(renderer):
    """Every (element, attribute, listed values) pair the engine reads, in a fixed shuffle."""
    elements, attributes = engine_tables(renderer)
    pairs = [(e, a, v) for owner, a, v in attributes for e in ([owner] if owner else elements)]
    random.Random(0).shuffle(pairs)
    return pairs


def attribute_row(pairs, i):
    """The i-th draw: (name, make, [target])."""
    element, attribute, listed = pairs[i % len(pairs)]
    rng = random.Random(1000003 * i)
    value = attribute_values(rng, attribute, listed)
    copies = log_uniform(rng, 1, 2000)
    copies = max(1, min(copies, DOCUMENT_BYTES // (len(value) + 600)))
    attributes = dict(BODY)
    attributes[attribute] = value
    text = "".join(f" {k}='{v}'" for k, v in attributes.items() if k != "id")
    named = attribute != "id"

    # Each copy is also used, as a paint, a clip and a drawing, so that the elements that only
    # draw when named (paint servers, clips, symbols) draw too.
    def make():
        return DEFS + "".join(
            f"<g transform='translate({k % 20 * 90},{k // 20 % 30 * 90})'><{element}"
            f"{f' id={chr(39)}gen{k}{chr(39)}' if named else ''}{text}>{CHILD}ab 漢字</{element}>"
            f"<rect width='80' height='80' fill='url(#gen{k})' clip-path='url(#gen{k})'/>"
            f"<use xlink:href='#gen{k}'/></g>" for k in range(copies))
    shown = value if len(value) <= 24 else f"{value[:16]}... ({len(value)} bytes)"
    return (f"{element} {attribute}='{shown}' x{copies}", make,
            [ATTRIBUTE_TARGETS[i % len(ATTRIBUTE_TARGETS)]])


def page_document(body):
    return "<vyr paper-type='A4' title='cost check'><page>" + SVG_OPEN + body + "</svg></page></vyr>"


def default_vyrender(vyprint):
    return os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(vyprint))), "tools",
                        "vyrender")


class Check:
    def __init__(self, binary, work, timeout, address_space):
        self.binary, self.work = binary, work
        self.timeout, self.address_space = timeout, address_space
        empty = os.path.join(work, "empty.xml")
        with open(empty, "w") as f:
            f.write("<vyr paper-type='A4'><page>" + SVG_OPEN + "</svg></page></vyr>")
        runs = [self.viewer("base").run(empty, os.path.join(work, "empty.pdf"), cwd=work,
                                        timeout=timeout, address_space=address_space)
                for _ in range(3)]
        self.base_cpu = statistics.median(r.cpu for r in runs)
        self.base_mib = statistics.median(r.peak_mib for r in runs)
        self.bases = {}  # target: an empty page's (CPU, peak MiB) there
        self.lock = threading.Lock()
        self.figures = []  # (kind, target, units, microseconds per unit over an empty run)

    def note(self, kind, target, run, base_cpu):
        """Keeps a run's microseconds per unit over an empty run on its target (a raster's
        include writing the page, more the more the page holds)."""
        units = run.units or sum(run.pages)
        if units and run.code in (0, 1):
            with self.lock:
                self.figures.append((kind, target, units, (run.cpu - base_cpu) / units * 1e6))

    def viewer(self, name):
        return Viewer(self.binary, os.path.join(self.work, "home-" + name), SETTINGS)

    def run_target(self, renderer, document, target, name):
        """One run of `document` on `target` ("pdf" or "png DPI"); its units read from the
        viewer's log or from vyrender's report."""
        folder = os.path.dirname(document)
        out = os.path.join(folder, name + (".pdf" if target == "pdf" else ""))
        if target == "pdf":
            return self.viewer(name).run(document, out, cwd=folder, timeout=self.timeout,
                                         address_space=self.address_space)
        dpi = target.split()[1]
        run = Viewer(renderer, os.path.join(self.work, "home-" + name), logged=False).run(
            document, out, cwd=folder, timeout=self.timeout, address_space=self.address_space,
            arguments=[document, "--png", out, "--dpi", dpi, "--page-limit", str(PAGE_LIMIT)])
        for line in run.stderr.splitlines():
            if line.startswith("page work:"):
                run.pages.append(int(line.split(":")[1].split("/")[0]))
            elif line.startswith("document work:"):
                run.units = int(line.split(":")[1])
        for png in (f for f in os.listdir(folder) if f.startswith(name + "-")):
            os.remove(os.path.join(folder, png))
        return run

    def target_base(self, renderer, target):
        """(CPU, peak MiB) of an empty page's run on `target`, measured once."""
        if target == "pdf":
            return self.base_cpu, self.base_mib
        with self.lock:
            if target not in self.bases:
                folder = os.path.join(self.work, "empty-" + target.replace(" ", ""))
                os.makedirs(folder, exist_ok=True)
                empty = os.path.join(folder, "empty.xml")
                with open(empty, "w", encoding="utf-8") as f:
                    f.write(page_document(""))
                runs = [self.run_target(renderer, empty, target, "empty")]
                self.bases[target] = (statistics.median(r.cpu for r in runs),
                                      statistics.median(r.peak_mib for r in runs))
            return self.bases[target]

    def run_row(self, renderer, row, target):
        """(row name and target, what, run, the reasons it fails the check)."""
        name, make, _ = row
        label = f"{name} ({target})"
        slug = "row" + str(abs(hash(label)) % 10**8)
        folder = os.path.join(self.work, slug)
        os.makedirs(folder, exist_ok=True)
        document = os.path.join(folder, "doc.xml")
        with open(document, "w", encoding="utf-8") as f:
            f.write(page_document(make()))
        base_cpu, base_mib = self.target_base(renderer, target)
        run = self.run_target(renderer, document, target, slug)
        faults = []
        if run.status == "timeout" or run.status.startswith("signal") or run.code not in (0, 1):
            faults.append(f"ended with {run.status}")
        if run.units is None:
            faults.append("reported no units")
        faults += judge(run, run.units or sum(run.pages), base_cpu, base_mib)
        self.note(name, target, run, base_cpu)
        return label, folder, run, faults

    def run(self, seed):
        """(seed, what, run, the reasons it fails the check)."""
        folder = os.path.join(self.work, f"seed{seed}")
        os.makedirs(folder, exist_ok=True)
        text, what = compose(seed, folder)
        document = os.path.join(folder, "doc.xml")
        with open(document, "w", encoding="utf-8") as f:
            f.write(text)
        run = self.viewer(f"seed{seed}").run(document, os.path.join(folder, "out.pdf"),
                                             cwd=folder, timeout=self.timeout,
                                             address_space=self.address_space,
                                             file_size=1024 * MIB)
        faults = []
        if run.status == "timeout" or run.status.startswith("signal") or run.code not in (0, 1):
            faults.append(f"ended with {run.status}")
        if run.status in ("exit 0", "exit 1") and run.units is None:
            faults.append("reported no units")
        faults += judge(run, run.units or sum(run.pages), self.base_cpu, self.base_mib)
        self.note(what.split(",")[0], "pdf", run, self.base_cpu)
        return seed, what, run, faults


def ordinary_documents(work, pages):
    """(name, document, pages) of the ordinary benchmark documents, `pages` pages each: delivery
    slips (make_slips.py), the same with three PNG photos and a line of text in each row (as
    the slips users print), barcode pages (barcode_pages.py) and text pages (text_page.py)."""
    import subprocess
    made = []
    for script, folder, name, document, *options in (
            ("make_slips.py", "slips", "delivery slips", "slips.xml"),
            ("make_slips.py", "photo-slips", "delivery slips with photos", "slips.xml",
             "--photos"),
            ("barcode_pages.py", "barcodes", "barcode pages", "doc.xml"),
            ("text_page.py", "text", "text pages", "doc.xml")):
        out = os.path.join(work, f"{folder}{pages}")
        subprocess.run([sys.executable, os.path.join(HERE, script), out, str(pages), *options],
                       check=True, stdout=subprocess.DEVNULL)
        made.append((f"{pages:,} {name}", os.path.join(out, document), pages))
    return made


def benchmark_documents(work):
    """(name, document) of the project's benchmark documents: 1,000 delivery slips, barcode
    pages and text pages, and each page of page_costs.py that just reaches the default page
    limit."""
    import page_costs
    for name, document, _ in ordinary_documents(work, 1000):
        yield name, document
    yield from (("page at the limit: " + name, case) for name, case in page_costs.CASES)


# The ordinary end: the benchmark documents, under the default limits, print whole and use at
# most half of the default document limit per 1,000 pages (measured on 100 pages of each).
DEFAULT_DOCUMENT_LIMIT = 3000000
ORDINARY_PAGES = 100


def check_ordinary(binary, work, timeout, address_space):
    """The reasons the ordinary documents fail the check, one line each."""
    faults = []
    viewer = Viewer(binary, os.path.join(work, "home-ordinary"))
    for name, document, pages in ordinary_documents(work, ORDINARY_PAGES):
        run = viewer.run(document, os.path.join(work, "ordinary.pdf"), cwd=work,
                         timeout=timeout, address_space=address_space)
        per_thousand = (run.units or 0) * 1000 // pages
        if run.status != "exit 0" or run.units is None:
            faults.append(f"{name}: ended with {run.status} ({run.stderr.strip()[-200:]})")
        elif per_thousand > DEFAULT_DOCUMENT_LIMIT // 2:
            faults.append(f"{name}: {per_thousand} units per 1,000 pages > half of "
                          f"DocumentWorkLimit {DEFAULT_DOCUMENT_LIMIT}")
    return faults


# The photo documents (photo_docs.py): (name, share of the whole document run, peak MiB allowed).
DEFAULT_PAGE_LIMIT = 200000
PHOTO_PAGES, PHOTO_BADGES = 20, 20
PHOTO_DOCUMENTS = [("catalogue", PHOTO_PAGES / 500, 300), ("badges", PHOTO_BADGES / 100, 300),
                   ("photo48", 1, 500), ("scan-grey", 1, 500), ("scan-bits", 1, 500)]


def check_photos(binary, work, timeout, address_space):
    """The reasons the photo documents fail the check, one line each."""
    import photo_docs
    faults = []
    viewer = Viewer(binary, os.path.join(work, "home-photos"), logged=True)
    made = photo_docs.make(os.path.join(work, "photos"), PHOTO_PAGES, PHOTO_BADGES)
    for name, share, peak in PHOTO_DOCUMENTS:
        document = made[name]
        folder = os.path.dirname(document)
        pdf = os.path.join(work, "photos.pdf")
        run = viewer.run(document, pdf, cwd=folder, timeout=max(timeout, 60),
                         address_space=address_space)
        pictures = len([f for f in os.listdir(folder) if f != "doc.xml"])
        drawn = 0
        if os.path.exists(pdf):
            with open(pdf, "rb") as f:
                drawn = f.read().count(b"/Subtype /Image")
        whole = (run.units or 0) / share
        if run.status != "exit 0" or run.units is None:
            faults.append(f"photos, {name}: ended with {run.status} "
                          f"({run.stderr.strip()[-200:]})")
        elif whole > DEFAULT_DOCUMENT_LIMIT // 2:
            faults.append(f"photos, {name}: {whole:.0f} units for the whole document > half of "
                          f"DocumentWorkLimit {DEFAULT_DOCUMENT_LIMIT}")
        if run.pages and max(run.pages) > DEFAULT_PAGE_LIMIT // 2:
            faults.append(f"photos, {name}: a page of {max(run.pages)} units > half of "
                          f"PageWorkLimit {DEFAULT_PAGE_LIMIT}")
        if run.cut:
            faults.append(f"photos, {name}: a page was cut")
        if drawn != pictures:
            faults.append(f"photos, {name}: {drawn} of {pictures} pictures in the PDF")
        if run.peak_mib > peak:
            faults.append(f"photos, {name}: peak {run.peak_mib:.0f} MiB > {peak} MiB")
    shutil.rmtree(os.path.join(work, "photos"), ignore_errors=True)
    return faults


# The reader: documents of little else than what reading them builds (many elements held with
# the document, many in one page, deep nesting, attributes, one long value), each several times
# what READER_LIMIT allows, must be refused or charged before their tree is built, so that the
# run stays within the bounds of the limit it was given.
READER_LIMIT = 100000
READER_BYTES = 16 * MIB


def reader_documents():
    """(name, head, unit, tail): the unit repeated to about READER_BYTES."""
    svg = SVG_OPEN + "</svg>"
    yield "flat, outside the pages", "<vyr><page>" + svg + "</page>", "<a/>", "</vyr>"
    yield "flat, inside a page", "<vyr><page>" + SVG_OPEN, "<a/>", "</svg></page></vyr>"
    yield "deep, inside a page", "<vyr><page>" + SVG_OPEN, "<g>", None
    yield "deep, plain SVG", SVG_OPEN, "<g>", None
    yield "attributes on the root", "<vyr", " a=''", "><page>" + svg + "</page></vyr>"
    yield "empty pages", "<vyr>", "<page/>", "</vyr>"
    yield "one long value", "<vyr title='", "x", "'><page>" + svg + "</page></vyr>"


def check_reader(binary, work, timeout, address_space, base_cpu, base_mib):
    """The reasons the reader's documents fail the check, one line each."""
    faults = []
    viewer = Viewer(binary, os.path.join(work, "home-reader"),
                    {"PageWorkLimit": PAGE_LIMIT, "DocumentWorkLimit": READER_LIMIT})
    document = os.path.join(work, "reader.xml")
    for name, head, unit, tail in reader_documents():
        size = 12 if unit == " a=''" else len(unit) * (2 if tail is None else 1)
        count = READER_BYTES // size
        with open(document, "w") as f:
            f.write(head)
            if unit == " a=''":  # attributes need names of their own
                for i in range(0, count, 4096):
                    f.write("".join(f" a{k}=''" for k in range(i, min(i + 4096, count))))
            else:
                f.write(unit * count)
            f.write(("</g>" * count + "</svg>" + ("</page></vyr>" if head.startswith("<vyr")
                                                   else "")) if tail is None else tail)
        run = viewer.run(document, os.path.join(work, "reader.pdf"), cwd=work, timeout=timeout,
                         address_space=address_space)
        # A refused document reports no units: it is held to the bounds of the whole limit.
        units = run.units if run.units is not None else READER_LIMIT
        cpu = 3 * base_cpu + CPU_FIXED + CPU_PER_UNIT * units
        mib = base_mib + (MEMORY_FIXED + MEMORY_PER_UNIT * units) / MIB
        if run.code not in (0, 1):
            faults.append(f"reader, {name}: ended with {run.status}")
        if run.cpu > cpu:
            faults.append(f"reader, {name}: CPU {run.cpu:.2f} s > {cpu:.2f} s")
        if run.peak_mib > mib:
            faults.append(f"reader, {name}: peak {run.peak_mib:.0f} MiB > {mib:.0f} MiB")
        if run.code == 1 and "(the setting " not in run.stderr:
            faults.append(f"reader, {name}: refused without naming a setting: "
                          f"{run.stderr.strip()[-200:]}")
    os.remove(document)
    return faults


def measure_benchmarks(binary, work, timeout, address_space):
    """Prints what the benchmark documents spend per unit, under the viewer's default limits."""
    import page_costs
    check = Check(binary, work, timeout, address_space)
    viewer = Viewer(binary, os.path.join(work, "home-benchmarks"))
    finder = page_costs.Viewer(binary, work, logged=True)
    print(f"| document | units | CPU us/unit | peak KiB/unit | PDF KiB/unit |  (empty document: "
          f"{check.base_cpu:.2f} s, {check.base_mib:.0f} MiB)")
    for name, document in benchmark_documents(work):
        if callable(document):
            n = page_costs.find_n(document, finder, work)
            if n is None:
                continue
            text, document = document(n), os.path.join(work, "case.xml")
            with open(document, "w", encoding="utf-8") as f:
                f.write(text)
        run = viewer.run(document, os.path.join(work, "out.pdf"), cwd=work, timeout=timeout,
                         address_space=address_space)
        units = max(run.units or sum(run.pages), 1)
        check.note(name, "pdf", run, check.base_cpu)
        print(f"| {name} | {units} | {(run.cpu - check.base_cpu) / units * 1e6:.1f} | "
              f"{(run.peak_mib - check.base_mib) * 1024 / units:.2f} | "
              f"{run.pdf_bytes / 1024 / units:.2f} | {run.status}", flush=True)
    report_ends(check.figures)


# Runs of fewer units than this on a target are left out of the two ends: their time is mostly
# start-up, and on a raster writing the page (about half a second at 300 dpi).
ENDS_MIN_UNITS = {"pdf": 5000, "png 96": 10000, "png 300": 40000}


def report_ends(figures):
    """Prints the microseconds per unit of every kind and target that ran, and the two ends: the
    cheapest and the dearest kind, and the factor between them."""
    counted = sorted((f for f in figures if f[2] >= ENDS_MIN_UNITS.get(f[1], 40000)),
                     key=lambda f: f[3])
    if not counted:
        return
    print("microseconds per unit over an empty run (runs of at least " +
          ", ".join(f"{n:,} units on {t}" for t, n in ENDS_MIN_UNITS.items()) + "):")
    for kind, target, units, per_unit in counted:
        print(f"  {per_unit:7.2f}  {kind} ({target}, {units} units)")
    cheapest, dearest = counted[0], counted[-1]
    print(f"ends: cheapest {cheapest[3]:.2f} us ({cheapest[0]}, {cheapest[1]}), dearest "
          f"{dearest[3]:.2f} us ({dearest[0]}, {dearest[1]}): a factor of "
          f"{dearest[3] / max(cheapest[3], 0.01):.1f}", flush=True)


def parse_seeds(text):
    seeds = []
    for part in text.split(","):
        if "-" in part:
            first, last = part.split("-")
            seeds.extend(range(int(first), int(last) + 1))
        elif part:
            seeds.append(int(part))
    return seeds


def target_rows(args, check):
    """The rows beside the seeds, as (function, arguments) for the pool: every target of every
    row, the pixel targets left out (or a failed row) when vyrender is missing."""
    renderer = args.vyrender or default_vyrender(args.vyprint)
    if not os.access(renderer, os.X_OK):
        if os.environ.get("VY_REQUIRE_ALL_TOOLS") == "1":
            sys.exit(f"cost_check.py: {renderer} is missing (VY_REQUIRE_ALL_TOOLS=1)")
        print(f"cost_check.py: {renderer} is missing: the pixel targets are left out", flush=True)
        renderer = None
    rows = [(check.run_row, (renderer, row, target)) for row in TARGET_ROWS for target in row[2]
            if (renderer or target == "pdf") and
            (not args.rows or any(row[0].startswith(name) for name in args.rows))]
    if renderer and args.attributes:
        pairs = attribute_pairs(renderer)
        first = args.attribute_from
        rows += [(check.run_row, (renderer, row, row[2][0])) for row in
                 (attribute_row(pairs, i) for i in range(first, first + args.attributes))]
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\nusage:")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vyprint", default=os.path.join(TOP, "build/bin/vyprint"))
    parser.add_argument("--seeds", default="0-27")
    parser.add_argument("--minutes", type=float)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--timeout", type=float, default=20)
    parser.add_argument("--address-space", type=int, default=4096)
    parser.add_argument("--keep")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--benchmarks", action="store_true")
    parser.add_argument("--no-ends", action="store_true")
    parser.add_argument("--vyrender")
    parser.add_argument("--rows", nargs="*")
    parser.add_argument("--attributes", type=int, default=12)
    parser.add_argument("--attribute-from", type=int, default=0)
    args = parser.parse_args()
    if args.rows is not None:
        args.seeds, args.minutes, args.no_ends = "", None, True
        args.attributes = args.attributes if "--attributes" in sys.argv else 0
    if not os.access(args.vyprint, os.X_OK):
        sys.exit(f"cost_check.py: {args.vyprint} is missing: build first (scripts/build.sh)")
    work = args.keep or tempfile.mkdtemp(prefix="vy-cost-check-")
    os.makedirs(work, exist_ok=True)
    if args.benchmarks:
        try:
            measure_benchmarks(args.vyprint, work, max(args.timeout, 120), args.address_space * MIB)
        finally:
            if not args.keep:
                shutil.rmtree(work, ignore_errors=True)
        return 0
    check = Check(args.vyprint, work, args.timeout, args.address_space * MIB)
    print(f"cost check of {args.vyprint}: empty document {check.base_cpu:.2f} s CPU, "
          f"{check.base_mib:.0f} MiB; PageWorkLimit {PAGE_LIMIT}, DocumentWorkLimit "
          f"{DOCUMENT_LIMIT}", flush=True)
    if args.minutes is not None:
        deadline = time.monotonic() + args.minutes * 60
        seeds = iter(range(int(args.seeds.split("-")[0].split(",")[0]), 1 << 62))
    else:
        deadline = None
        seeds = iter(parse_seeds(args.seeds))
    failed, count = [], 0
    # The two ends that the seeds do not reach, the reader and the ordinary documents, run
    # beside the seeds.
    ends_pool = concurrent.futures.ThreadPoolExecutor(1)
    ends = None if args.no_ends else ends_pool.submit(
        lambda: check_reader(args.vyprint, work, args.timeout, args.address_space * MIB,
                             check.base_cpu, check.base_mib) +
        check_ordinary(args.vyprint, work, args.timeout, args.address_space * MIB) +
        check_photos(args.vyprint, work, args.timeout, args.address_space * MIB))
    rows = target_rows(args, check)
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        pending = {pool.submit(run, *arguments) for run, arguments in rows[:args.jobs]}
        rows = rows[args.jobs:]
        while True:
            while rows and len(pending) < args.jobs:
                run, arguments = rows.pop(0)
                pending.add(pool.submit(run, *arguments))
            while len(pending) < args.jobs and (deadline is None or time.monotonic() < deadline):
                seed = next(seeds, None)
                if seed is None:
                    break
                pending.add(pool.submit(check.run, seed))
            if not pending:
                break
            done, pending = concurrent.futures.wait(
                pending, return_when=concurrent.futures.FIRST_COMPLETED)
            for future in done:
                seed, what, run, faults = future.result()
                count += 1
                if isinstance(seed, str):  # a row: its label and folder
                    if faults:
                        failed.append(seed)
                    if faults or args.verbose:
                        print(f"{seed}\n  {run.row()}" +
                              "".join(f"\n  FAIL: {f}" for f in faults), flush=True)
                    if not faults and not args.keep:
                        shutil.rmtree(what, ignore_errors=True)
                    continue
                if faults:
                    failed.append(seed)
                if faults or args.verbose:
                    print(f"seed {seed}: {what}\n  {run.row()}  pages {len(run.pages)}"
                          + "".join(f"\n  FAIL: {f}" for f in faults), flush=True)
                if not faults and not args.keep:
                    shutil.rmtree(os.path.join(work, f"seed{seed}"), ignore_errors=True)
                    shutil.rmtree(os.path.join(work, f"home-seed{seed}"), ignore_errors=True)
    if ends is not None:
        faults = ends.result()
        for fault in faults:
            print(f"FAIL: {fault}", flush=True)
        if faults:
            failed.append("ends")
    ends_pool.shutdown()
    report_ends(check.figures)
    print(f"{count} documents, {len(failed)} failed" +
          (f": {', '.join(map(str, failed))}; documents in {work}" if failed else ""))
    if not failed and not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
