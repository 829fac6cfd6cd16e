// The pixels of a BMP file, decoded on the calling thread (no step of
// opening a picture waits for a thread to start) into the picture the
// loader returns.
#pragma once

#include "picture/BmpHeader.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>

namespace vantorel {

// The picture of the file `bytes`, whose header gave `layout`.
// - Indexed and run-length encoded pixels stay indices, one byte a pixel:
//   Format_Indexed8 with a table of 256 opaque colours, the file's colour
//   table and black for every index beyond it. The pixels that a compressed
//   stream skips (a delta, an early end of line or of picture) take index 0.
// - So do 24-bit pictures whose every pixel is gray: index v, through a
//   table of the 256 grays (index v is red = green = blue = v).
// - Other pictures are Format_RGBX8888: each pixel's colour value in red
//   (bits 0-7), green (8-15) and blue (16-23), opaque.
// - A bit field of n bits is scaled so that 0 stays 0 and its largest value
//   gives 255, to the nearest level: round(v x 255 / (2^n - 1)). Alpha is
//   not read.
// - Nothing after the pixels is read. Missing formalities are forgiven: the
//   last row may lack its padding, and a compressed stream that has coded
//   every pixel may end without its end of picture (or its last absolute
//   run without its pad byte).
// Throws Failure ("the file is truncated: ...") when the file ends before
// its pixels do, and std::bad_alloc when there is no memory for the picture.
QImage DecodeBmpPixels(const QByteArray& bytes, const BmpLayout& layout, const QString& fileName);

// The same picture's gray levels alone (each colour value divided by 65793),
// width x rows bytes, the top row first: a quarter of the colour values'
// memory, for a program that never shows the picture. Same failures.
std::unique_ptr<std::uint8_t[]> DecodeBmpLevels(const QByteArray& bytes, const BmpLayout& layout,
                                                const QString& fileName);

} // namespace vantorel
