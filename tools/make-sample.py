#!/usr/bin/python3
"""Makes the sample picture samples/zoneplate.bmp.

A 512 x 512 gray test pattern: a zone plate (rings whose spatial frequency
grows from the centre outwards, reaching four pixels per period at the middle
of each edge) above a 32-row ramp from black at the left to white at the
right. The ramp makes the picture look different upside down, mirrored or
transposed, so a reader that gets the row order or the axes wrong shows it.

Written as an 8-bit BMP with a 256-entry gray palette (entry i is
red = green = blue = i), rows bottom-up, no compression: the bytes are put
together here, so the picture depends on nothing but numpy.

Usage: tools/make-sample.py [output.bmp]   (default: samples/zoneplate.bmp
beside this folder). The end-to-end test imports zone_plate() and gray_bmp().
"""

import os
import struct
import sys

import numpy as np

SIZE = 512
RAMP_ROWS = 32


def zone_plate(size=SIZE, ramp_rows=RAMP_ROWS):
    """Gray levels, uint8, size rows x size columns, row 0 at the top."""
    centre = (size - 1) / 2.0
    y, x = np.mgrid[0:size, 0:size].astype(np.float64)
    r2 = (x - centre) ** 2 + (y - centre) ** 2
    # Phase pi * r^2 / (2 * size): the local frequency, r / (2 * size) cycles
    # per pixel, is one quarter at r = size / 2. One Haar level (means of 2 x 2
    # blocks) still shows every ring; the second level starts to alias them,
    # first in the corners.
    gray = np.rint(127.5 + 127.0 * np.cos(np.pi * r2 / (2 * size)))
    ramp = np.rint(np.arange(size) * 255.0 / (size - 1))
    gray[size - ramp_rows:, :] = ramp
    return gray.astype(np.uint8)


def gray_bmp(gray):
    """Bytes of an uncompressed 8-bit gray-palette BMP of a 2-D uint8 array."""
    gray = np.asarray(gray, dtype=np.uint8)
    height, width = gray.shape
    row_bytes = (width + 3) // 4 * 4
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))  # blue, green, red, reserved
    offset = 14 + 40 + len(palette)
    image_size = row_bytes * height
    file_header = struct.pack("<2sIHHI", b"BM", offset + image_size, 0, 0, offset)
    # 3780 pixels per metre: 96 dots per inch.
    info_header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, image_size, 3780, 3780, 256, 256)
    rows = np.zeros((height, row_bytes), dtype=np.uint8)
    rows[:, :width] = gray
    # A positive height means the last row of the picture comes first.
    return file_header + info_header + palette + rows[::-1].tobytes()


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = argv[1] if len(argv) > 1 else os.path.join(here, os.pardir, "samples", "zoneplate.bmp")
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "wb") as f:
        f.write(gray_bmp(zone_plate()))
    print(os.path.normpath(out))


if __name__ == "__main__":
    main(sys.argv)
