"""Picture files written byte by byte for the cost scripts: honest ones, and ones whose header
declares far more pixels than their data holds. Standard library only (zlib for PNG)."""
import os
import random
import struct
import zlib


def _chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(width, height, row=None, random_rows=False, seed=0, level=6, keep=None):
    """An RGB PNG of width x height. Every row is `row` (bytes of width*3; a grey ramp when
    None), written as the first row and then filtered "Up", so that a large picture costs a few
    bytes; with `random_rows` every row is random (it does not compress). `keep` cuts the file
    after that many bytes (a truncated picture whose header still declares its whole size)."""
    head = b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2,
                                                               0, 0, 0))
    compressor = zlib.compressobj(level)
    parts = []
    if random_rows:
        rng = random.Random(seed)
        written = 0
        for _ in range(height):
            parts.append(compressor.compress(b"\x00" + rng.randbytes(width * 3)))
            written += len(parts[-1])
            if keep and written > keep:
                break
    else:
        if row is None:
            row = bytes((x * 7 + c * 50) % 256 for x in range(width) for c in range(3))
        parts.append(compressor.compress(b"\x00" + row))
        zero = b"\x02" + bytes(width * 3)
        for _ in range(height - 1):
            parts.append(compressor.compress(zero))
    parts.append(compressor.flush())
    data = head + _chunk(b"IDAT", b"".join(parts)) + _chunk(b"IEND", b"")
    return data[:keep] if keep else data


def random_row_png(width, height, seed=0):
    """A picture whose rows all repeat one random row: small as a file, large as pixels."""
    row = random.Random(seed).randbytes(width * 3)
    return png(width, height, row=row)


# The standard luminance tables of JPEG (ITU T.81, Annex K), used for every component.
_DC_BITS = bytes([0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0])
_DC_VALUES = bytes(range(12))
_AC_BITS = bytes([0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7D])
_AC_VALUES = bytes.fromhex(
    "01020300041105122131410613516107227114328191a1082342b1c11552d1f02433627282090a161718191a"
    "25262728292a3435363738393a434445464748494a535455565758595a636465666768696a737475767778"
    "797a838485868788898a92939495969798999aa2a3a4a5a6a7a8a9aab2b3b4b5b6b7b8b9bac2c3c4c5c6c7"
    "c8c9cad2d3d4d5d6d7d8d9dae1e2e3e4e5e6e7e8e9eaf1f2f3f4f5f6f7f8f9fa")


def _segment(marker, body):
    return bytes([0xFF, marker]) + struct.pack(">H", len(body) + 2) + body


def jpeg(width, height, blocks=None, grey=True):
    """A baseline JPEG of width x height whose scan holds `blocks` flat blocks (all of them when
    None) and then ends: a decoder fills the rest. With few blocks the file is a few hundred bytes
    whatever size its frame header declares."""
    components = 1 if grey else 3
    out = b"\xff\xd8"
    out += _segment(0xDB, b"\x00" + bytes([1] * 64))
    frame = struct.pack(">BHHB", 8, height, width, components)
    for c in range(components):
        frame += bytes([c + 1, 0x11, 0])
    out += _segment(0xC0, frame)
    out += _segment(0xC4, b"\x00" + _DC_BITS + _DC_VALUES)
    out += _segment(0xC4, b"\x10" + _AC_BITS + _AC_VALUES)
    scan = bytes([components]) + b"".join(bytes([c + 1, 0x00]) for c in range(components))
    out += _segment(0xDA, scan + b"\x00\x3f\x00")
    if blocks is None:
        blocks = ((width + 7) // 8) * ((height + 7) // 8) * components
    # Each flat block: DC difference 0 ("00"), then end of block ("1010").
    bits = "001010" * blocks
    bits += "1" * (-len(bits) % 8)
    data = int(bits, 2).to_bytes(len(bits) // 8, "big") if bits else b""
    out += data.replace(b"\xff", b"\xff\x00")
    return out + b"\xff\xd9"


def bmp_rle8(width, height):
    """An 8-bit run-length BMP of width x height whose data ends at once (end of bitmap)."""
    palette = b"\x00\x00\x00\x00\xff\xff\xff\x00"
    data = b"\x00\x01"
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 2, 2)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


def _lzw(pixels, min_size=2):
    """GIF's LZW of a sequence of palette indices."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    size = min_size + 1
    table = {bytes([i]): i for i in range(clear)}
    nxt = end + 1
    acc = nbits = 0
    out = bytearray()

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8
    emit(clear)
    word = b""
    for p in pixels:
        w = word + bytes([p])
        if w in table:
            word = w
            continue
        emit(table[word])
        if nxt < 4096:
            table[w] = nxt
            nxt += 1
            if nxt > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            nxt, size = end + 1, min_size + 1
        word = bytes([p])
    if word:
        emit(table[word])
    emit(end)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def gif(width, height, pixels=None):
    """A GIF of width x height whose image holds `pixels` pixels of data (all when None)."""
    count = width * height if pixels is None else pixels
    data = _lzw(bytes(count))
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255]
                      for i in range(0, len(data), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) +
            b"\x00\x00\x00\xff\xff\xff" +
            b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02" + blocks + b"\x00;")


# Pictures that hold more than what is drawn of them: a vector picture whose drawing fans out,
# and pictures of many frames, scans, pages or entries of which one is drawn.

def svg_uses(levels, copies=10):
    """An SVG picture of 100 x 100 pixels: one dashed curve, drawn copies**levels times through
    nested `use` (a few kilobytes)."""
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
             'width="100" height="100"><defs><path id="l0" d="M1 1 C 30 90 60 -40 99 99 S 10 50 '
             '50 1" fill="none" stroke="#123" stroke-width="0.5" stroke-dasharray="0.1 0.1"/>']
    for level in range(1, levels + 1):
        parts.append(f'<g id="l{level}">' + "".join(
            f'<use xlink:href="#l{level - 1}" x="{k * 0.01:.2f}"/>' for k in range(copies)) +
            "</g>")
    parts.append(f'</defs><use xlink:href="#l{levels}"/></svg>')
    return "\n".join(parts).encode()


def gif_frames(frames):
    """A 1 x 1 looping GIF of `frames` frames of one pixel each (23 bytes a frame)."""
    head = (b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff" +
            b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00")
    data = _lzw(bytes([1]))
    frame = (b"!\xf9\x04\x00\x01\x00\x00\x00," + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02" +
             bytes([len(data)]) + data + b"\x00")
    return head + frame * frames + b";"


def progressive_jpeg(width, height, scans):
    """A grey progressive JPEG of width x height: its DC scan, then the same AC band `scans` times
    over, each scan a few bytes (runs of empty blocks)."""
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    one_code = bytes([1] + [0] * 15)

    def coded(bits):
        bits += "1" * (-len(bits) % 8)
        return int(bits, 2).to_bytes(len(bits) // 8, "big").replace(b"\xff", b"\xff\x00")
    out = b"\xff\xd8" + _segment(0xDB, b"\x00" + bytes([1] * 64))
    out += _segment(0xC2, struct.pack(">BHHB", 8, height, width, 1) + bytes([1, 0x11, 0]))
    out += _segment(0xC4, b"\x00" + one_code + b"\x00")  # DC: difference 0
    out += _segment(0xC4, b"\x10" + one_code + b"\xe0")  # AC: a run of 16384 + n empty blocks
    out += _segment(0xDA, bytes([1, 1, 0, 0, 0, 0])) + coded("0" * blocks)
    ac = _segment(0xDA, bytes([1, 1, 0, 1, 63, 0])) + coded(("0" + "1" * 14) *
                                                            ((blocks + 32766) // 32767))
    return out + ac * scans + b"\xff\xd9"


def tiff_pages(pages, side=1):
    """A TIFF of `pages` pages of side x side red pixels, uncompressed (124 bytes a 1 x 1 page)."""
    out = bytearray(b"II*\x00\x00\x00\x00\x00")
    next_at = 4
    pixels = bytes([200, 30, 30]) * (side * side)
    for _ in range(pages):
        strip = len(out)
        out += pixels + b"\x00" * (len(pixels) % 2)
        bits = len(out)
        out += struct.pack("<HHH", 8, 8, 8)
        struct.pack_into("<I", out, next_at, len(out))
        tags = [(256, 4, 1, side), (257, 4, 1, side), (258, 3, 3, bits), (259, 3, 1, 1),
                (262, 3, 1, 2), (273, 4, 1, strip), (277, 3, 1, 3), (278, 4, 1, side),
                (279, 4, 1, len(pixels))]
        out += struct.pack("<H", len(tags))
        for tag, kind, count, value in tags:
            out += struct.pack("<HHII", tag, kind, count, value)
        next_at = len(out)
        out += b"\x00\x00\x00\x00"
    return bytes(out)


def ico_entries(count, side):
    """An ICO of `count` (at most 255) entries, each side x side (at most 256) of 32 bits."""
    dib = (struct.pack("<IiiHHIIiiII", 40, side, side * 2, 1, 32, 0, 0, 0, 0, 0, 0) +
           bytes([40, 40, 200, 255]) * side * side + bytes((side + 31) // 32 * 4 * side))
    entries = b"".join(struct.pack("<BBBBHHII", side % 256, side % 256, 0, 0, 1, 32, len(dib),
                                   6 + 16 * count + k * len(dib)) for k in range(count))
    return struct.pack("<HHH", 0, 1, count) + entries + dib * count


# Ordinary pictures as documents hold them: photos (JPEG, made by pdftoppm from the pixels) and
# scanned pages (PNG, grey and one bit a pixel), of any size within seconds.

_STEPS = bytes(d % 256 for d in [0, 1, 255, 2, 254, 0, 3, 253] * 32)


def _photo_stream(width, height, seed):
    """The zlib stream of a photo-like picture's rows, PNG-filtered: every channel a random walk
    down its column (small steps through the "Up" filter), so that it compresses as a photo does
    rather than as noise or a flat colour."""
    rng = random.Random(seed)
    z = zlib.compressobj(1)
    start = bytes((x * 5 + c * 80 + seed * 37) % 256 for x in range(width) for c in range(3))
    parts = [z.compress(b"\x00" + start)]
    for _ in range(height - 1):
        parts.append(z.compress(b"\x02" + rng.randbytes(width * 3).translate(_STEPS)))
    parts.append(z.flush())
    return b"".join(parts)


def photo_jpeg(width, height, seed=0, quality=85, folder=None):
    """A photo of width x height as a baseline JPEG, written by pdftoppm from a one-page PDF that
    holds the pixels (its PNG predictors take the rows as they are)."""
    import subprocess
    import tempfile
    stream = _photo_stream(width, height, seed)
    content = f"q {width} 0 0 {height} 0 0 cm /I Do Q".encode()
    objects = [
        b"<</Type/Catalog/Pages 2 0 R>>",
        b"<</Type/Pages/Kids[3 0 R]/Count 1>>",
        f"<</Type/Page/Parent 2 0 R/MediaBox[0 0 {width} {height}]"
        f"/Resources<</XObject<</I 4 0 R>>>>/Contents 5 0 R>>".encode(),
        f"<</Type/XObject/Subtype/Image/Width {width}/Height {height}/ColorSpace/DeviceRGB"
        f"/BitsPerComponent 8/Filter/FlateDecode/DecodeParms<</Predictor 15/Colors 3"
        f"/Columns {width}>>/Length {len(stream)}>>stream\n".encode() + stream + b"\nendstream",
        f"<</Length {len(content)}>>stream\n".encode() + content + b"\nendstream",
    ]
    pdf = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(pdf))
        pdf += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(pdf)
    pdf += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    pdf += b"".join(f"{o:010d} 00000 n \n".encode() for o in offsets)
    pdf += (f"trailer\n<</Size {len(objects) + 1}/Root 1 0 R>>\nstartxref\n{xref}\n%%EOF\n"
            .encode())
    with tempfile.TemporaryDirectory(dir=folder) as work:
        with open(os.path.join(work, "p.pdf"), "wb") as f:
            f.write(pdf)
        subprocess.run(["pdftoppm", "-jpeg", "-jpegopt", f"quality={quality}", "-r", "72",
                        "-singlefile", os.path.join(work, "p.pdf"), os.path.join(work, "p")],
                       check=True)
        with open(os.path.join(work, "p.jpg"), "rb") as f:
            return f.read()


def scan_png(width, height, bits=8, seed=0):
    """A scanned page of width x height as a grey PNG of `bits` (8 or 1) a pixel: white paper
    with lines of dark marks, and a scanner's faint grain on the grey one."""
    rng = random.Random(seed)
    row_bytes = width if bits == 8 else (width + 7) // 8
    white = b"\xff" * row_bytes
    z = zlib.compressobj(6)
    grain = bytes(255 - (v % 3) for v in range(256))
    ink = bytes(0 if v < 90 else 255 for v in range(256)) if bits == 8 else \
        bytes(v | 0x0F for v in range(256))
    parts = []
    for y in range(height):
        in_text = (y // 40) % 3 != 2 and y > height // 20
        if bits == 8:
            row = rng.randbytes(row_bytes).translate(ink if in_text else grain)
        else:
            row = rng.randbytes(row_bytes).translate(ink) if in_text else white
        parts.append(z.compress(b"\x00" + row))
    parts.append(z.flush())
    return (b"\x89PNG\r\n\x1a\n" +
            _chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bits, 0, 0, 0, 0)) +
            _chunk(b"IDAT", b"".join(parts)) + _chunk(b"IEND", b""))
