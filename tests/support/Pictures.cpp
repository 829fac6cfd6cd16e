/*
 * Makes pictures from known gray levels, saves them as BMP and reads levels or raw bytes back.
 * Gray is the base: its colour table maps index i to gray i, so the pixel bytes are the levels
 * themselves. A failed save throws, while ReadFile returns an empty array for a file it cannot
 * open.
 */
#include "support/Pictures.h"

#include <QFile>
#include <QImageWriter>
#include <QtEndian>

#include <random>
#include <stdexcept>

namespace testpics {

QImage Gray(int width, int height, const std::vector<std::uint8_t>& levels)
{
    QImage img(width, height, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i)
        table << qRgb(i, i, i);
    img.setColorTable(table);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.scanLine(y)[x] = levels.at(std::size_t(y) * std::size_t(width) + std::size_t(x));
    return img;
}

QImage RandomGray(int width, int height, std::uint32_t seed)
{
    // The standard fixes this generator's sequence, so a seed gives the same picture everywhere.
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> levels(std::size_t(width) * std::size_t(height));
    for (auto& v : levels)
        v = std::uint8_t(rng() & 0xFF);
    return Gray(width, height, levels);
}

QString SaveBmp(const QImage& image, const QString& path)
{
    QImageWriter writer(path, "bmp");
    if (!writer.write(image))
        throw std::runtime_error(("cannot write " + path + ": " + writer.errorString()).toStdString());
    return path;
}

std::vector<std::uint8_t> LevelsOf(const QImage& image)
{
    // One format for any input; blue alone is enough because the channels of a gray pixel are
    // equal.
    const QImage g = image.convertToFormat(QImage::Format_RGB32);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x)
            out.push_back(std::uint8_t(qBlue(g.pixel(x, y))));
    return out;
}

QByteArray BmpHeaderOnly(std::int32_t width, std::int32_t height)
{
    // 14 bytes of file header, 40 of info header and 8 for the two colours of a 1-bit picture; the
    // pixel offset, also 62, points just past the end.
    QByteArray b(62, '\0');
    auto put32 = [&](int at, std::uint32_t v) { qToLittleEndian(v, b.data() + at); };
    auto put16 = [&](int at, std::uint16_t v) { qToLittleEndian(v, b.data() + at); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 62);
    put32(10, 62);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    put16(26, 1);
    put16(28, 1);
    return b;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace testpics
