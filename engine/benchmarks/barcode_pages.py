#!/usr/bin/env python3
"""Writes the barcode benchmark content: <folder>/doc.xml, a document of N A4 pages, each with
8 linear barcodes (JAN, UPC, CODE39, CODE93, CODE128, NW7, ITF, CODE128 set C) and 2 QR codes
whose data changes from page to page. The same pages as plain SVG for rsvg-convert are made
from the viewer's own PDF of them (pdftocairo -svg), so both sides draw the same bars.

usage: barcode_pages.py <folder> [pages]
"""
import os
import sys

folder = sys.argv[1]
pages = int(sys.argv[2]) if len(sys.argv) > 2 else 1
os.makedirs(folder, exist_ok=True)


def page(n):
    codes = [
        f"type='JAN' data='59012341{n % 10000:04d}'",
        f"type='UPC' data='036000{n % 100000:05d}'",
        f"type='CODE39' data='VY-{n:06d}' cd='no'",
        f"type='CODE93' data='SLIP{n:05d}'",
        f"type='CODE128' startcode='B' data='Order {n:07d}'",
        f"type='NW7' startcode='A' stopcode='B' data='{n:010d}' element='2.5'",
        f"type='ITF' data='{n:010d}' element='3'",
        f"type='CODE128' startcode='C' data='{n:012d}'",
    ]
    out = []
    for i, attrs in enumerate(codes):
        x, y = 100 + (i % 2) * 1000, 100 + (i // 2) * 450
        out.append(f"<vyr:barcode x='{x}' y='{y}' width='800' height='300' {attrs}/>")
    for i in range(2):
        data = f"https://example.com/slip/{n:06d}/{i}?check={(n * 7919 + i) % 100000:05d}"
        out.append(f"<vyr:barcode x='{200 + i * 1000}' y='2000' width='700' height='700' "
                   f"type='QR_UTF8' data='{data}'/>")
    return ("<svg xmlns='http://www.w3.org/2000/svg' xmlns:vyr='urn:vyr' width='210mm' "
            "height='297mm' viewBox='0 0 2100 2970'>" + "".join(out) + "</svg>")


with open(os.path.join(folder, "doc.xml"), "w") as f:
    f.write('<vyr paper-type="A4">\n')
    for n in range(1, pages + 1):
        f.write("<page>" + page(n) + "</page>\n")
    f.write("</vyr>\n")
