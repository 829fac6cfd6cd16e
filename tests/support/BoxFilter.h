// The reduced view worked out in the tests, apart from the viewer's code:
// each screen pixel of a picture shown at num / den (below 1:1) the rounded
// mean of the picture over its area, every cell it meets weighted by how
// much of it lies inside; at the right and bottom edges, of what is left.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdint>

namespace boxfilter {

// How much of cell c the screen pixel d covers along one way at zoom
// num / den, in 1/num of a cell: the pixel spans the picture from
// d * den / num to (d + 1) * den / num, the cell from c to c + 1; both times
// num, whole numbers.
inline std::int64_t Overlap(std::int64_t c, std::int64_t d, std::int64_t num, std::int64_t den)
{
    return std::max<std::int64_t>(0, std::min((c + 1) * num, (d + 1) * den) - std::max(c * num, d * den));
}

// The gray picture (qGray of each pixel) shown at num / den.
inline QImage BoxFilter(const QImage& gray, std::int64_t num, std::int64_t den)
{
    const int w = int((gray.width() * num + den - 1) / den), h = int((gray.height() * num + den - 1) / den);
    QImage out(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::int64_t sum = 0, n = 0;
            for (int yy = int(y * den / num); yy <= std::min<std::int64_t>(gray.height() - 1, (y + 1) * den / num); ++yy)
                for (int xx = int(x * den / num); xx <= std::min<std::int64_t>(gray.width() - 1, (x + 1) * den / num);
                     ++xx) {
                    const std::int64_t area = Overlap(xx, x, num, den) * Overlap(yy, y, num, den);
                    sum += area * qGray(gray.pixel(xx, yy));
                    n += area;
                }
            out.scanLine(y)[x] = uchar((sum + n / 2) / n);
        }
    return out;
}

} // namespace boxfilter
