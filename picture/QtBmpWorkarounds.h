// Workarounds for Qt 6.4's BMP reader, kept apart so that they can go once
// Qt reads these files right:
// - rows that a file does not hold are left as whatever memory held:
//   CheckBmpLength refuses such a file first;
// - RLE8 and RLE4 pictures: the pixels that a delta, an early end of line or
//   an early end of picture skips are left as whatever memory held, and a
//   cut stream is read past its end: DecodeRle decodes them instead.
#pragma once

#include "picture/BmpHeader.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

namespace vantorel {

// Throws Failure ("the file is truncated: ...") when an uncompressed file is
// shorter than its rows need.
void CheckBmpLength(const BmpLayout& layout, std::uint64_t fileSize, const QString& fileName);

// The picture of an RLE8 or RLE4 file as Format_RGBX8888: skipped pixels
// take colour index 0; a stream that ends before its end of picture is
// refused as truncated.
QImage DecodeRle(const QByteArray& bytes, const BmpLayout& layout, const QString& fileName);

} // namespace vantorel
