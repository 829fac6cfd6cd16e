// Pictures for tests, made in code.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace testpics {

// A gray picture (8 bits, gray palette) from row-major levels.
QImage Gray(int width, int height, const std::vector<std::uint8_t>& levels);
// A gray picture of random levels (fixed seed).
QImage RandomGray(int width, int height, std::uint32_t seed = 1);
// Writes `image` as an uncompressed BMP; returns the path.
QString SaveBmp(const QImage& image, const QString& path);
// Levels of a gray picture, row-major.
std::vector<std::uint8_t> LevelsOf(const QImage& image);
// The headers of an uncompressed 1-bit BMP of the given size, without its
// pixels: enough for the size limit, which is checked before any pixel.
QByteArray BmpHeaderOnly(std::int32_t width, std::int32_t height);
// The bytes of a file ("" when it cannot be read).
QByteArray ReadFile(const QString& path);

} // namespace testpics
