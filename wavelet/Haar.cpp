#include "wavelet/Haar.h"

#include "workbench/Workbench.h"

#include <cmath>
#include <cstring>
#include <string>

namespace vantorel {

namespace {

void CheckBlock(const float* in, const float* out, std::int32_t rows, std::int32_t cols, std::size_t inStride,
                std::size_t outStride)
{
    if (rows < 0 || cols < 0)
        throw Failure("Haar level: negative block size.");
    if (rows > 0 && cols > 0) {
        if (!in || !out || inStride < std::size_t(cols) || outStride < std::size_t(cols))
            throw Failure("Haar level: buffer too small for the block.");
        if (in == out)
            throw Failure("Haar level: input and output must differ.");
    }
}

} // namespace

void HaarRowsForward(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::int32_t rows,
                     std::int32_t cols)
{
    CheckBlock(in, out, rows, cols, inStride, outStride);
    const std::size_t half = std::size_t(cols) / 2;
    for (std::int32_t r = 0; r < rows; ++r) {
        const float* src = in + std::size_t(r) * inStride;
        float* mean = out + std::size_t(r) * outStride;
        float* diff = mean + half;
        for (std::size_t j = 0; j < half; ++j) {
            const double a = src[2 * j], b = src[2 * j + 1];
            mean[j] = float((a + b) * 0.5);
            diff[j] = float((a - b) * 0.5);
        }
        if (cols % 2)
            mean[cols - 1] = 0.0f;
    }
}

void HaarColumnsForward(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::int32_t rows,
                        std::int32_t cols)
{
    CheckBlock(in, out, rows, cols, inStride, outStride);
    const std::size_t half = std::size_t(rows) / 2;
    const std::size_t n = std::size_t(cols);
    for (std::size_t j = 0; j < half; ++j) {
        const float* a = in + 2 * j * inStride;
        const float* b = a + inStride;
        float* mean = out + j * outStride;
        float* diff = out + (half + j) * outStride;
        for (std::size_t k = 0; k < n; ++k) {
            mean[k] = float((double(a[k]) + double(b[k])) * 0.5);
            diff[k] = float((double(a[k]) - double(b[k])) * 0.5);
        }
    }
    if (rows % 2 && cols > 0)
        std::memset(out + std::size_t(rows - 1) * outStride, 0, n * sizeof(float));
}

void HaarColumnsInverse(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::int32_t rows,
                        std::int32_t cols)
{
    CheckBlock(in, out, rows, cols, inStride, outStride);
    const std::size_t half = std::size_t(rows) / 2;
    const std::size_t n = std::size_t(cols);
    for (std::size_t j = 0; j < half; ++j) {
        const float* low = in + j * inStride;
        const float* high = in + (half + j) * inStride;
        float* even = out + 2 * j * outStride;
        float* odd = even + outStride;
        for (std::size_t k = 0; k < n; ++k) {
            even[k] = float(double(low[k]) + double(high[k]));
            odd[k] = float(double(low[k]) - double(high[k]));
        }
    }
    if (rows % 2 && cols > 0)
        std::memset(out + std::size_t(rows - 1) * outStride, 0, n * sizeof(float));
}

void HaarRowsInverse(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::int32_t rows,
                     std::int32_t cols)
{
    CheckBlock(in, out, rows, cols, inStride, outStride);
    const std::size_t half = std::size_t(cols) / 2;
    for (std::int32_t r = 0; r < rows; ++r) {
        const float* low = in + std::size_t(r) * inStride;
        const float* high = low + half;
        float* dst = out + std::size_t(r) * outStride;
        for (std::size_t j = 0; j < half; ++j) {
            const double l = low[j], h = high[j];
            dst[2 * j] = float(l + h);
            dst[2 * j + 1] = float(l - h);
        }
        if (cols % 2)
            dst[cols - 1] = 0.0f;
    }
}

HaarScratch::HaarScratch(std::int32_t rows, std::int32_t cols)
    : size_(std::size_t(rows > 0 ? rows : 0) * std::size_t(cols > 0 ? cols : 0))
    // Every cell is written by the passes before it is read.
    , cells_(std::make_unique_for_overwrite<float[]>(size_ ? size_ : 1))
{
}

namespace {

void CheckPlaneBlock(std::size_t planeCells, std::size_t stride, std::int32_t rows, std::int32_t cols,
                     std::size_t workCells)
{
    if (rows < 0 || cols < 0)
        throw Failure("Haar level: negative region size.");
    if (rows == 0 || cols == 0)
        return;
    if (stride < std::size_t(cols) || (std::size_t(rows) - 1) * stride + std::size_t(cols) > planeCells)
        throw Failure("Haar level: the region " + std::to_string(rows) + " x " + std::to_string(cols)
                      + " does not lie inside the plane.");
    if (workCells < std::size_t(rows) * std::size_t(cols))
        throw Failure("Haar level: scratch buffer too small.");
}

} // namespace

void HaarAnalyzeBlock(float* plane, std::size_t planeCells, std::size_t stride, std::int32_t rows, std::int32_t cols,
                      float* work, std::size_t workCells)
{
    CheckPlaneBlock(planeCells, stride, rows, cols, workCells);
    if (rows == 0 || cols == 0)
        return;
    HaarRowsForward(plane, stride, work, std::size_t(cols), rows, cols);
    HaarColumnsForward(work, std::size_t(cols), plane, stride, rows, cols);
}

void HaarSynthesizeBlock(float* plane, std::size_t planeCells, std::size_t stride, std::int32_t rows, std::int32_t cols,
                         float* work, std::size_t workCells)
{
    CheckPlaneBlock(planeCells, stride, rows, cols, workCells);
    if (rows == 0 || cols == 0)
        return;
    HaarColumnsInverse(plane, stride, work, std::size_t(cols), rows, cols);
    HaarRowsInverse(work, std::size_t(cols), plane, stride, rows, cols);
}

std::uint8_t CoefToByte(float value)
{
    const double t = std::trunc(double(value));
    // [-2^63, 2^63): the range of a signed 64-bit integer; NaN fails both tests.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        return 0;
    return std::uint8_t(std::uint64_t(std::int64_t(t)) & 0xFFu);
}

void CoefPlaneToGray(Workbench& bench)
{
    const std::size_t h = std::size_t(bench.ImageHeight), w = std::size_t(bench.ImageWidth);
    if (bench.CoefPlane.size() < 4 * h * w || bench.GrayPlane.size() < h * w)
        throw Failure("The planes do not match the picture.");
    const std::size_t stride = bench.CoefStride();
    for (std::size_t i = 0; i < h; ++i) {
        const float* c = bench.CoefPlane.data() + i * stride;
        std::uint8_t* g = bench.GrayPlane.data() + i * w;
        for (std::size_t j = 0; j < w; ++j)
            g[j] = CoefToByte(c[j]);
    }
}

void ForwardLevel(Workbench& bench)
{
    RequirePlanes(bench);
    HaarScratch scratch(bench.RegionRows, bench.RegionCols);
    HaarAnalyzeBlock(bench.CoefPlane.data(), bench.CoefPlane.size(), bench.CoefStride(), bench.RegionRows,
                     bench.RegionCols, scratch.data(), scratch.size());
    CoefPlaneToGray(bench);
}

void HalveRegion(Workbench& bench)
{
    bench.RegionRows /= 2;
    bench.RegionCols /= 2;
}

void RequireRoomToDouble(const Workbench& bench)
{
    RequirePlanes(bench);
    if (std::int64_t(bench.RegionRows) * 2 > std::int64_t(bench.ImageHeight) * 2
        || std::int64_t(bench.RegionCols) * 2 > std::int64_t(bench.ImageWidth) * 2)
        throw Refusal("There is no further level to undo: the region is " + std::to_string(bench.RegionRows) + " x "
                      + std::to_string(bench.RegionCols) + ", and doubling it would go past the "
                      + std::to_string(2 * std::int64_t(bench.ImageHeight)) + " x "
                      + std::to_string(2 * std::int64_t(bench.ImageWidth)) + " plane.");
}

void InverseLevel(Workbench& bench)
{
    RequireRoomToDouble(bench);
    const std::int32_t rows = bench.RegionRows * 2, cols = bench.RegionCols * 2;
    HaarScratch scratch(rows, cols);
    // The block is checked before anything is written: a failure leaves the
    // region as it was.
    HaarSynthesizeBlock(bench.CoefPlane.data(), bench.CoefPlane.size(), bench.CoefStride(), rows, cols,
                        scratch.data(), scratch.size());
    bench.RegionRows = rows;
    bench.RegionCols = cols;
    CoefPlaneToGray(bench);
}

} // namespace vantorel
