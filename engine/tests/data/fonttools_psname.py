"""Prints the first PostScript name record (name ID 6) of a font, as fontTools reads it; an
empty line for a font without a "name" table (Type 1, bitmap fonts).

usage: fonttools_psname.py <font file> <face index>
"""
import sys

from fontTools.ttLib import TTFont, TTLibError

try:
    names = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]))["name"].names
except (TTLibError, KeyError):
    names = []
records = [r for r in names if r.nameID == 6]
print(records[0].toUnicode() if records else "")
