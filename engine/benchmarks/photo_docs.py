#!/usr/bin/env python3
"""Writes the photo documents that ordinary users print, each into <out>/<name>/doc.xml with its
pictures as files beside it (relative paths: run the viewer in that folder):
  catalogue   N A4 pages (default 500), each of six product photos (500 x 500 JPEG, about
              85 KB, each its own file) drawn at 55 x 55 mm with a caption under each;
  badges      N badges (default 100), ten to an A4 page, each a name and its own phone photo
              (4000 x 3000 JPEG, about 4 MB) drawn at 30 x 40 mm;
  photo48     one A4 page with one camera photo of 48 megapixels (8000 x 6000 JPEG) drawn at
              210 x 140 mm and a caption;
  scan-grey   one A4 page scanned at 600 dpi (4960 x 7016) as a grey PNG, drawn over the page;
  scan-bits   the same scan as a PNG of one bit a pixel.
The photos of a document are files of their own, distinct as files (each holds its own number in
a comment) and so decoded each on its own, as distinct photos are; a few are made from pixels
(pictures.photo_jpeg) and copied under new numbers, which keeps making them quick.
Usage: photo_docs.py <out> [--catalogue-pages N] [--badges N] [--only NAME,...]
"""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402

SVG_OPEN = ("<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
            "width='210mm' height='297mm' viewBox='0 0 2100 2970'>")
NAMES = ["Aiko Tanaka", "Ben Carter", "Chiara Rossi", "Dmitri Ivanov", "Emma Dubois"]


def numbered(jpeg, number):
    """The JPEG with a comment holding `number` after its start: another file, the same photo."""
    text = f"photo {number}".encode()
    return jpeg[:2] + b"\xff\xfe" + struct.pack(">H", len(text) + 2) + text + jpeg[2:]


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def document(folder, pages):
    with open(os.path.join(folder, "doc.xml"), "w", encoding="utf-8") as f:
        f.write("<?xml version='1.0' encoding='UTF-8'?>\n<vyr paper-type='A4' title='photos'>\n")
        for body in pages:
            f.write("<page>" + SVG_OPEN + body + "</svg></page>\n")
        f.write("</vyr>\n")
    return os.path.join(folder, "doc.xml")


def catalogue(folder, pages):
    bases = [pictures.photo_jpeg(500, 500, seed, folder=folder) for seed in range(6)]
    bodies = []
    for page in range(pages):
        parts = [f"<text x='150' y='140' font-size='60' font-family='Arial'>Catalogue, page "
                 f"{page + 1}</text>"]
        for k in range(6):
            number = page * 6 + k
            write(folder, f"p{number}.jpg", numbered(bases[k], number))
            x, y = 150 + (k % 2) * 950, 250 + (k // 2) * 880
            parts.append(f"<image x='{x}' y='{y}' width='550' height='550' "
                         f"xlink:href='p{number}.jpg'/>")
            parts.append(f"<text x='{x}' y='{y + 620}' font-size='40' font-family='Arial'>"
                         f"Article {number:05d}: {NAMES[number % 5].split()[1]} series, "
                         f"{(number * 7) % 90 + 9}.90</text>")
        bodies.append("".join(parts))
    return document(folder, bodies)


def badges(folder, count):
    base = pictures.photo_jpeg(4000, 3000, 7, folder=folder)
    bodies = []
    for first in range(0, count, 10):
        parts = []
        for n in range(first, min(first + 10, count)):
            write(folder, f"b{n}.jpg", numbered(base, n))
            x, y = 100 + ((n % 10) % 2) * 1000, 100 + ((n % 10) // 2) * 560
            parts.append(f"<rect x='{x}' y='{y}' width='900' height='520' fill='none' "
                         f"stroke='#203060' stroke-width='3'/>")
            parts.append(f"<image x='{x + 30}' y='{y + 60}' width='300' height='400' "
                         f"xlink:href='b{n}.jpg'/>")
            parts.append(f"<text x='{x + 380}' y='{y + 200}' font-size='60' "
                         f"font-family='Arial'>{NAMES[n % 5]}</text>")
            parts.append(f"<text x='{x + 380}' y='{y + 300}' font-size='40' "
                         f"font-family='Arial'>Visitor {n + 1}</text>")
        bodies.append("".join(parts))
    return document(folder, bodies)


def photo48(folder):
    write(folder, "photo.jpg", pictures.photo_jpeg(8000, 6000, 11, folder=folder))
    return document(folder, ["<image x='0' y='200' width='2100' height='1400' "
                             "xlink:href='photo.jpg'/><text x='100' y='1700' font-size='50' "
                             "font-family='Arial'>The harbour at dawn</text>"])


def scan(folder, bits):
    write(folder, "scan.png", pictures.scan_png(4960, 7016, bits))
    return document(folder, ["<image x='0' y='0' width='2100' height='2970' "
                             "xlink:href='scan.png'/>"])


def make(out, catalogue_pages=500, badge_count=100, only=None):
    """{name: document path} of the documents made under `out`."""
    makers = {
        "catalogue": lambda f: catalogue(f, catalogue_pages),
        "badges": lambda f: badges(f, badge_count),
        "photo48": photo48,
        "scan-grey": lambda f: scan(f, 8),
        "scan-bits": lambda f: scan(f, 1),
    }
    made = {}
    for name, maker in makers.items():
        if only and name not in only:
            continue
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        made[name] = maker(folder)
    return made


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\nUsage:")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--catalogue-pages", type=int, default=500)
    parser.add_argument("--badges", type=int, default=100)
    parser.add_argument("--only")
    args = parser.parse_args()
    for name, path in make(args.out, args.catalogue_pages, args.badges,
                           args.only.split(",") if args.only else None).items():
        print(name, path)


if __name__ == "__main__":
    main()
