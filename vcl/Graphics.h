// Pictures and their canvases: pixels held as Format_RGBX8888, so that a
// pixel reads as a colour value, or, for a picture with a colour table, as
// its indices (Format_Indexed8), a quarter of the memory.
#pragma once

#include "vcl/Types.h"

#include <QImage>
#include <QList>
#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Reads a picture file (the name's bytes as the system takes them) into an
// image whose pixels read as colour values, or throws.
using TPictureLoader = std::function<QImage(const std::string& fileName)>;

namespace vcl {

// The colour value of pixel (x, y) of a picture held as TPicture holds it
// (0 outside the picture).
TColor PixelColour(const QImage& image, int x, int y);

// The 256 grays as a colour table: index v shows as the gray (v, v, v). The
// table of every 8-bit gray picture the windows make.
QList<QRgb> GrayPalette();

} // namespace vcl

// A picture: the pixels of a loaded file or of a drawing, held as
// Format_RGBX8888 so that a pixel reads as a colour value, or as
// Format_Indexed8 with a table of 256 opaque colours. Assign keeps an indexed
// picture indexed (its table made opaque and 256 long, black beyond it) and
// converts any other to Format_RGBX8888; drawing colour values on it through
// a canvas makes it RGBX8888.
class TPicture {
public:
    // The program registers its picture loader at start-up; LoadFromFile
    // uses it.
    static void RegisterLoader(TPictureLoader loader);
    void LoadFromFile(const std::string& fileName); // throws
    void Assign(const QImage& image);
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool Empty() const { return image_.isNull(); }
    const QImage& Image() const { return image_; }
    QImage& Image() { return image_; }

private:
    QImage image_;
};

// What is drawn on: a surface of colour values, or of gray levels while
// only grays are drawn, that grows to what is drawn.
class TCanvas {
public:
    // `changed` is called by Changed().
    explicit TCanvas(std::function<QImage&()> surface, std::function<void()> changed = {})
        : surface_(std::move(surface)), changed_(std::move(changed))
    {
    }
    // The surface as colour values (an indexed one is converted), grown
    // with white to hold a width x height area at its top-left corner, for
    // a caller that writes the area's rows itself: row y starts at the
    // result + y * stride. Changed() afterwards.
    TColor* Area(int width, int height, std::ptrdiff_t& stride);
    // The same for a caller that writes only grays, a byte a pixel (index v
    // shows as the colour v x 65793), while the surface holds grays alone (a
    // picture of WhiteGrayImage's kind), or holds colour values all inside
    // the area, which then holds grays: a quarter of the memory of colour
    // values. nullptr when colour values lie beyond the area; Area then.
    std::uint8_t* GrayArea(int width, int height, std::ptrdiff_t& stride);
    void Changed();

private:
    static void Grow(QImage& img, int width, int height);
    static bool HoldsGrays(const QImage& img);
    std::function<QImage&()> surface_;
    std::function<void()> changed_;
};
