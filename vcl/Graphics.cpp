/*
 * Makes and converts the pixel surfaces behind pictures and canvases: four bytes a pixel as a
 * colour value, or one byte a pixel as an index into a colour table. A canvas asks a callback for
 * its surface on each request for an area, then converts or enlarges that image in place. The
 * caller writes rows through the returned pointer and calls Changed afterwards, since nothing here
 * notices the writes.
 */
#include "vcl/Graphics.h"

#include "vcl/Private.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

TPictureLoader& Loader()
{
    // Built on first use, so a registration made during static initialization finds it
    // constructed.
    static TPictureLoader loader;
    return loader;
}

} // namespace

QImage vcl::WhiteImage(int width, int height)
{
    QImage img(width, height, QImage::Format_RGBX8888);
    // QImage reports a failed allocation as a null image, and a zero or negative size gives one
    // too, so that also throws.
    if (img.isNull())
        throw std::bad_alloc();
    img.fill(Qt::white);
    return img;
}

QList<QRgb> vcl::GrayPalette()
{
    QList<QRgb> grays(256);
    for (int v = 0; v < 256; ++v)
        grays[v] = qRgb(v, v, v);
    return grays;
}

QImage vcl::WhiteGrayImage(int width, int height)
{
    QImage img(width, height, QImage::Format_Indexed8);
    if (img.isNull())
        throw std::bad_alloc();
    img.setColorTable(GrayPalette());
    img.fill(255);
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
    // Assigned only once the loader has returned: if it throws, the old picture stays.
    image_ = Loader()(fileName);
}

TColor vcl::PixelColour(const QImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return 0;
    if (image.format() == QImage::Format_Indexed8) {
        const int index = image.constScanLine(y)[x];
        return index < image.colorCount() ? vcl::ColourOfRgb(image.color(index)) : 0;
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
        // Pads a short table with black and cuts a long one, so that every pixel byte is a valid
        // index.
        table.resize(256, qRgb(0, 0, 0));
        for (QRgb& c : table)
            c |= 0xFF000000u;
        image_.setColorTable(table);
    }
}

TColor* TCanvas::Area(int width, int height, std::ptrdiff_t& stride)
{
    QImage& img = surface_();
    Grow(img, std::max(width, 0), std::max(height, 0));
    // Counted in pixels, whereas GrayArea's stride is in bytes.
    stride = img.bytesPerLine() / 4;
    return reinterpret_cast<TColor*>(img.scanLine(0));
}

// Compares the whole table, because under another table a byte v written by the caller would not
// show as gray v.
bool TCanvas::HoldsGrays(const QImage& img)
{
    if (img.format() != QImage::Format_Indexed8 || img.colorCount() != 256)
        return false;
    for (int v = 0; v < 256; ++v)
        if (img.color(v) != qRgb(v, v, v))
            return false;
    return true;
}

std::uint8_t* TCanvas::GrayArea(int width, int height, std::ptrdiff_t& stride)
{
    QImage& img = surface_();
    if (!HoldsGrays(img)) {
        // Colours that the area covers whole are all drawn over: the
        // surface goes back to grays. Colours beyond the area stay.
        if (img.width() > width || img.height() > height)
            return nullptr;
        // At least 1 x 1, as an empty size would throw.
        QImage grays = vcl::WhiteGrayImage(std::max(width, 1), std::max(height, 1));
        img.swap(grays);
    }
    // Each direction grows separately and never shrinks: a 100 x 50 surface asked for 60 x 80
    // becomes 100 x 80.
    const int needW = std::max({img.width(), width, 0});
    const int needH = std::max({img.height(), height, 0});
    if (needW != img.width() || needH != img.height()) {
        QImage grown = vcl::WhiteGrayImage(needW, needH);
        for (int row = 0; row < img.height(); ++row)
            std::memcpy(grown.scanLine(row), img.constScanLine(row), std::size_t(img.width()));
        img.swap(grown);
    }
    stride = img.bytesPerLine();
    return img.scanLine(0);
}

void TCanvas::Changed()
{
    // The callback is optional, and calling an empty std::function throws.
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
        QImage grown = vcl::WhiteImage(needW, needH);
        for (int row = 0; row < img.height(); ++row)
            std::memcpy(grown.scanLine(row), img.constScanLine(row), std::size_t(img.width()) * 4);
        img.swap(grown);
    }
}
