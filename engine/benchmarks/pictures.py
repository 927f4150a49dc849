"""Picture files written byte by byte for the cost scripts: honest ones, and ones whose header
declares far more pixels than their data holds. Standard library only (zlib for PNG)."""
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
