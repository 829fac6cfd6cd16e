#!/usr/bin/python3
"""Writes the seed corpus of the open-path fuzzer: small valid BMP files of
every kind the loader reads, each followed by a short sequence of workbench
operations (see fuzz/FuzzOpen.cpp for the input layout).

Usage: fuzz/make-seeds.py [OUTPUT_FOLDER]   (default: fuzz/corpus beside this script)
"""
import os
import struct
import sys

# Operation codes of the fuzz target (low three bits of an operation byte;
# bit 3 chooses hexadecimal listings).
HAAR, UNHAAR, RESET, SHOW, LIST_GRAY, LIST_COEF, HAAR2, REOPEN = range(8)
HEX = 8


def file_header(data_offset, total):
    return b"BM" + struct.pack("<IHHI", total, 0, 0, data_offset)


def info_header(width, height, bpp, compression=0, image_size=0, colours=0, size=40, masks=None):
    head = struct.pack("<IiiHHIIiiII", size, width, height, 1, bpp, compression, image_size, 2835, 2835,
                       colours, colours)
    if size > 40:
        # V4/V5: the four masks, the colour space and the rest zero.
        r, g, b, a = masks
        head += struct.pack("<IIII", r, g, b, a) + b"sRGB" + bytes(size - 40 - 20)
    return head


def gray_palette(count):
    step = 255 // (count - 1) if count > 1 else 0
    return b"".join(bytes((i * step, i * step, i * step, 0)) for i in range(count))


def bmp(header, palette, pixels):
    offset = 14 + len(header) + len(palette)
    total = offset + len(pixels)
    return file_header(offset, total) + header + palette + pixels


def pad_row(row):
    return row + bytes(-len(row) % 4)


def levels(width, height, seed):
    """Deterministic gray levels, varied enough to give the Haar levels work."""
    out = []
    x = seed
    for _ in range(width * height):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((x >> 16) & 0xFF)
    return [out[r * width:(r + 1) * width] for r in range(height)]


def pack_bits(row, bpp):
    """Packs palette indices of `bpp` bits, most significant first."""
    out = bytearray()
    acc = nbits = 0
    for v in row:
        acc = (acc << bpp) | v
        nbits += bpp
        if nbits == 8:
            out.append(acc)
            acc = nbits = 0
    if nbits:
        out.append(acc << (8 - nbits))
    return bytes(out)


def indexed(width, height, bpp, top_down=False, seed=1):
    count = 1 << bpp
    rows = [[v * count // 256 for v in row] for row in levels(width, height, seed)]
    order = rows if top_down else rows[::-1]
    pixels = b"".join(pad_row(pack_bits(r, bpp)) for r in order)
    h = -height if top_down else height
    return bmp(info_header(width, h, bpp, colours=count), gray_palette(count), pixels)


def truecolour(width, height, bpp, top_down=False, seed=2):
    rows = levels(width, height, seed)
    order = rows if top_down else rows[::-1]
    data = b""
    for row in order:
        if bpp == 24:
            data += pad_row(b"".join(bytes((v, v, v)) for v in row))
        else:
            data += b"".join(bytes((v, v, v, 0)) for v in row)
    h = -height if top_down else height
    return bmp(info_header(width, h, bpp), b"", data)


def rgb555(width, height, seed=3):
    rows = levels(width, height, seed)
    data = b""
    for row in rows[::-1]:
        data += pad_row(b"".join(struct.pack("<H", ((v >> 3) << 10) | ((v >> 3) << 5) | (v >> 3)) for v in row))
    return bmp(info_header(width, height, 16), b"", data)


def bitfields565(width, height, seed=4):
    rows = levels(width, height, seed)
    data = b""
    for row in rows[::-1]:
        data += pad_row(b"".join(struct.pack("<H", ((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3)) for v in row))
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    return bmp(info_header(width, height, 16, compression=3), masks, data)


def bitfields32_v5(width, height, seed=5, top_down=True):
    rows = levels(width, height, seed)
    order = rows if top_down else rows[::-1]
    # Blue in the high byte, red in the low one: the masks decide, not the order.
    data = b"".join(struct.pack("<I", (v << 24) | (v << 16) | (v << 8) | 0xFF) for row in order for v in row)
    h = -height if top_down else height
    head = info_header(width, h, 32, compression=3, size=124,
                       masks=(0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF))
    return bmp(head, b"", data)


def os2_core(width, height, seed=6):
    """The old 12-byte header, with a 3-byte palette."""
    rows = [[v >> 4 for v in row] for row in levels(width, height, seed)]
    head = struct.pack("<IHHHH", 12, width, height, 1, 8)
    palette = b"".join(bytes((i * 17, i * 17, i * 17)) for i in range(16)) + bytes(3 * 240)
    pixels = b"".join(pad_row(bytes(r)) for r in rows[::-1])
    return bmp(head, palette, pixels)


def rle8(width, height, seed=7):
    rows = levels(width, height, seed)
    out = bytearray()
    for n, row in enumerate(rows[::-1]):
        row = [v >> 2 for v in row]
        if n == 1 and width >= 4:
            # Absolute mode: a literal run of at least three indices, padded to a word.
            lit = row[:width]
            out += bytes((0, len(lit))) + bytes(lit) + bytes(len(lit) % 2)
        else:
            i = 0
            while i < width:
                j = i
                while j < width and row[j] == row[i] and j - i < 255:
                    j += 1
                out += bytes((j - i, row[i]))
                i = j
        out += b"\x00\x00"  # end of line
    out += b"\x00\x01"  # end of bitmap
    head = info_header(width, height, 8, compression=1, image_size=len(out), colours=64)
    return bmp(head, gray_palette(64), bytes(out))


def rle8_delta(width, height):
    """A delta escape skips pixels, which stay at index 0."""
    out = bytearray()
    out += bytes((2, 10)) + b"\x00\x02" + bytes((1, 1)) + bytes((1, 40)) + b"\x00\x00"
    out += b"\x00\x01"
    head = info_header(width, height, 8, compression=1, image_size=len(out), colours=64)
    return bmp(head, gray_palette(64), bytes(out))


def rle4(width, height, seed=8):
    rows = levels(width, height, seed)
    out = bytearray()
    for n, row in enumerate(rows[::-1]):
        row = [v >> 4 for v in row]
        if n == 0 and width >= 4:
            lit = row[:width]
            packed = pack_bits(lit, 4)
            out += bytes((0, len(lit))) + packed + bytes(len(packed) % 2)
        else:
            i = 0
            while i < width:
                # Runs alternate two indices: encode pairs of equal pixels.
                j = i
                while j < width and row[j] == row[i] and j - i < 255:
                    j += 1
                out += bytes((j - i, (row[i] << 4) | row[i]))
                i = j
        out += b"\x00\x00"
    out += b"\x00\x01"
    head = info_header(width, height, 4, compression=2, image_size=len(out), colours=16)
    return bmp(head, gray_palette(16), bytes(out))


def bitfields(width, height, bpp, masks, compression=3, size=40, seed=10):
    """Gray levels spread over bit fields of any width: each field holds the
    level scaled to its own number of bits."""
    rows = levels(width, height, seed)
    data = b""
    for row in rows[::-1]:
        words = []
        for v in row:
            word = 0
            for mask in masks[:3]:
                if mask:
                    shift = (mask & -mask).bit_length() - 1
                    top = mask >> shift
                    word |= (v * top // 255) << shift
            words.append(word | masks[3])
        data += pad_row(b"".join(struct.pack("<H" if bpp == 16 else "<I", w) for w in words))
    r, g, b, a = masks
    if size == 40:
        head = info_header(width, height, bpp, compression=compression)
        after = struct.pack("<IIII" if compression == 6 else "<III", *(masks if compression == 6 else masks[:3]))
        return bmp(head, after, data)
    head = struct.pack("<IiiHHIIiiII", size, width, height, 1, bpp, compression, 0, 2835, 2835, 0, 0)
    head += struct.pack("<IIII", r, g, b, a)[:size - 40]
    head += bytes(size - len(head))
    return bmp(head, b"", data)


def os2_short_palette(width, height, count, seed=11):
    """An OS/2 1.x header with fewer colours than 8 bits allow: the offset
    tells the table's length."""
    rows = [[v * count // 256 for v in row] for row in levels(width, height, seed)]
    head = struct.pack("<IHHHH", 12, width, height, 1, 8)
    palette = b"".join(bytes((i * 255 // (count - 1),) * 3) for i in range(count))
    pixels = b"".join(pad_row(bytes(r)) for r in rows[::-1])
    return bmp(head, palette, pixels)


def os2_v2(width, height, size, seed=12):
    """An OS/2 2.x header of `size` bytes (16 to 64) over 4-bit pixels."""
    head = struct.pack("<IiiHHIIiiII", size, width, height, 1, 4, 0, 0, 0, 0, 0, 0)[:size]
    head += bytes(size - len(head))
    rows = [[v >> 4 for v in row] for row in levels(width, height, seed)]
    pixels = b"".join(pad_row(pack_bits(r, 4)) for r in rows[::-1])
    return bmp(head, gray_palette(16), pixels)


def short_table(width, height, count, trailing, seed=13):
    """An 8-bit picture whose table gives no count and holds `count` entries,
    its pixels at the offset that ends the table, then `trailing` bytes."""
    rows = [[v * count // 256 for v in row] for row in levels(width, height, seed)]
    pixels = b"".join(pad_row(bytes(r)) for r in rows[::-1])
    return bmp(info_header(width, height, 8), gray_palette(count), pixels) + bytes(range(trailing))


def count_above_stored(width, height, seed=14):
    """A 1-bit picture that gives 8 colours and holds 2, its pixels right
    after them."""
    rows = [[v >> 7 for v in row] for row in levels(width, height, seed)]
    pixels = b"".join(pad_row(pack_bits(r, 1)) for r in rows[::-1])
    return bmp(info_header(width, height, 1, colours=8), gray_palette(2), pixels)


def os2_v2_gap(width, height, seed=15):
    """A 36-byte OS/2 2.x header that gives 2 colours, 2 bytes before the pixels."""
    head = struct.pack("<IiiHHIIiiI", 36, width, height, 1, 8, 0, 0, 0, 0, 2)
    rows = [[v >> 7 for v in row] for row in levels(width, height, seed)]
    pixels = b"".join(pad_row(bytes(r)) for r in rows[::-1])
    offset = 14 + len(head) + 8 + 2
    return file_header(offset, offset + len(pixels)) + head + gray_palette(2) + bytes(2) + pixels


def with_ops(picture, ops, prepared=False, floor64=False, through_file=False):
    """Appends the operation bytes and the trailer byte: the count, bit 5 to open the
    picture through a file too, bit 6 for a byte plane of at least 64 x 64 cells, bit 7
    to start from a workbench that holds a picture."""
    assert len(ops) < 32
    flags = (0x20 if through_file else 0) | (0x40 if floor64 else 0) | (0x80 if prepared else 0)
    return picture + bytes(ops) + bytes((len(ops) | flags,))


def seeds():
    levels_all = [HAAR, LIST_COEF | HEX, HAAR, SHOW, UNHAAR, UNHAAR, UNHAAR, RESET, LIST_GRAY | HEX, HAAR2,
                  REOPEN, UNHAAR | HEX, LIST_COEF]
    yield "bpp1", with_ops(indexed(13, 3, 1), levels_all)
    yield "bpp4", with_ops(indexed(6, 5, 4), levels_all, prepared=True)
    yield "bpp8", with_ops(indexed(8, 8, 8), levels_all)
    yield "bpp8-odd", with_ops(indexed(7, 5, 8, seed=9), [HAAR, HAAR, HAAR, UNHAAR, UNHAAR, UNHAAR, LIST_COEF])
    # The prepared picture is 6 x 4: the same area turned on its side reuses its planes.
    yield "bpp8-turned", with_ops(indexed(4, 6, 8, seed=11), [UNHAAR, HAAR, LIST_COEF], prepared=True)
    yield "bpp8-topdown", with_ops(indexed(5, 4, 8, top_down=True), [UNHAAR, HAAR, HAAR, RESET, UNHAAR | HEX],
                                    floor64=True)
    yield "bpp8-1x1", with_ops(indexed(1, 1, 8), [HAAR, UNHAAR, UNHAAR, SHOW, LIST_GRAY])
    yield "bpp16-555", with_ops(rgb555(6, 4), [HAAR, SHOW, LIST_COEF | HEX, UNHAAR])
    yield "bpp16-565-bitfields", with_ops(bitfields565(5, 6), [HAAR2, UNHAAR, RESET, SHOW])
    yield "bpp24", with_ops(truecolour(9, 7, 24), levels_all, prepared=True)
    yield "bpp24-topdown", with_ops(truecolour(3, 10, 24, top_down=True), [HAAR, LIST_COEF, RESET])
    yield "bpp32", with_ops(truecolour(6, 6, 32), [HAAR, HAAR, UNHAAR | HEX, SHOW])
    yield "bpp32-bitfields-v5", with_ops(bitfields32_v5(4, 7), [HAAR, UNHAAR, UNHAAR, LIST_COEF])
    yield "os2-core", with_ops(os2_core(10, 3), [HAAR, SHOW, LIST_GRAY | HEX])
    yield "rle8", with_ops(rle8(12, 6), levels_all)
    yield "rle8-delta", with_ops(rle8_delta(16, 4), [HAAR, SHOW, RESET], prepared=True, floor64=True)
    yield "rle4", with_ops(rle4(11, 5), levels_all, prepared=True)
    yield "bpp2", with_ops(indexed(9, 4, 2), [HAAR, SHOW, UNHAAR], through_file=True)
    yield "bpp16-4444-v4", with_ops(bitfields(5, 4, 16, (0x0F00, 0x00F0, 0x000F, 0xF000), size=108),
                                    [HAAR, LIST_COEF], through_file=True)
    yield "bpp16-1555-alpha-bitfields", with_ops(bitfields(6, 3, 16, (0x7C00, 0x03E0, 0x001F, 0x8000), compression=6),
                                                 [HAAR, SHOW])
    yield "bpp16-565-h52", with_ops(bitfields(4, 4, 16, (0xF800, 0x07E0, 0x001F, 0), size=52), [HAAR, RESET])
    yield "bpp32-1010102-h56", with_ops(bitfields(5, 5, 32, (0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000),
                                                  size=56), [HAAR, UNHAAR, LIST_GRAY])
    yield "bpp32-111110", with_ops(bitfields(7, 2, 32, (0xFFE00000, 0x001FFC00, 0x000003FF, 0)), [HAAR, SHOW],
                                   through_file=True)
    yield "os2-short-palette", with_ops(os2_short_palette(6, 5, 20), [HAAR, LIST_GRAY], through_file=True)
    yield "os2-v2-16", with_ops(os2_v2(7, 3, 16), [HAAR, SHOW])
    yield "os2-v2-64", with_ops(os2_v2(5, 6, 64), [HAAR, UNHAAR], through_file=True)
    # Edges: a short table with bytes after the pixels, a count above what
    # is stored, a last row without its padding, a stream without its end.
    yield "bpp8-short-table-trailing", with_ops(short_table(7, 4, 255, 16), [HAAR, SHOW], through_file=True)
    yield "bpp1-count-above-stored", with_ops(count_above_stored(10, 3), [HAAR, LIST_GRAY])
    yield "os2-v2-36-gap", with_ops(os2_v2_gap(5, 3), [HAAR, RESET])
    yield "bpp8-no-last-padding", with_ops(indexed(5, 3, 8, seed=16)[:-3], [HAAR, UNHAAR], through_file=True)
    yield "rle8-no-end", with_ops(rle8(8, 3)[:-4], [HAAR, SHOW])
    # Inputs the loader refuses: the operations then run on the prepared
    # workbench, which a failed open must leave as it was.
    yield "refused-png", with_ops(b"\x89PNG\r\n\x1a\n" + bytes(40), [HAAR, LIST_COEF], prepared=True)
    yield "refused-truncated", with_ops(indexed(8, 8, 8)[:90], [UNHAAR, SHOW], prepared=True, through_file=True)
    yield "refused-rle24", with_ops(file_header(78, 78) + struct.pack("<IiiHHIIiiII", 64, 4, 4, 1, 24, 4, 0, 0, 0, 0, 0)
                                    + bytes(24), [HAAR], prepared=True, through_file=True)
    yield "refused-empty", with_ops(b"", [HAAR, RESET])
    yield "refused-os2-array", with_ops(b"BA" + bytes(12) + indexed(4, 4, 8), [HAAR], prepared=True)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
