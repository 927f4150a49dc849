#!/usr/bin/env python3
"""Documents that spend a page's work on its query: the shapes of "update" that once cost the
square of their number. CASES lists (name, fn): fn(n) returns the XML text of a one-page document
with n updates of that shape; page_costs.py adds them to its cases and finds the n of each that
reaches the page work limit.

usage: page_costs_query.py [n] [folder]   writes <folder>/<name>.xml for every case
                                           (n 240000, folder "." by default)
"""
import os
import sys


def _page(content, updates):
    return ("<vyr paper-type='A4'><page><svg xmlns='http://www.w3.org/2000/svg' "
            "width='210mm' height='297mm' viewBox='0 0 2100 2970'>" + content +
            "</svg><query>" + updates + "</query></page></vyr>\n")


def style_one_id(n):
    """n plain updates of one id appending style: a group each, for one rect."""
    return _page("<rect id='a' width='100' height='100'/>",
                 "<update where='#a' style='fill:red'/>" * n)


def style_one_child(n):
    """n updates appending style to one child of a group: one group, one style n pieces long."""
    return _page("<g id='a'><rect width='100' height='100' style='stroke:blue'/></g>",
                 "<update where='#a:nth-child(0)' style='fill:red'/>" * n)


def plain_updates(n):
    """n plain updates, an id each, on n rects."""
    return _page("".join(f"<rect id='r{i}'/>" for i in range(n)),
                 "".join(f"<update where='#r{i}' fill='red'/>" for i in range(n)))


def nth_child_updates(n):
    """n nth-child updates on a group of n rects, one for each."""
    return _page("<g id='g'>" + "<rect width='1' height='1'/>" * n + "</g>",
                 "".join(f"<update where='#g:nth-child({i})' fill='red'/>" for i in range(n)))


def nth_child_1_updates(n):
    """n nth-child(1) updates on a group of 2n children."""
    return _page("<g id='g'>" + "<a/>" * (2 * n) + "</g>",
                 "<update where='#g:nth-child(1)' fill='red'/>" * n)


CASES = [
    ("query style, one id", style_one_id),
    ("query style, one child", style_one_child),
    ("query plain updates", plain_updates),
    ("query nth-child updates", nth_child_updates),
    ("query nth-child(1) updates", nth_child_1_updates),
]

if __name__ == "__main__":
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 240000
    folder = sys.argv[2] if len(sys.argv) > 2 else "."
    os.makedirs(folder, exist_ok=True)
    for name, make in CASES:
        with open(os.path.join(folder, name.replace(" ", "_").replace(",", "") + ".xml"), "w") as f:
            f.write(make(count))
