#include "vcl/Image.h"

#include "vcl/Private.h"
#include "vcl/ScrollBox.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

TImage::TImage(QWidget* parent)
    : QWidget(Prepared(parent)), canvas_([this]() -> QImage& { return Surface(); }, [this] { Resized(); })
{
}

QImage& TImage::Surface()
{
    QImage& img = picture_.Image();
    if (img.isNull()) {
        QImage white(std::max(Width(), 1), std::max(Height(), 1), QImage::Format_RGBX8888);
        if (white.isNull())
            throw std::bad_alloc();
        white.fill(Qt::white);
        img.swap(white);
    }
    update();
    return img;
}

int TImage::Width() const
{
    return zoom_ == 1 ? width() : size_.width();
}

int TImage::Height() const
{
    return zoom_ == 1 ? height() : size_.height();
}

void TImage::SetWidth(int w)
{
    size_ = QSize(w, Height());
    if (!IsClientAligned(this))
        resize(Scaled(size_));
    Resized();
}

void TImage::SetHeight(int h)
{
    size_ = QSize(Width(), h);
    if (!IsClientAligned(this))
        resize(Scaled(size_));
    Resized();
}

QSize TImage::Scaled(QSize size) const
{
    if (zoom_ >= 1) {
        const int k = int(zoom_);
        return {size.width() * k, size.height() * k};
    }
    // Reduced: a square cut off at the edge still shows as a pixel.
    const int k = int(std::lround(1 / zoom_));
    return {(size.width() + k - 1) / k, (size.height() + k - 1) / k};
}

QSize TImage::ShownPictureSize() const
{
    return picture_.Empty() ? QSize(0, 0) : Scaled(picture_.Image().size());
}

void TImage::SetZoom(double zoom)
{
    if (zoom == zoom_)
        return;
    if (zoom_ == 1)
        size_ = size();
    zoom_ = zoom;
    if (!IsClientAligned(this))
        resize(Scaled(size_));
    update();
    Resized();
}

void TImage::PictureChanged()
{
    update();
    Resized();
}

void TImage::SetDescription(const QString& description)
{
    setAccessibleDescription(description);
}

void TImage::Resized()
{
    update();
    // In a scroll box an image lives in the client area, in the viewport.
    QWidget* client = parentWidget();
    QWidget* viewport = client ? client->parentWidget() : nullptr;
    auto* box = viewport ? qobject_cast<TScrollBox*>(viewport->parentWidget()) : nullptr;
    if (box && box->ClientArea() == client)
        box->Realign();
}

void TImage::paintEvent(QPaintEvent* e)
{
    const QImage& img = picture_.Image();
    if (img.isNull())
        return;
    QPainter p(this);
    const QRect r = e->rect() & QRect(QPoint(0, 0), Scaled(img.size()));
    if (r.isEmpty())
        return;
    if (zoom_ == 1) {
        p.drawImage(r.topLeft(), img, r);
    } else if (zoom_ > 1) {
        // Each picture pixel as a k x k square: an integer scale, no smoothing.
        const int k = int(zoom_);
        const QRect from(QPoint(r.left() / k, r.top() / k), QPoint(r.right() / k, r.bottom() / k));
        p.drawImage(QRect(from.topLeft() * k, from.size() * k), img, from);
    } else {
        // One pixel of each k x k square, the one at its middle (or the last
        // one of a square cut off at the edge).
        const int k = int(std::lround(1 / zoom_));
        const QImage source = img.depth() == 32 ? img : img.convertToFormat(QImage::Format_RGBX8888);
        QImage part(r.size(), source.format());
        if (part.isNull())
            return;
        for (int y = 0; y < r.height(); ++y) {
            const int sy = std::min(source.height() - 1, (r.top() + y) * k + k / 2);
            const auto* in = reinterpret_cast<const std::uint32_t*>(source.constScanLine(sy));
            auto* out = reinterpret_cast<std::uint32_t*>(part.scanLine(y));
            for (int x = 0; x < r.width(); ++x)
                out[x] = in[std::min(source.width() - 1, (r.left() + x) * k + k / 2)];
        }
        p.drawImage(r.topLeft(), part);
    }
}
