"""Prints, for each character of a text, what fontTools reads from a font file: units per em,
the advance, the exact bounds of the outline and its on-curve end points (y up, font units); a
character that the font lacks has no outline.

usage: fonttools_glyphs.py <font file> <text>
One line per character: code advance xMin yMin xMax yMax x,y x,y ...; "-" bounds for a blank.
"""
import sys

from fontTools.pens.basePen import BasePen
from fontTools.pens.boundsPen import BoundsPen
from fontTools.ttLib import TTFont


class EndPoints(BasePen):
    def __init__(self, glyphSet):
        super().__init__(glyphSet)
        self.points = set()

    def _moveTo(self, p):
        self.points.add(p)

    def _lineTo(self, p):
        self.points.add(p)

    def _curveToOne(self, p1, p2, p3):
        self.points.add(p3)

    def _qCurveToOne(self, p1, p2):
        self.points.add(p2)


font = TTFont(sys.argv[1])
glyphs = font.getGlyphSet()
cmap = font.getBestCmap()
print(font["head"].unitsPerEm)
for ch in sys.argv[2]:
    name = cmap.get(ord(ch), ".notdef")
    advance = font["hmtx"][name][0]
    bounds = BoundsPen(glyphs)
    glyphs[name].draw(bounds)
    ends = EndPoints(glyphs)
    glyphs[name].draw(ends)
    if ord(ch) not in cmap:  # a missing character draws nothing
        print(ord(ch), advance, "- - - -")
        continue
    box = "- - - -" if bounds.bounds is None else "%r %r %r %r" % bounds.bounds
    points = " ".join("%r,%r" % p for p in sorted(ends.points))
    print(ord(ch), advance, box, points)
