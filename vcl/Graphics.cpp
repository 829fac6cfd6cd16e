#include "vcl/Graphics.h"

#include "vcl/Private.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

TPictureLoader& Loader()
{
    static TPictureLoader loader;
    return loader;
}

} // namespace

QImage WhiteImage(int width, int height)
{
    QImage img(width, height, QImage::Format_RGBX8888);
    if (img.isNull())
        throw std::bad_alloc();
    img.fill(Qt::white);
    return img;
}

void TPicture::RegisterLoader(TPictureLoader loader)
{
    Loader() = std::move(loader);
}

void TPicture::LoadFromFile(const std::string& fileName)
{
    if (!Loader())
        throw Exception(QStringLiteral("No picture loader is registered."));
    image_ = Loader()(fileName);
}

TColor PixelColour(const QImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return 0;
    if (image.format() == QImage::Format_Indexed8) {
        const int index = image.constScanLine(y)[x];
        return index < image.colorCount() ? ColourOfRgb(image.color(index)) : 0;
    }
    return reinterpret_cast<const TColor*>(image.constScanLine(y))[x] & 0xFFFFFFu;
}

void TPicture::Assign(const QImage& image)
{
    if (image.format() == QImage::Format_RGBX8888) {
        image_ = image;
        return;
    }
    if (image.format() != QImage::Format_Indexed8) {
        image_ = image.convertToFormat(QImage::Format_RGBX8888);
        return;
    }
    // Shared as it is when its table is whole and opaque, as a loaded
    // picture's is: no copy of its pixels.
    QList<QRgb> table = image.colorTable();
    const bool whole = table.size() == 256
                       && std::all_of(table.cbegin(), table.cend(), [](QRgb c) { return qAlpha(c) == 255; });
    image_ = image;
    if (!whole) {
        table.resize(256, qRgb(0, 0, 0));
        for (QRgb& c : table)
            c |= 0xFF000000u;
        image_.setColorTable(table);
    }
}

TColor TCanvas::Pixel(int x, int y) const
{
    return PixelColour(surface_(), x, y);
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap)
{
    QImage& img = surface_();
    const QImage& src = bitmap.Image();
    if (src.isNull() || x < 0 || y < 0)
        return;
    struct Notify {
        TCanvas* canvas;
        ~Notify() { canvas->Changed(); }
    } notify{this};
    Grow(img, x + src.width(), y + src.height());
    for (int row = 0; row < src.height(); ++row)
        std::memcpy(img.scanLine(y + row) + std::size_t(x) * 4, src.constScanLine(row), std::size_t(src.width()) * 4);
}

TColor* TCanvas::Area(int width, int height, std::ptrdiff_t& stride)
{
    QImage& img = surface_();
    Grow(img, std::max(width, 0), std::max(height, 0));
    stride = img.bytesPerLine() / 4;
    return reinterpret_cast<TColor*>(img.scanLine(0));
}

void TCanvas::Changed()
{
    if (changed_)
        changed_();
}

void TCanvas::Grow(QImage& img, int width, int height)
{
    // Drawing writes colour values.
    if (img.format() == QImage::Format_Indexed8)
        img = img.convertToFormat(QImage::Format_RGBX8888);
    const int needW = std::max(img.width(), width);
    const int needH = std::max(img.height(), height);
    if (needW != img.width() || needH != img.height()) {
        QImage grown = WhiteImage(needW, needH);
        for (int row = 0; row < img.height(); ++row)
            std::memcpy(grown.scanLine(row), img.constScanLine(row), std::size_t(img.width()) * 4);
        img.swap(grown);
    }
}

TBitmap::TBitmap() : canvas_([this]() -> QImage& { return image_; }) {}

void TBitmap::SetSize(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // A bitmap with no area holds no pixels, but keeps its other dimension.
    if (width_ == 0 || height_ == 0) {
        image_ = QImage();
        return;
    }
    QImage img = WhiteImage(width, height);
    image_.swap(img);
}
