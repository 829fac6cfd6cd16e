#include "wavelet/Haar.h"

#include "base/Basics.h"

#include <cstring>
#include <functional>
#include <string>

namespace vantorel {

namespace {

// Cells a rows x cols block with row stride `stride` reaches: 0 for an empty block.
std::size_t Reach(std::size_t stride, std::int32_t rows, std::int32_t cols)
{
    return rows > 0 && cols > 0 ? (std::size_t(rows) - 1) * stride + std::size_t(cols) : 0;
}

template <class A, class B> bool Overlap(std::span<A> a, std::span<B> b)
{
    if (a.empty() || b.empty())
        return false;
    const auto* a0 = reinterpret_cast<const char*>(a.data());
    const auto* b0 = reinterpret_cast<const char*>(b.data());
    const std::less<const char*> before;
    return before(a0, b0 + b.size_bytes()) && before(b0, a0 + a.size_bytes());
}

void CheckBlock(const char* kernel, std::size_t inCells, std::size_t inStride, std::size_t outCells,
                std::size_t outStride, std::int32_t rows, std::int32_t cols)
{
    const auto fail = [&](const std::string& why) { throw Failure(std::string(kernel) + ": " + why); };
    if (rows < 0 || cols < 0)
        fail("negative block size " + std::to_string(rows) + " x " + std::to_string(cols) + ".");
    if (rows == 0 || cols == 0)
        return;
    if (inStride < std::size_t(cols) || outStride < std::size_t(cols))
        fail("a row stride is shorter than the block's " + std::to_string(cols) + " columns.");
    if (Reach(inStride, rows, cols) > inCells || Reach(outStride, rows, cols) > outCells)
        fail("the block " + std::to_string(rows) + " x " + std::to_string(cols) + " does not lie inside its buffers.");
}

void CheckScratch(const char* kernel, std::span<const float> in, std::span<float> out, std::span<float> scratch,
                  std::int32_t rows, std::int32_t cols)
{
    if (rows == 0 || cols == 0)
        return;
    const std::size_t cells = std::size_t(rows) * std::size_t(cols);
    if (scratch.size() < cells)
        throw Failure(std::string(kernel) + ": the scratch buffer holds " + std::to_string(scratch.size())
                      + " cells, the block needs " + std::to_string(cells) + ".");
    if (Overlap(scratch.first(cells), in) || Overlap(scratch.first(cells), std::span<const float>(out)))
        throw Failure(std::string(kernel) + ": the scratch buffer overlaps the block.");
}

// Rows: the pair (2j, 2j+1) gives (a + b) * scale at j and (a - b) * scale at
// cols/2 + j. An unpaired last cell gives 0.
void ForwardRows(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::size_t rows,
                 std::size_t cols)
{
    const std::size_t half = cols / 2;
    for (std::size_t r = 0; r < rows; ++r) {
        const float* src = in + r * inStride;
        float* mean = out + r * outStride;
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

// Columns: rows (2j, 2j+1) give the mean row j and the half-difference row
// rows/2 + j; an unpaired last row gives 0.
void ForwardColumns(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::size_t rows,
                    std::size_t cols)
{
    const std::size_t half = rows / 2;
    for (std::size_t j = 0; j < half; ++j) {
        const float* a = in + 2 * j * inStride;
        const float* b = a + inStride;
        float* mean = out + j * outStride;
        float* diff = out + (half + j) * outStride;
        for (std::size_t k = 0; k < cols; ++k) {
            mean[k] = float((double(a[k]) + double(b[k])) * 0.5);
            diff[k] = float((double(a[k]) - double(b[k])) * 0.5);
        }
    }
    if (rows % 2)
        std::memset(out + (rows - 1) * outStride, 0, cols * sizeof(float));
}

void InverseColumns(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::size_t rows,
                    std::size_t cols)
{
    const std::size_t half = rows / 2;
    for (std::size_t j = 0; j < half; ++j) {
        const float* low = in + j * inStride;
        const float* high = in + (half + j) * inStride;
        float* even = out + 2 * j * outStride;
        float* odd = even + outStride;
        for (std::size_t k = 0; k < cols; ++k) {
            even[k] = float(double(low[k]) + double(high[k]));
            odd[k] = float(double(low[k]) - double(high[k]));
        }
    }
    if (rows % 2)
        std::memset(out + (rows - 1) * outStride, 0, cols * sizeof(float));
}

void InverseRows(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::size_t rows,
                 std::size_t cols)
{
    const std::size_t half = cols / 2;
    for (std::size_t r = 0; r < rows; ++r) {
        const float* low = in + r * inStride;
        const float* high = low + half;
        float* dst = out + r * outStride;
        for (std::size_t j = 0; j < half; ++j) {
            const double l = low[j], h = high[j];
            dst[2 * j] = float(l + h);
            dst[2 * j + 1] = float(l - h);
        }
        if (cols % 2)
            dst[cols - 1] = 0.0f;
    }
}

} // namespace

void ForwardLevel(std::span<const float> in, std::size_t inStride, std::span<float> out, std::size_t outStride,
                  std::int32_t rows, std::int32_t cols, std::span<float> scratch)
{
    CheckBlock("Haar forward level", in.size(), inStride, out.size(), outStride, rows, cols);
    CheckScratch("Haar forward level", in, out, scratch, rows, cols);
    if (rows == 0 || cols == 0)
        return;
    const std::size_t r = std::size_t(rows), c = std::size_t(cols);
    ForwardRows(in.data(), inStride, scratch.data(), c, r, c);
    ForwardColumns(scratch.data(), c, out.data(), outStride, r, c);
}

void InverseLevel(std::span<const float> in, std::size_t inStride, std::span<float> out, std::size_t outStride,
                  std::int32_t rows, std::int32_t cols, std::span<float> scratch)
{
    CheckBlock("Haar inverse level", in.size(), inStride, out.size(), outStride, rows, cols);
    CheckScratch("Haar inverse level", in, out, scratch, rows, cols);
    if (rows == 0 || cols == 0)
        return;
    const std::size_t r = std::size_t(rows), c = std::size_t(cols);
    InverseColumns(in.data(), inStride, scratch.data(), c, r, c);
    InverseRows(scratch.data(), c, out.data(), outStride, r, c);
}

std::uint8_t CoefToByte(float value)
{
    return std::uint8_t(std::uint64_t(TruncatedToInt64(double(value))) & 0xFFu);
}

void CoefToBytes(std::span<const float> coef, std::size_t coefStride, std::span<std::uint8_t> bytes,
                 std::size_t byteStride, std::int32_t rows, std::int32_t cols)
{
    CheckBlock("Coefficients to bytes", coef.size(), coefStride, bytes.size(), byteStride, rows, cols);
    for (std::size_t i = 0; i < std::size_t(rows > 0 ? rows : 0); ++i) {
        const float* c = coef.data() + i * coefStride;
        std::uint8_t* g = bytes.data() + i * byteStride;
        for (std::size_t j = 0; j < std::size_t(cols); ++j)
            g[j] = CoefToByte(c[j]);
    }
}

} // namespace vantorel
