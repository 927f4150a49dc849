#!/usr/bin/python3
"""Every drawing example of docs/document-format.md, taken from the file itself, drawn by the
built vyprint as a user would draw it (vyprint doc.xml -pdf out.pdf): each one that the text says
draws something puts ink on the page, its texts can be found in the PDF, and each that the text
says draws nothing runs without a failure.

The examples are the ```xml blocks from the drawing section on, the example column of the table
of drawing elements, and the whole elements written in the drawing section's own text. A
fragment is put into an svg block of an A4 page whose user unit is the millimetre; a fragment
that holds its own svg block goes straight into the page, a whole document is drawn as it is.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(ROOT, "docs", "document-format.md")
PROGRAMS = os.environ.get("VY_PROGRAM_DIR", os.path.join(ROOT, "build", "bin"))

DRAWING_ELEMENTS = {"rect", "circle", "ellipse", "line", "polyline", "polygon", "path", "text",
                    "textArea", "image", "vyr:barcode", "vyr:pie"}


def section(text, title):
    """The text of the section that begins with the heading `title`, up to the next heading of
    the same level."""
    start = text.index(title)
    level = title.split(" ")[0]
    following = re.search(r"^%s " % re.escape(level), text[start + len(title):], re.M)
    return text[start:start + len(title) + following.start()] if following else text[start:]


def examples(text):
    """(where, fragment, draws) for every drawing example of the document."""
    found = []
    drawing = text[text.index("## Drawing"):text.index("## Traps")]
    for block in re.findall(r"```xml\n(.*?)```", drawing, re.S):
        found.append(("block", block.strip(), True))
    # Whole documents before the drawing section (the shape of a document).
    for block in re.findall(r"```xml\n(.*?)```", text[:text.index("## Drawing")], re.S):
        if is_document(block.lstrip()):
            found.append(("document", block.strip(), True))
    table = section(text, "## Drawing: the elements of an svg block")
    table = table[:table.index("\n\n", table.index("| element |"))]
    for row in table.splitlines()[2:]:
        cells = [c.strip() for c in row.strip("|").split(" | ")]
        if len(cells) == 3 and cells[2].startswith("`<"):
            # Definitions (paints, style sheets, fonts) draw nothing by themselves.
            defines = re.match(r"nothing|paints|a (named )?paint|a style sheet|an SVG font",
                               cells[1])
            found.append(("table row " + cells[0], cells[2].strip("`"), not defines))
    # Whole elements in the running text of the drawing section (not its tables).
    prose = "\n".join(line for line in drawing.splitlines() if not line.startswith("|"))
    prose = re.sub(r"```xml\n.*?```", "", prose, flags=re.S)
    for span in re.findall(r"`(<[^`]+>)`", prose):
        try:
            element = ElementTree.fromstring(span.replace("vyr:", "vyr_").replace("xlink:", "x_"))
        except ElementTree.ParseError:
            continue
        if element.tag.replace("vyr_", "vyr:") in DRAWING_ELEMENTS:
            found.append(("text", span, True))
    return found


def is_document(fragment):
    return re.match(r"<\?xml|<vyr[\s>]", fragment) is not None


def document(fragment):
    if is_document(fragment):
        return fragment
    if "<svg" in fragment:
        return '<vyr paper-type="A4"><page>%s</page></vyr>' % fragment
    return ('<vyr paper-type="A4"><page><svg width="210mm" height="297mm" '
            'viewBox="0 0 210 297">%s</svg></page></vyr>' % fragment)


def expected_texts(fragment):
    """The words that the fragment's texts show, queries applied."""
    updates = re.findall(r"<update[^>]*>([^<]+)</update>", fragment)
    if updates:
        return updates
    texts = []
    for body in re.findall(r"<(?:text|textArea)\b[^>]*>(.*?)</(?:text|textArea)>", fragment,
                           re.S):
        words = re.sub(r"<[^>]+>", " ", body).split()
        texts.extend(words)
    return texts


def inked(pdf, folder):
    """Whether the first page holds any pixel that is not white, at 20 dpi."""
    out = os.path.join(folder, "page")
    subprocess.run(["pdftoppm", "-r", "20", "-f", "1", "-l", "1", "-gray", pdf, out],
                   check=True, timeout=30)
    name = [n for n in os.listdir(folder) if n.startswith("page") and n.endswith(".pgm")][0]
    with open(os.path.join(folder, name), "rb") as picture:
        data = picture.read()
    os.remove(os.path.join(folder, name))
    # P5 width height maxval, then the pixels.
    header = data.split(b"\n", 3)
    pixels = header[3]
    return any(p < 250 for p in pixels)


def png(width, height):
    rows = b"".join(b"\x00" + b"\x00\x66\xcc" * width for _ in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class DocumentFormatExamplesTest(unittest.TestCase):
    def test_every_example_draws_what_its_text_says(self):
        with open(DOC, encoding="utf-8") as source:
            text = source.read()
        found = examples(text)
        # The table alone has a row per kind of element: a reading that finds few is broken.
        self.assertGreater(len(found), 20)
        with tempfile.TemporaryDirectory() as folder:
            # The pictures that the examples name by file, relative to the current folder.
            for name in ("logo.png",):
                with open(os.path.join(folder, name), "wb") as out:
                    out.write(png(8, 6))
            env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
                       XDG_DATA_HOME=os.path.join(folder, "data"), TMPDIR=folder,
                       DISPLAY="", WAYLAND_DISPLAY="", CUPS_SERVER="/nonexistent")
            for index, (where, fragment, draws) in enumerate(found):
                with self.subTest(where=where, example=fragment[:80]):
                    source = os.path.join(folder, "example%d.xml" % index)
                    pdf = os.path.join(folder, "example%d.pdf" % index)
                    with open(source, "w", encoding="utf-8") as out:
                        out.write(document(fragment))
                    run = subprocess.run([os.path.join(PROGRAMS, "vyprint"), source, "-pdf", pdf],
                                         cwd=folder, env=env, capture_output=True, timeout=60)
                    errors = run.stderr.decode("utf-8", "replace")
                    self.assertEqual(run.returncode, 0, errors)
                    self.assertNotIn("not drawn", errors)
                    self.assertEqual(inked(pdf, folder), draws)
                    words = expected_texts(fragment)
                    if words and draws:
                        shown = subprocess.run(["pdftotext", pdf, "-"], capture_output=True,
                                               check=True, timeout=30).stdout.decode()
                        compact = "".join(shown.split())
                        for word in words:
                            self.assertIn("".join(word.split()), compact)


if __name__ == "__main__":
    if not os.path.exists(os.path.join(PROGRAMS, "vyprint")):
        print("no vyprint in " + PROGRAMS, file=sys.stderr)
        sys.exit(77)
    unittest.main()
