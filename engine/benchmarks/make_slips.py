#!/usr/bin/env python3
"""Writes the delivery-slip benchmark content in both forms that are compared:
<out>/slips.xml, one document of N A4 pages for vyprint and vyrender, and
<out>/slip-<n>.svg, the same pages as plain SVG files for rsvg-convert.

Each page holds 240 shapes (rectangles, lines, circles, rounded boxes, paths with arcs and
curves, polylines) and 3 pictures (two PNG, one JPEG), the same pictures on every page.
With --photos the pictures are three PNG photos of 240 x 120, 320 x 240 and 160 x 160 pixels
whose fine grain keeps them about 76 KB (a page of about 110 KB, as the slips users print
are), and each row holds a line of text.
Usage: make_slips.py <out folder> [pages] [--photos]
"""
import base64
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib


def png(width, height, pixel):
    raw = b"".join(
        b"\x00" + bytes(v for x in range(width) for v in pixel(x, y)) for y in range(height))
    return png_of_rows(width, height, raw)


def jpeg(width, height):
    """A photo-like JPEG: a gradient drawn by rsvg-convert, written as JPEG by pdftoppm (both
    are needed by the benchmark anyway)."""
    with tempfile.TemporaryDirectory() as work:
        svg = os.path.join(work, "p.svg")
        with open(svg, "w") as f:
            f.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">'
                    '<defs><radialGradient id="g"><stop offset="0" stop-color="#f0c080"/>'
                    '<stop offset="1" stop-color="#204060"/></radialGradient></defs>'
                    f'<rect width="{width}" height="{height}" fill="url(#g)"/></svg>')
        pdf = os.path.join(work, "p.pdf")
        subprocess.run(["rsvg-convert", "-f", "pdf", "-o", pdf, svg], check=True)
        subprocess.run(["pdftoppm", "-jpeg", "-r", "72", "-singlefile", pdf,
                        os.path.join(work, "p")], check=True)
        with open(os.path.join(work, "p.jpg"), "rb") as f:
            return f.read()


def pictures():
    logo = png(160, 120, lambda x, y: ((x * 3) % 256, (y * 2) % 256, 128))
    stamp = png(96, 96, lambda x, y: (200, 40, 40) if (x - 48) ** 2 + (y - 48) ** 2 < 1600
                else (255, 255, 255))
    photo = jpeg(200, 150)
    return [("image/png", logo), ("image/png", stamp), ("image/jpeg", photo)]


def grained_png(width, height, seed):
    """A PNG photo of a ramp with a grain of one random bit in every other byte."""
    rng = random.Random(seed)
    raw = b"".join(b"\x00" + bytes((x * 3 + (rng.getrandbits(1) if x % 2 == 0 else 0)) & 255
                                   for x in range(width * 3)) for y in range(height))
    return png_of_rows(width, height, raw)


def png_of_rows(width, height, raw):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def photos():
    return [("image/png", grained_png(w, h, i))
            for i, (w, h) in enumerate([(240, 120), (320, 240), (160, 160)])]


def text_rows(page):
    return [f'<text x="140" y="{165 + row * 22}" font-size="12" font-family="Arial">'
            f'Item {row} qty {row * 3}</text>' for row in range(38)]


def shapes(page):
    out = []
    # A header band, a grid of item rows, and a footer: 240 shapes.
    out.append('<rect x="20" y="20" width="754" height="60" fill="#e8eef8" stroke="#203060" '
               'stroke-width="1.5"/>')
    out.append(f'<path d="M30,70 A20,20 0 0 1 70,70 L70,30 Q90,{20 + page % 7} 110,50 Z" '
               'fill="#4060a0" stroke="#102040" stroke-width="1"/>')
    for row in range(38):
        y = 150 + row * 22
        fill = "#f4f4f4" if row % 2 else "#ffffff"
        out.append(f'<rect x="30" y="{y}" width="734" height="20" fill="{fill}" '
                   'stroke="#909090" stroke-width="0.5"/>')
        out.append(f'<line x1="130" y1="{y}" x2="130" y2="{y + 20}" stroke="#909090" '
                   'stroke-width="0.5"/>')
        out.append(f'<line x1="560" y1="{y}" x2="560" y2="{y + 20}" stroke="#909090" '
                   'stroke-width="0.5"/>')
        out.append(f'<circle cx="45" cy="{y + 10}" r="6" fill="#{(row * 40) % 256:02x}8040" '
                   'stroke="#000000" stroke-width="0.8"/>')
        out.append(f'<rect x="580" y="{y + 4}" width="{40 + (row * 13 + page) % 150}" '
                   'height="12" rx="4" ry="4" fill="#80a0d0"/>')
        out.append(f'<polyline points="140,{y + 15} 200,{y + 5} 260,{y + 12} 320,{y + 8}" '
                   'fill="none" stroke="#a04020" stroke-width="1" stroke-linejoin="miter"/>')
    # 2 + 38 * 6 = 230; ten more in the footer.
    for k in range(10):
        x = 40 + k * 72
        out.append(f'<path d="M{x},1000 a12,8 0 1 0 24,0 a12,8 0 1 0 -24,0 z" fill="#d0e0c0" '
                   'stroke="#406020" stroke-width="1"/>')
    return out


def images(pics, data_prefix):
    out = []
    for (kind, data), (x, y, w, h) in zip(pics, [(600, 25, 80, 50), (700, 25, 50, 50),
                                                  (560, 1040, 200, 60)]):
        prefix = data_prefix(kind)
        out.append(f'<image x="{x}" y="{y}" width="{w}" height="{h}" '
                   f'xlink:href="{prefix}{base64.b64encode(data).decode()}"/>')
    return out


def svg(page, pics, data_prefix, text=False):
    body = "\n".join(shapes(page) + (text_rows(page) if text else []) +
                      images(pics, data_prefix))
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="210mm" height="297mm" viewBox="0 0 793.7 1122.5">\n' + body + "\n</svg>")


def main():
    args = [a for a in sys.argv[1:] if a != "--photos"]
    with_photos = "--photos" in sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    out = args[0]
    pages = int(args[1]) if len(args) > 1 else 100
    os.makedirs(out, exist_ok=True)
    pics = photos() if with_photos else pictures()
    ours = lambda kind: "data:;base64,"  # the only data form the documents use
    theirs = lambda kind: f"data:{kind};base64,"
    with open(os.path.join(out, "slips.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<vyr paper-type="A4" auto-print="yes"><dialog visible="false"/>\n')
        for page in range(1, pages + 1):
            f.write("<page>" + svg(page, pics, ours, with_photos) + "</page>\n")
        f.write("</vyr>\n")
    for page in range(1, pages + 1):
        with open(os.path.join(out, f"slip-{page}.svg"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n' +
                    svg(page, pics, theirs, with_photos))


if __name__ == "__main__":
    main()
