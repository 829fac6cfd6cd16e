#include "wavelet/Haar.h"

#include "base/Basics.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// Rows: the pair (2j, 2j+1) gives (a + b) * 0.5 at j and (a - b) * 0.5 at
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

// The scratch of a level done in place: three rows and a mark per row,
// allocated before any cell changes.
struct InPlaceScratch {
    InPlaceScratch(std::size_t rows, std::size_t cols) : cells(3 * cols), done(rows) {}
    float* Row(std::size_t i) { return cells.data() + i * (cells.size() / 3); }
    std::vector<float> cells;
    std::vector<bool> done;
};

// Moves the first 2 * half rows of the block so that row i lands on row
// to(i), following each cycle of the permutation once: every row is copied
// twice, and nothing else moves.
template <class To>
void PermuteRows(float* cells, std::size_t stride, std::size_t half, std::size_t cols, InPlaceScratch& scratch, To to)
{
    const std::size_t n = 2 * half;
    std::vector<bool>& done = scratch.done;
    std::fill(done.begin(), done.end(), false);
    float* carry = scratch.Row(1);
    float* held = scratch.Row(2);
    const std::size_t bytes = cols * sizeof(float);
    for (std::size_t start = 0; start < n; ++start) {
        if (done[start])
            continue;
        done[start] = true;
        std::size_t at = to(start);
        if (at == start)
            continue;
        std::memcpy(carry, cells + start * stride, bytes);
        while (at != start) {
            std::memcpy(held, cells + at * stride, bytes);
            std::memcpy(cells + at * stride, carry, bytes);
            std::swap(carry, held);
            done[at] = true;
            at = to(at);
        }
        std::memcpy(cells + start * stride, carry, bytes);
    }
}

// A level in the cells of a checked block, given the block's first cell,
// its rows and columns and the scratch, allocated before any cell changes.
template <class Level>
void InPlace(const char* kernel, std::span<float> cells, std::size_t stride, std::int32_t rows, std::int32_t cols,
             Level level)
{
    CheckBlock(kernel, cells.size(), stride, cells.size(), stride, rows, cols);
    if (rows == 0 || cols == 0)
        return;
    InPlaceScratch scratch{std::size_t(rows), std::size_t(cols)};
    level(cells.data(), std::size_t(rows), std::size_t(cols), scratch);
}

// A row pass over the block in place: each row read from a copy of itself.
template <class Pass>
void RowsInPlace(float* p, std::size_t stride, std::size_t rows, std::size_t cols, float* copy, Pass pass)
{
    for (std::size_t i = 0; i < rows; ++i) {
        std::memcpy(copy, p + i * stride, cols * sizeof(float));
        pass(copy, cols, p + i * stride, stride, 1, cols);
    }
}

} // namespace

void ForwardLevelInPlace(std::span<float> cells, std::size_t stride, std::int32_t rows, std::int32_t cols)
{
    InPlace("Haar forward level", cells, stride, rows, cols,
            [stride](float* p, std::size_t r, std::size_t c, InPlaceScratch& scratch) {
                const std::size_t half = r / 2;
                RowsInPlace(p, stride, r, c, scratch.Row(0), ForwardRows);
                // The column pass with each pair's mean and half-difference left
                // in the pair's own rows, then the means moved up and the
                // differences down.
                for (std::size_t j = 0; j < half; ++j) {
                    float* a = p + 2 * j * stride;
                    float* b = a + stride;
                    for (std::size_t k = 0; k < c; ++k) {
                        const float mean = float((double(a[k]) + double(b[k])) * 0.5);
                        const float diff = float((double(a[k]) - double(b[k])) * 0.5);
                        a[k] = mean;
                        b[k] = diff;
                    }
                }
                PermuteRows(p, stride, half, c, scratch,
                            [half](std::size_t i) { return i % 2 ? half + i / 2 : i / 2; });
                if (r % 2)
                    std::memset(p + (r - 1) * stride, 0, c * sizeof(float));
            });
}

void InverseLevelInPlace(std::span<float> cells, std::size_t stride, std::int32_t rows, std::int32_t cols)
{
    InPlace("Haar inverse level", cells, stride, rows, cols,
            [stride](float* p, std::size_t r, std::size_t c, InPlaceScratch& scratch) {
                const std::size_t half = r / 2;
                // The column pass: each mean row and its difference row moved
                // next to each other first, then turned into the pair of rows
                // they stand for.
                PermuteRows(p, stride, half, c, scratch,
                            [half](std::size_t i) { return i < half ? 2 * i : 2 * (i - half) + 1; });
                for (std::size_t j = 0; j < half; ++j) {
                    float* even = p + 2 * j * stride;
                    float* odd = even + stride;
                    for (std::size_t k = 0; k < c; ++k) {
                        const float low = even[k], high = odd[k];
                        even[k] = float(double(low) + double(high));
                        odd[k] = float(double(low) - double(high));
                    }
                }
                if (r % 2)
                    std::memset(p + (r - 1) * stride, 0, c * sizeof(float));
                RowsInPlace(p, stride, r, c, scratch.Row(0), InverseRows);
            });
}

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
