// An outlined block of cells read back from a viewer's pixels, apart from
// the viewer's code: at zoom num / den, cell c is drawn on the screen pixels
// from floor(c * num / den) up to floor((c + 1) * num / den), or on the one
// pixel floor(c * num / den) when it is drawn smaller than a pixel. The
// outline's colour must lie on the block's border cells (the part of the
// block the viewer shows) and nowhere else, every border cell seen must
// carry some of it, and every other pixel must be as it was without it.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace outlineshot {

// The screen pixels cell c is drawn on, [first, last + 1), along one way.
struct Pixels {
    std::int64_t from = 0, to = 0;
};

inline Pixels PixelsOf(std::int64_t c, std::int64_t num, std::int64_t den)
{
    const std::int64_t from = c * num / den;
    return {from, std::max((c + 1) * num / den, from + 1)};
}

// What is wrong with `shot` (a grab of the viewport) as the picture of
// `before` (the same grab without the outline) with `block` outlined in
// `colour`; empty when nothing is. `origin` is where the viewport's top-left
// pixel lies on the image, `shown` the cells the image shows. At most a few
// faults are named.
inline QStringList Faults(const QImage& shot, const QImage& before, QPoint origin, std::int64_t num, std::int64_t den,
                          QRect block, QSize shown, QRgb colour)
{
    QStringList faults;
    const auto fault = [&faults](const QString& f) {
        if (faults.size() < 6)
            faults << f;
    };
    if (shot.size() != before.size())
        return {QStringLiteral("the shots differ in size")};
    const int w = shot.width(), h = shot.height();
    const auto isOutline = [&](const QImage& img, int x, int y) {
        return (img.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu);
    };
    // The viewport's pixels that lie on a border cell; and each border cell
    // seen, with its pixels in the viewport.
    std::vector<char> onBorder(std::size_t(w) * std::size_t(h), 0);
    std::vector<QRect> seen;
    const QRect b = block & QRect(QPoint(0, 0), shown);
    for (int y = b.top(); y <= b.bottom(); ++y)
        for (int x = b.left(); x <= b.right(); ++x) {
            if (x != b.left() && x != b.right() && y != b.top() && y != b.bottom())
                continue;
            const Pixels across = PixelsOf(x, num, den), down = PixelsOf(y, num, den);
            const QRect r = QRect(int(across.from) - origin.x(), int(down.from) - origin.y(),
                                  int(across.to - across.from), int(down.to - down.from))
                            & QRect(0, 0, w, h);
            if (r.isEmpty())
                continue;
            seen.push_back(r);
            for (int py = r.top(); py <= r.bottom(); ++py)
                for (int px = r.left(); px <= r.right(); ++px)
                    onBorder[std::size_t(py) * std::size_t(w) + std::size_t(px)] = 1;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (isOutline(before, x, y))
                fault(QStringLiteral("(%1, %2) has the outline's colour without the outline").arg(x).arg(y));
            else if (isOutline(shot, x, y) && !onBorder[std::size_t(y) * std::size_t(w) + std::size_t(x)])
                fault(QStringLiteral("(%1, %2) outlined, on no border cell").arg(x).arg(y));
            else if (!isOutline(shot, x, y) && shot.pixel(x, y) != before.pixel(x, y))
                fault(QStringLiteral("(%1, %2) changed, and not to the outline's colour").arg(x).arg(y));
        }
    for (const QRect& r : seen) {
        bool outlined = false;
        for (int py = r.top(); py <= r.bottom() && !outlined; ++py)
            for (int px = r.left(); px <= r.right() && !outlined; ++px)
                outlined = isOutline(shot, px, py);
        if (!outlined)
            fault(QStringLiteral("the border cell drawn at (%1, %2) carries no outline").arg(r.left()).arg(r.top()));
    }
    return faults;
}

} // namespace outlineshot
