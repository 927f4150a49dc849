#!/usr/bin/env python3
"""Documents that spend a page's work on style: style rules read, their declarations applied,
ids and paints filed, transform functions. CASES lists (name, fn): fn(n) returns the XML text of a
one-page document with n units of that kind, so n a little above the page work limit (200000
by default) shows what a page cut at the limit costs.

usage: page_costs_style.py [n] [folder]   writes <folder>/<name>.xml for every case
                                           (n 240000, folder "." by default)
"""
import os
import sys


def _page(body, defs=""):
    return ("<vyr paper-type='A4'><page><svg xmlns='http://www.w3.org/2000/svg' "
            "xmlns:xlink='http://www.w3.org/1999/xlink' width='210mm' height='297mm'>" + defs +
            body + "</svg></page></vyr>\n")


def rule_declarations(n):
    """One element rule of 1000 short declarations, applied twice to each of n / 2000 rects
    (an element without an id gets its element rule before and after its attributes)."""
    rule = "rect{" + ";".join("fill:#%06x" % (i * 2654435761 % 0xFFFFFF) for i in range(1000)) + "}"
    rects = "<rect width='10' height='10'/>" * max(1, n // 2000)
    return _page(rects, "<style>" + rule + "</style>")


def rule_long_declaration(n):
    """One class rule whose declaration is a list of 2000 points (about 12 KB) on polygons: a
    declaration costs a unit more for every 64 bytes."""
    declaration = "points:" + " ".join("%d,%d" % (i % 97, i % 89) for i in range(2000))
    per_polygon = 2 + len(declaration) // 64  # the element, and its declaration
    polygons = "<polygon class='p'/>" * max(1, n // per_polygon)
    return _page(polygons, "<style>.p{" + declaration + "}</style>")


def rule_lookups(n):
    """n / 2 class rules and n / 2 empty groups, each with a class of its own: every element
    looks up its rule among all of them (groups, so that drawing costs nothing)."""
    k = max(1, n // 2)
    sheet = " ".join(".c%d{fill:red}" % i for i in range(k))
    groups = "".join("<g class='c%d'/>" % i for i in range(k))
    return _page(groups, "<style>" + sheet + "</style>")


def rules_read_by_uses(n):
    """A style element of 60000 rules inside defs, read again by each of n / 60000 uses."""
    sheet = " ".join(".c%d{fill:red}" % i for i in range(60000))
    uses = "<use xlink:href='#s'/>" * max(1, n // 60000)
    return _page(uses, "<defs><style id='s'>" + sheet + "</style></defs>")


def ids_filed(n):
    """n elements with ids of their own inside defs."""
    return _page("<rect width='1' height='1'/>",
                 "<defs>" + "".join("<rect id='i%d'/>" % i for i in range(n)) + "</defs>")


def paints_filed(n):
    """n / 2 solid paints with ids of their own (each an element and a filing)."""
    k = max(1, n // 2)
    return _page("<rect width='10' height='10' fill='url(#s0)'/>",
                 "".join("<solidColor id='s%d' solid-color='#00ff00'/>" % i for i in range(k)))


def transform_functions(n):
    """One rect whose transform holds n functions."""
    return _page("<rect width='10' height='10' transform='" +
                 " ".join(["translate(1,1) scale(1.0001)"] * max(1, n // 2)) + "'/>")


def rule_transform_functions(n):
    """An element rule of a 100-function transform on n / 200 rects (each reads it twice)."""
    rule = "rect{transform:" + " ".join(["rotate(1)"] * 100) + "}"
    rects = "<rect width='10' height='10'/>" * max(1, n // 200)
    return _page(rects, "<style>" + rule + "</style>")


def gradient_transform_functions(n):
    """One gradient whose gradientTransform holds n functions."""
    return _page("<rect width='100' height='100' fill='url(#g)'/>",
                 "<defs><linearGradient id='g' gradientTransform='" +
                 " ".join(["matrix(1,0,0,1,0,0)"] * n) +
                 "'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='blue'/>"
                 "</linearGradient></defs>")


CASES = [
    ("style-declarations", rule_declarations),
    ("style-long-declaration", rule_long_declaration),
    ("style-rule-lookups", rule_lookups),
    ("style-rules-read-by-uses", rules_read_by_uses),
    ("ids-filed", ids_filed),
    ("paints-filed", paints_filed),
    ("transform-functions", transform_functions),
    ("style-transform-functions", rule_transform_functions),
    ("gradient-transform-functions", gradient_transform_functions),
]

if __name__ == "__main__":
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 240000
    folder = sys.argv[2] if len(sys.argv) > 2 else "."
    os.makedirs(folder, exist_ok=True)
    for name, make in CASES:
        with open(os.path.join(folder, name + ".xml"), "w") as f:
            f.write(make(count))
