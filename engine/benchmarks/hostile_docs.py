#!/usr/bin/env python3
"""Small documents that once made the viewer spend time, memory or disk far beyond the work it
charged for them, written into a folder and drawn to PDF by `vyprint DOC -pdf OUT` as whole
processes: by one viewer, or by two in turn (an older build and a newer one, say), each run
under a hard time limit, a limit on its address space and one on the size of the files it
writes. For each document and viewer it prints the wall and CPU time, the peak memory, the PDF's
size, the units the run was charged (from the viewer's log; "~N" is the sum of its pages' costs
where the viewer reported no total: an older build's refused run, or a run that was killed) and
how the run ended, with the last line of the viewer's error stream.

  clip fan-out N    a group clipped by a path of 50,000 segments holding N small rectangles
                    that each set a clip of their own (N = 1,000, 3,000, 15,000; and 12,000
                    under a clip of 10,000 segments)
  two pictures      a page of two PNG pictures of 51 and 64 million pixels (data addresses);
                    one picture: the 64 million pixel one alone
  jpeg 8000         a JPEG of a few hundred bytes whose frame header declares 8000 x 8000
  png truncated     a PNG declaring 8000 x 8000 cut after 3,000 bytes
  bmp rle8          a run-length BMP declaring 8000 x 8000 whose data ends at once
  gif 8000          a GIF declaring 8000 x 8000 with a few pixels of data
  png row           a 50 million pixel PNG whose rows (longer than deflate's window) repeat one
                    random row
  include 4 MB      1,000 pages each including a 4 MB file of 800,000 elements
  background 50M    a 50 million pixel picture as the background of 20 pages
  random 7000       7 pages each showing one random 7000 x 7000 picture file (147 MB)
  transform 1e400   shapes under translate, scale, rotate and skewX of 1e400

Pin the runs to two cores as the figures in the notes were taken: `taskset -c 0,1
python3 engine/benchmarks/hostile_docs.py --vyprint OLD --also NEW`.

usage: hostile_docs.py [--vyprint PATH] [--also PATH] [--runs N] [--timeout S]
                       [--address-space MIB] [--folder DIR] [NAME ...]
  --vyprint PATH       the viewer measured (default build/bin/vyprint)
  --also PATH          another viewer run on the same documents, paired with the first
  --runs N             runs per document and viewer; figures are medians (default 1)
  --timeout S          seconds before a run is killed (default 180)
  --address-space MIB  the address-space limit of a run (default 6144)
  --folder DIR         where the documents are written (default /tmp/vy-hostile-docs; the
                       large picture files are written once and kept there)
  NAME ...             only the documents whose names start with one of these
Nothing here asserts a figure: it reports.
"""
import argparse
import base64
import os
import random
import shutil
import statistics
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import pictures  # noqa: E402
from viewer_runs import MIB, Viewer  # noqa: E402

SVG = ("<svg xmlns='http://www.w3.org/2000/svg' xmlns:vyr='urn:vyr' "
       "xmlns:xlink='http://www.w3.org/1999/xlink' width='210mm' height='297mm' "
       "viewBox='0 0 2100 2970'>{}</svg>")


def doc(*pages):
    return "<vyr paper-type='A4'>" + "".join(pages) + "</vyr>"


def page(body, attributes=""):
    return f"<page{attributes}>" + SVG.format(body) + "</page>"


def data_url(data):
    return "data:;base64," + base64.b64encode(data).decode()


def image(href, width=2000, height=2800):
    return f"<image x='50' y='50' width='{width}' height='{height}' xlink:href='{href}'/>"


def clip_fan_out(children, segments):
    rng = random.Random(segments)
    path = "M0 0" + "".join(f" L{rng.randrange(2100)} {rng.randrange(2970)}"
                            for _ in range(segments))
    rects = "".join(f"<rect x='{i % 200 * 10}' y='{i // 200 % 290 * 10}' width='8' height='8' "
                    f"clip-path='url(#s)'/>" for i in range(children))
    return doc(page("<clipPath id='b'><path d='" + path + "'/></clipPath>"
                    "<clipPath id='s'><rect x='0' y='0' width='2000' height='2900'/></clipPath>"
                    "<g clip-path='url(#b)'>" + rects + "</g>"))


def write_random_png(path, width, height, seed=7):
    """A PNG of random pixels, written row by row (it does not compress)."""
    import struct
    rng = random.Random(seed)
    compressor = zlib.compressobj(1)
    with open(path + ".part", "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(pictures._chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        # One IDAT chunk per band of rows.
        for band in range(0, height, 256):
            data = b"".join(compressor.compress(b"\x00" + rng.randbytes(width * 3))
                            for _ in range(band, min(height, band + 256)))
            if band + 256 >= height:
                data += compressor.flush()
            out.write(pictures._chunk(b"IDAT", data))
        out.write(pictures._chunk(b"IEND", b""))
    os.replace(path + ".part", path)


def documents(folder):
    """(name, file name, text) of each document; the large files they name are written too."""
    yield from ((f"clip fan-out {n}", f"clip{n}.xml", lambda n=n: clip_fan_out(n, 50000))
                for n in (1000, 3000, 15000))
    yield "clip fan-out 12000, clip of 10,000", "clip12000s.xml", lambda: clip_fan_out(12000, 10000)
    big = pictures.png(8000, 8000)
    yield "two pictures 51M + 64M", "two.xml", lambda: doc(page(
        image(data_url(pictures.png(7142, 7142)), 1000, 1000) +
        f"<image x='1050' y='50' width='1000' height='1000' xlink:href='{data_url(big)}'/>"))
    yield "one picture 64M", "one.xml", lambda: doc(page(image(data_url(big))))
    for name, file, data in (("jpeg 8000 (header only)", "jpeg.xml",
                              pictures.jpeg(8000, 8000, 4, grey=False)),
                             ("png 8000 truncated", "pngcut.xml",
                              pictures.png(8000, 8000, random_rows=True, keep=3000)),
                             ("bmp rle8 8000", "bmp.xml", pictures.bmp_rle8(8000, 8000)),
                             ("gif 8000", "gif.xml", pictures.gif(8000, 8000, 100000)),
                             ("png row 50M", "pngrow.xml", pictures.random_row_png(12500, 4000))):
        yield f"{name}, {len(data)} bytes", file, lambda data=data: doc(page(image(data_url(data))))
    include = os.path.join(folder, "inc4mb.xml")
    if not os.path.exists(include):
        with open(include, "w") as f:
            f.write("<data>" + "<i/>\n" * 800000 + "</data>")
    yield "include 4 MB x 1,000 pages", "include.xml", lambda: doc(
        *["<page><include file='inc4mb.xml'/>" + SVG.format("<rect width='10' height='10'/>") +
          "</page>"] * 1000)
    yield "background 50M x 20 pages", "background.xml", lambda: doc(
        "<page id='form' type='hidden'>" +
        SVG.format(image(data_url(pictures.png(7072, 7072)))) + "</page>",
        *["<page><background id='form'/>" + SVG.format("") + "</page>"] * 20)
    picture = os.path.join(folder, "random7000.png")
    def random_pages():
        if not os.path.exists(picture):
            write_random_png(picture, 7000, 7000)
        return doc(*[page(image("random7000.png"))] * 7)
    yield "random 7000 x 7 pages (147 MB file)", "random.xml", random_pages
    yield "transform 1e400", "transform.xml", lambda: doc(page("".join(
        f"<rect x='100' y='{100 + 300 * i}' width='200' height='200' transform='{t}'/>"
        for i, t in enumerate(("translate(1e400,0)", "scale(1e400)", "rotate(1e400)",
                               "skewX(1e400)")))))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--vyprint", default=os.path.join(TOP, "build/bin/vyprint"))
    parser.add_argument("--also")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=180)
    parser.add_argument("--address-space", type=int, default=6144)
    parser.add_argument("--folder", default="/tmp/vy-hostile-docs")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()
    binaries = [args.vyprint] + ([args.also] if args.also else [])
    for binary in binaries:
        if not os.access(binary, os.X_OK):
            sys.exit(f"hostile_docs.py: {binary} is missing: build first (scripts/build.sh)")
    os.makedirs(args.folder, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vy-hostile-")
    try:
        viewers = [Viewer(b, os.path.join(work, f"home{i}")) for i, b in enumerate(binaries)]
        print(f"Medians of {args.runs} run(s); each run killed after {args.timeout:.0f} s, "
              f"address space {args.address_space} MiB.")
        for name, file, text in documents(args.folder):
            if args.names and not any(name.startswith(p) for p in args.names):
                continue
            path = os.path.join(args.folder, file)
            with open(path, "w") as f:
                f.write(text())
            print(f"{name} ({os.path.getsize(path) / 1e3:.1f} KB):", flush=True)
            for binary, viewer in zip(binaries, viewers):
                runs = [viewer.run(path, os.path.join(work, "out.pdf"), cwd=args.folder,
                                   timeout=args.timeout,
                                   address_space=args.address_space * MIB,
                                   file_size=4096 * MIB) for _ in range(args.runs)]
                middle = sorted(runs, key=lambda r: r.wall)[len(runs) // 2]
                middle.wall = statistics.median(r.wall for r in runs)
                middle.peak_mib = statistics.median(r.peak_mib for r in runs)
                note = middle.stderr.strip().splitlines()[-1:] if middle.stderr.strip() else []
                print(f"  {binary}: {middle.row()}" + (f"  [{note[0][:120]}]" if note else ""),
                      flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
