#include "fuzz/FuzzOpen.h"

#include "output/Listing.h"
#include "output/Render.h"
#include "wavelet/Haar.h"
#include "workbench/PictureFile.h"
#include "workbench/Workbench.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Without AddressSanitizer, glibc's malloc can fill fresh memory with a
// chosen byte: loading the same bytes twice with two different fillings then
// shows any pixel the loader never wrote.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOREL_FUZZ_ASAN 1
#endif
#endif
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(VANTOREL_FUZZ_ASAN)
#include <malloc.h>
#define VANTOREL_FUZZ_PERTURB 1
#endif

namespace vantorelfuzz {

namespace {

using vantorel::Workbench;

[[noreturn]] void Broken(const char* what, int line)
{
    std::fprintf(stderr, "fuzz invariant broken (FuzzOpen.cpp:%d): %s\n", line, what);
    std::fflush(stderr);
    std::abort();
}
#define FUZZ_CHECK(cond)                                                                                            \
    do {                                                                                                            \
        if (!(cond))                                                                                                \
            Broken(#cond, __LINE__);                                                                                \
    } while (0)

// A picture within the size limit but larger than this is not decoded: under
// the sanitizers each one costs a good part of a second, which would starve
// the search, and its size adds no path that a small picture lacks. Headers
// beyond the limit still go through the loader, which must refuse them.
constexpr std::int64_t MaxFuzzedPixels = std::int64_t(1) << 16;
// Larger pictures are opened and checked, but the operations, each of which
// copies and compares whole planes against a plain reference, are skipped:
// they would cost more than the open itself.
constexpr std::size_t MaxOperatedPixels = 4096;
// Listings are compared with the C library's printf up to this size.
constexpr std::size_t MaxPrintfPixels = 4096;

// ---- A plain reference of the workbench, written from the rules, not from the code.

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// A copy of the workbench to compare with. The byte plane is kept only over
// the picture area (CheckShape sees that the rest stays zero), so that a
// copy costs no more than the picture.
struct Snapshot {
    Workbench bench;
    std::size_t grayCells = 0; // size of the whole byte plane
};

Snapshot Snap(const Workbench& b)
{
    Snapshot s;
    s.bench.ImageHeight = b.ImageHeight;
    s.bench.ImageWidth = b.ImageWidth;
    s.bench.GrayPlaneRows = b.GrayPlaneRows;
    s.bench.GrayPlaneCols = b.GrayPlaneCols;
    s.bench.RegionRows = b.RegionRows;
    s.bench.RegionCols = b.RegionCols;
    s.bench.CoefPlane = b.CoefPlane;
    const std::size_t area
        = std::size_t(std::max(b.ImageHeight, 0)) * std::size_t(std::max(b.ImageWidth, 0));
    s.bench.GrayPlane.assign(b.GrayPlane.begin(), b.GrayPlane.begin() + std::ptrdiff_t(std::min(area, b.GrayPlane.size())));
    s.grayCells = b.GrayPlane.size();
    return s;
}

bool Same(const Workbench& a, const Snapshot& s)
{
    const Workbench& b = s.bench;
    return a.ImageHeight == b.ImageHeight && a.ImageWidth == b.ImageWidth && a.RegionRows == b.RegionRows
           && a.RegionCols == b.RegionCols && a.GrayPlaneRows == b.GrayPlaneRows && a.GrayPlaneCols == b.GrayPlaneCols
           && a.GrayPlane.size() == s.grayCells && a.GrayPlane.size() >= b.GrayPlane.size()
           && (b.GrayPlane.empty() || std::memcmp(a.GrayPlane.data(), b.GrayPlane.data(), b.GrayPlane.size()) == 0)
           && SameBits(a.CoefPlane, b.CoefPlane);
}

std::uint8_t RefGray(std::uint32_t colour)
{
    return std::uint8_t((colour & 0xFFFFFFu) / 65793u);
}

std::uint8_t RefCoefToByte(float v)
{
    const double t = std::trunc(double(v));
    if (std::isnan(t) || t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return 0;
    return std::uint8_t(std::int64_t(t) & 0xFF);
}

// (a + b) * scale rounded once to single precision, scale being 1 or 0.5.
// The double sum can be inexact when the exponents lie far apart; TwoSum
// keeps the lost part and decides the one case where it matters, a double
// sum that falls exactly halfway between two floats.
float RefRoundedSum(float a, float b, double scale)
{
    const double x = a, y = b;
    const double hi = x + y;
    const double yy = hi - x;
    const double lo = (x - (hi - yy)) + (y - yy);
    const double s = hi * scale, e = lo * scale;
    const float f = float(s);
    if (e == 0 || double(f) == s || std::isinf(f))
        return f;
    const float below = double(f) < s ? f : std::nextafter(f, -INFINITY);
    const float above = std::nextafter(below, INFINITY);
    if (s == (double(below) + double(above)) / 2)
        return e > 0 ? above : below;
    return f;
}

// One forward level over the top-left rows x cols block of a plane with
// row stride `stride`: rows first, then columns, unpaired cells zero.
void RefForward(std::vector<float>& plane, std::size_t stride, std::size_t rows, std::size_t cols)
{
    if (rows == 0 || cols == 0)
        return;
    std::vector<float> in(rows * cols), mid(rows * cols, 0.0f), out(rows * cols, 0.0f);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t k = 0; k < cols; ++k)
            in[r * cols + k] = plane[r * stride + k];
    const std::size_t hc = cols / 2, hr = rows / 2;
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t j = 0; j < hc; ++j) {
            const float a = in[r * cols + 2 * j], b = in[r * cols + 2 * j + 1];
            mid[r * cols + j] = RefRoundedSum(a, b, 0.5);
            mid[r * cols + hc + j] = RefRoundedSum(a, -b, 0.5);
        }
    for (std::size_t k = 0; k < cols; ++k)
        for (std::size_t j = 0; j < hr; ++j) {
            const float a = mid[2 * j * cols + k], b = mid[(2 * j + 1) * cols + k];
            out[j * cols + k] = RefRoundedSum(a, b, 0.5);
            out[(hr + j) * cols + k] = RefRoundedSum(a, -b, 0.5);
        }
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t k = 0; k < cols; ++k)
            plane[r * stride + k] = out[r * cols + k];
}

// One inverse level: columns first, then rows.
void RefInverse(std::vector<float>& plane, std::size_t stride, std::size_t rows, std::size_t cols)
{
    if (rows == 0 || cols == 0)
        return;
    std::vector<float> in(rows * cols), mid(rows * cols, 0.0f), out(rows * cols, 0.0f);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t k = 0; k < cols; ++k)
            in[r * cols + k] = plane[r * stride + k];
    const std::size_t hc = cols / 2, hr = rows / 2;
    for (std::size_t k = 0; k < cols; ++k)
        for (std::size_t j = 0; j < hr; ++j) {
            const float l = in[j * cols + k], h = in[(hr + j) * cols + k];
            mid[2 * j * cols + k] = RefRoundedSum(l, h, 1.0);
            mid[(2 * j + 1) * cols + k] = RefRoundedSum(l, -h, 1.0);
        }
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t j = 0; j < hc; ++j) {
            const float l = mid[r * cols + j], h = mid[r * cols + hc + j];
            out[r * cols + 2 * j] = RefRoundedSum(l, h, 1.0);
            out[r * cols + 2 * j + 1] = RefRoundedSum(l, -h, 1.0);
        }
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t k = 0; k < cols; ++k)
            plane[r * stride + k] = out[r * cols + k];
}

void RefCoefToGray(Workbench& b)
{
    const std::size_t h = std::size_t(b.ImageHeight), w = std::size_t(b.ImageWidth);
    for (std::size_t i = 0; i < h; ++i)
        for (std::size_t j = 0; j < w; ++j)
            b.GrayPlane[i * w + j] = RefCoefToByte(b.CoefPlane[i * 2 * w + j]);
}

// The picture as the open step sees it.
struct Picture {
    QImage image; // Format_RGBX8888
    vantorel::ColourRows Rows() const
    {
        return {reinterpret_cast<const std::uint32_t*>(image.constBits()), image.bytesPerLine() / 4, image.height(),
                image.width()};
    }
    std::uint32_t Pixel(std::size_t row, std::size_t col) const
    {
        return reinterpret_cast<const std::uint32_t*>(image.constScanLine(int(row)))[col];
    }
};

// Fresh planes for `pic`, as the open step leaves them.
Snapshot RefOpen(const Workbench& before, const Picture& pic)
{
    Snapshot s = Snap(before);
    Workbench& b = s.bench;
    const std::size_t h = std::size_t(pic.image.height()), w = std::size_t(pic.image.width());
    const std::size_t capacity = std::size_t(std::max(b.GrayPlaneRows, 0)) * std::size_t(std::max(b.GrayPlaneCols, 0));
    b.ImageHeight = pic.image.height();
    b.ImageWidth = pic.image.width();
    b.RegionRows = b.ImageHeight;
    b.RegionCols = b.ImageWidth;
    b.GrayPlane.assign(h * w, 0);
    s.grayCells = std::max(h * w, capacity);
    b.CoefPlane.assign(4 * h * w, 0.0f);
    for (std::size_t i = 0; i < h; ++i)
        for (std::size_t j = 0; j < w; ++j) {
            const std::uint8_t g = RefGray(pic.Pixel(i, j));
            b.GrayPlane[i * w + j] = g;
            b.CoefPlane[i * 2 * w + j] = float(g);
        }
    return s;
}

// ---- Invariants that hold after every step.

void CheckShape(const Workbench& b)
{
    if (!b.HasPlanes()) {
        FUZZ_CHECK(b.GrayPlane.empty());
        FUZZ_CHECK(b.RegionRows == 0 && b.RegionCols == 0);
        return;
    }
    FUZZ_CHECK(b.ImageHeight >= 0 && b.ImageWidth >= 0);
    const std::size_t h = std::size_t(b.ImageHeight), w = std::size_t(b.ImageWidth);
    FUZZ_CHECK(b.CoefPlane.size() == 4 * h * w);
    FUZZ_CHECK(b.GrayPlane.size() >= h * w);
    // The region lies inside CoefPlane.
    FUZZ_CHECK(b.RegionRows >= 0 && b.RegionCols >= 0);
    FUZZ_CHECK(std::size_t(b.RegionRows) <= 2 * h && std::size_t(b.RegionCols) <= 2 * w);
    // Nothing writes the byte plane beyond the picture area.
    const std::size_t rest = b.GrayPlane.size() - h * w;
    if (rest > 0) {
        const std::uint8_t* p = b.GrayPlane.data() + h * w;
        FUZZ_CHECK(p[0] == 0 && std::memcmp(p, p + 1, rest - 1) == 0);
    }
}

// The size a BMP header declares, read the way the loader reads it (12-byte
// OS/2 header: 16-bit sizes; the 40, 64, 108 and 124-byte headers: 32-bit),
// or 0 when there is no such header.
std::int64_t DeclaredPixels(const std::uint8_t* data, std::size_t size)
{
    if (size < 26 || data[0] != 'B' || data[1] != 'M')
        return 0;
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16
               | std::uint32_t(data[at + 3]) << 24;
    };
    const auto u16 = [&](std::size_t at) { return std::uint16_t(data[at] | data[at + 1] << 8); };
    const std::uint32_t header = u32(14);
    std::int64_t w, h;
    if (header == 40 || header == 64 || header == 108 || header == 124) {
        w = std::int32_t(u32(18));
        h = std::int32_t(u32(22));
    } else {
        w = std::int16_t(u16(18));
        h = std::int16_t(u16(20));
    }
    return (w < 0 ? -w : w) * (h < 0 ? -h : h);
}

// ---- Listings checked against printf.

std::string PrintfGray(const Workbench& b, vantorel::Base base)
{
    std::string out;
    char buf[32];
    const std::size_t h = std::size_t(b.ImageHeight), w = std::size_t(b.ImageWidth);
    for (std::size_t i = 0; i < h; ++i) {
        for (std::size_t j = 0; j < w; ++j) {
            std::snprintf(buf, sizeof buf, base == vantorel::Base::Decimal ? "%6d" : "%6X",
                          unsigned(b.GrayPlane[i * w + j]));
            out += buf;
        }
        out += "\r\n";
    }
    return out;
}

std::string PrintfCoef(const Workbench& b, vantorel::Base base)
{
    std::string out;
    char buf[512];
    const std::size_t h = std::size_t(b.ImageHeight), w = std::size_t(b.ImageWidth);
    for (std::size_t i = 0; i < h; ++i) {
        for (std::size_t j = 0; j < w; ++j) {
            const float v = b.CoefPlane[i * 2 * w + j];
            if (base == vantorel::Base::Decimal) {
                std::snprintf(buf, sizeof buf, "%10.2f", double(v));
            } else {
                const double t = std::trunc(double(v));
                const bool inRange = t >= -9223372036854775808.0 && t < 9223372036854775808.0;
                std::snprintf(buf, sizeof buf, "%10.2X",
                              inRange ? unsigned(std::uint32_t(std::uint64_t(std::int64_t(t)))) : 0u);
            }
            out += buf;
        }
        out += "\r\n";
    }
    return out;
}

void CheckGrayListing(const Workbench& b, vantorel::Base base)
{
    const std::string text = vantorel::FormatGrayListing(b.GrayPlane.data(), b.GrayPlane.size(), b.ImageHeight,
                                                         b.ImageWidth, base);
    const std::size_t h = std::size_t(b.ImageHeight), w = std::size_t(b.ImageWidth);
    FUZZ_CHECK(text.size() == h * (6 * w + 2));
    if (h * w <= MaxPrintfPixels)
        FUZZ_CHECK(text == PrintfGray(b, base));
}

void CheckCoefListing(const Workbench& b, vantorel::Base base)
{
    const std::string text = vantorel::FormatCoefListing(b.CoefPlane.data(), b.CoefPlane.size(), b.ImageHeight,
                                                         b.ImageWidth, base);
    const std::size_t h = std::size_t(b.ImageHeight), w = std::size_t(b.ImageWidth);
    if (base == vantorel::Base::Hexadecimal)
        FUZZ_CHECK(text.size() == h * (10 * w + 2));
    else
        FUZZ_CHECK(text.size() >= h * (10 * w + 2));
    if (h * w <= MaxPrintfPixels)
        FUZZ_CHECK(text == PrintfCoef(b, base));
}

void CheckRender(const Workbench& b)
{
    const std::size_t h = std::size_t(b.ImageHeight), w = std::size_t(b.ImageWidth);
    // One guard cell after each row and a guard row at the end.
    const std::size_t stride = w + 1;
    constexpr std::uint32_t Guard = 0xA5A5A5A5u;
    std::vector<std::uint32_t> out((h + 1) * stride, Guard);
    vantorel::RenderGray(b.GrayPlane.data(), b.GrayPlane.size(), b.ImageHeight, b.ImageWidth, out.data(),
                         std::ptrdiff_t(stride));
    for (std::size_t i = 0; i <= h; ++i)
        for (std::size_t j = 0; j < stride; ++j) {
            const std::uint32_t want
                = (i < h && j < w) ? std::uint32_t(b.GrayPlane[i * w + j]) * 65793u | 0xFF000000u : Guard;
            FUZZ_CHECK(out[i * stride + j] == want);
        }
}

// ---- The operations, each compared with the reference.

// A refused operation throws Refusal and changes nothing.
template <class Operation>
void CheckRefused(Workbench& b, const Snapshot& before, Operation&& operation)
{
    bool refused = false;
    try {
        operation(b);
    } catch (const vantorel::Refusal&) {
        refused = true;
    }
    FUZZ_CHECK(refused);
    FUZZ_CHECK(Same(b, before));
}

void Forward(Workbench& b, vantorel::Base base)
{
    const Snapshot before = Snap(b);
    if (!b.HasPlanes()) {
        CheckRefused(b, before, vantorel::ForwardLevel);
        return;
    }
    Snapshot want = before;
    Workbench& r = want.bench;
    RefForward(r.CoefPlane, r.CoefStride(), std::size_t(r.RegionRows), std::size_t(r.RegionCols));
    RefCoefToGray(r);
    vantorel::ForwardLevel(b);
    // Bit for bit: the region transformed, every cell outside it as it was,
    // and the byte plane the CoefToByte of the picture area.
    FUZZ_CHECK(Same(b, want));
    CheckCoefListing(b, base);
    vantorel::HalveRegion(b);
    FUZZ_CHECK(b.RegionRows == before.bench.RegionRows / 2 && b.RegionCols == before.bench.RegionCols / 2);
}

void Inverse(Workbench& b, vantorel::Base base)
{
    const Snapshot before = Snap(b);
    const bool room = b.HasPlanes() && std::int64_t(b.RegionRows) * 2 <= std::int64_t(b.ImageHeight) * 2
                      && std::int64_t(b.RegionCols) * 2 <= std::int64_t(b.ImageWidth) * 2;
    if (!room) {
        CheckRefused(b, before, vantorel::InverseLevel);
        return;
    }
    Snapshot want = before;
    Workbench& r = want.bench;
    r.RegionRows *= 2;
    r.RegionCols *= 2;
    RefInverse(r.CoefPlane, r.CoefStride(), std::size_t(r.RegionRows), std::size_t(r.RegionCols));
    RefCoefToGray(r);
    vantorel::InverseLevel(b);
    FUZZ_CHECK(Same(b, want));
    CheckCoefListing(b, base);
}

void Reset(Workbench& b, const Picture& pic, vantorel::Base base)
{
    const Snapshot before = Snap(b);
    if (!b.HasPlanes()) {
        CheckRefused(b, before, [&](Workbench& w) { vantorel::ResetPlanes(w, pic.Rows()); });
        return;
    }
    Snapshot want = before;
    Workbench& r = want.bench;
    const std::size_t h = std::size_t(r.ImageHeight), w = std::size_t(r.ImageWidth);
    for (std::size_t i = 0; i < h; ++i)
        for (std::size_t j = 0; j < w; ++j) {
            const std::uint8_t g = RefGray(pic.Pixel(i, j));
            r.GrayPlane[i * w + j] = g;
            r.CoefPlane[i * 2 * w + j] = float(g);
        }
    vantorel::ResetPlanes(b, pic.Rows());
    FUZZ_CHECK(Same(b, want));
    CheckGrayListing(b, base);
}

void Open(Workbench& b, const Picture& pic)
{
    const std::size_t pixels = std::size_t(pic.image.height()) * std::size_t(pic.image.width());
    if (pixels <= MaxOperatedPixels) {
        const Snapshot want = RefOpen(b, pic);
        vantorel::OpenPicture(b, pic.Rows());
        FUZZ_CHECK(Same(b, want));
    } else {
        vantorel::OpenPicture(b, pic.Rows());
        FUZZ_CHECK(b.ImageHeight == pic.image.height() && b.ImageWidth == pic.image.width());
        FUZZ_CHECK(b.RegionRows == b.ImageHeight && b.RegionCols == b.ImageWidth);
        FUZZ_CHECK(b.GrayPlane[pixels - 1] == RefGray(pic.Pixel(pixels / pic.image.width() - 1,
                                                                std::size_t(pic.image.width()) - 1)));
    }
}

// The workbench of bit 7: a 6 x 4 picture opened and transformed once.
const Picture& PreparedPicture()
{
    static const Picture pic = [] {
        QImage img(6, 4, QImage::Format_RGBX8888);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                reinterpret_cast<std::uint32_t*>(img.scanLine(y))[x]
                    = vantorel::ColourOfGray(std::uint8_t(y * 40 + x * 7)) | 0xFF000000u;
        return Picture{img};
    }();
    return pic;
}

} // namespace

Outcome RunOpenInput(const std::uint8_t* data, std::size_t size)
{
    Outcome outcome;
    if (size == 0)
        return outcome;
    const std::uint8_t trailer = data[size - 1];
    const std::size_t opCount = std::min<std::size_t>(trailer & 0x3F, size - 1);
    const std::uint8_t* ops = data + size - 1 - opCount;
    const std::size_t pictureSize = size - 1 - opCount;
    const std::int64_t declared = DeclaredPixels(data, pictureSize);
    if (declared > MaxFuzzedPixels && declared <= vantorel::MaxPicturePixels)
        return outcome;

    Workbench bench;
    if (trailer & 0x40) {
        // The program's plane holds at least 512 x 512 cells once the main
        // window is active; a smaller floor takes the same path at a
        // fraction of the cost of zeroing 256 KiB at every execution.
        bench.GrayPlaneRows = 64;
        bench.GrayPlaneCols = 64;
    }
    Picture source;
    if (trailer & 0x80) {
        source = PreparedPicture();
        Open(bench, source);
        vantorel::ForwardLevel(bench);
        vantorel::HalveRegion(bench);
    }
    CheckShape(bench);

    // The open step: the loader by the file's name, then the planes.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(pictureSize));
    try {
#ifdef VANTOREL_FUZZ_PERTURB
        mallopt(M_PERTURB, 0x11);
#endif
        const QImage image = vantorel::LoadPictureBytes(bytes, QStringLiteral("x.bmp"));
        FUZZ_CHECK(!image.isNull() && image.format() == QImage::Format_RGBX8888);
        FUZZ_CHECK(std::int64_t(image.width()) * image.height() <= vantorel::MaxPicturePixels);
#ifdef VANTOREL_FUZZ_PERTURB
        mallopt(M_PERTURB, 0xEE);
        const QImage again = vantorel::LoadPictureBytes(bytes, QStringLiteral("x.bmp"));
        mallopt(M_PERTURB, 0);
        FUZZ_CHECK(again == image);
#endif
        source = Picture{image};
        outcome.loaded = true;
    } catch (const vantorel::Failure&) {
#ifdef VANTOREL_FUZZ_PERTURB
        mallopt(M_PERTURB, 0);
#endif
    }
    if (outcome.loaded)
        Open(bench, source);
    CheckShape(bench);

    const std::size_t pixels = std::size_t(std::max(bench.ImageHeight, 0)) * std::size_t(std::max(bench.ImageWidth, 0));
    if (bench.HasPlanes() && pixels > MaxOperatedPixels)
        return outcome;
    for (std::size_t k = 0; k < opCount; ++k) {
        const std::uint8_t op = ops[k];
        const auto base = (op & 8) ? vantorel::Base::Hexadecimal : vantorel::Base::Decimal;
        switch (op & 7) {
        case 0:
        case 6:
            Forward(bench, base);
            break;
        case 1:
            Inverse(bench, base);
            break;
        case 2:
            Reset(bench, source, base);
            break;
        case 3:
            if (bench.HasPlanes())
                CheckRender(bench);
            break;
        case 4:
            if (bench.HasPlanes())
                CheckGrayListing(bench, base);
            break;
        case 5:
            if (bench.HasPlanes())
                CheckCoefListing(bench, base);
            break;
        case 7:
            if (outcome.loaded)
                Open(bench, source);
            break;
        }
        CheckShape(bench);
        ++outcome.operations;
    }
    return outcome;
}

} // namespace vantorelfuzz
