#include "wavelet/Haar.h"

#include "base/Basics.h"
#include "sys/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

namespace {

// The rows of `cols` cells that make a part worth a thread of its own: a
// thread's start costs some tens of microseconds, a cell a nanosecond or
// less, so about a quarter of a million cells a part.
std::size_t ParallelRowsOf(std::size_t cols)
{
    return std::max<std::size_t>(1, (std::size_t(1) << 18) / std::max<std::size_t>(cols, 1));
}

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

// The scratch of one part of a level done in place: two rows and a mark per
// row.
struct InPlaceScratch {
    InPlaceScratch(std::size_t rows, std::size_t cols) : cells(2 * cols), done(rows) {}
    float* Row(std::size_t i) { return cells.data() + i * (cells.size() / 2); }
    std::vector<float> cells;
    std::vector<bool> done;
};

// Moves the first 2 * half rows of the block so that row d receives row
// from(d), following each cycle of the permutation once: every row is
// copied once, straight to its place, and the first of each cycle once more.
template <class From>
void PermuteRows(float* cells, std::size_t stride, std::size_t half, std::size_t cols, InPlaceScratch& scratch,
                 From from)
{
    const std::size_t n = 2 * half;
    std::vector<bool>& done = scratch.done;
    std::fill(done.begin(), done.end(), false);
    float* carry = scratch.Row(1);
    const std::size_t bytes = cols * sizeof(float);
    for (std::size_t start = 0; start < n; ++start) {
        if (done[start])
            continue;
        done[start] = true;
        if (from(start) == start)
            continue;
        std::memcpy(carry, cells + start * stride, bytes);
        std::size_t at = start;
        for (std::size_t next = from(at); next != start; at = next, next = from(at)) {
            std::memcpy(cells + at * stride, cells + next * stride, bytes);
            done[next] = true;
        }
        std::memcpy(cells + at * stride, carry, bytes);
    }
}

// A level in the cells of a block, on several threads: its pairs of rows
// cut into parts for the row pass and the column pass, which meet each pair
// in the cache, its columns into strips for the permutation of the rows,
// which moves each strip alone. Every cell is computed as on
// one thread. The level is given the block's rows and columns; the block
// is checked and every part's scratch allocated before any cell changes.
class InPlaceLevel {
public:
    InPlaceLevel(const char* kernel, std::span<float> cells, std::size_t stride, std::int32_t rows, std::int32_t cols)
        : p_(cells.data())
        , stride_(stride)
        , rows_(std::size_t(std::max(rows, 0)))
        , cols_(std::size_t(std::max(cols, 0)))
    {
        CheckBlock(kernel, cells.size(), stride, cells.size(), stride, rows, cols);
        parts_ = sys::PartsFor(rows_ * cols_, ParallelCells);
        scratch_.reserve(parts_);
        for (std::size_t k = 0; k < parts_; ++k)
            scratch_.emplace_back(rows_, cols_);
    }
    bool Empty() const { return rows_ == 0 || cols_ == 0; }
    std::size_t Rows() const { return rows_; }

    // pair(upper row, lower row, scratch) over the block's pairs of rows.
    template <class Pair> void Pairs(Pair pair)
    {
        sys::ForEachPart(rows_ / 2, parts_, [&](std::size_t k, std::size_t first, std::size_t last) {
            for (std::size_t j = first; j < last; ++j)
                pair(p_ + 2 * j * stride_, p_ + (2 * j + 1) * stride_, scratch_[k]);
        });
    }
    // The unpaired last row of an odd block made 0.
    void ZeroUnpairedRow()
    {
        if (rows_ % 2)
            std::memset(p_ + (rows_ - 1) * stride_, 0, cols_ * sizeof(float));
    }
    // pass(in, cols, out, ...) over a row, read from a copy of itself.
    template <class Pass> void Row(float* row, InPlaceScratch& scratch, Pass pass)
    {
        float* copy = scratch.Row(0);
        std::memcpy(copy, row, cols_ * sizeof(float));
        pass(copy, cols_, row, stride_, 1, cols_);
    }
    // strip(first cell, columns, scratch) over strips of whole cache lines
    // of the block's paired rows.
    template <class Strip> void Strips(Strip strip)
    {
        constexpr std::size_t Line = 64 / sizeof(float);
        sys::ForEachPart((cols_ + Line - 1) / Line, parts_, [&](std::size_t k, std::size_t first, std::size_t last) {
            const std::size_t from = first * Line, to = std::min(cols_, last * Line);
            strip(p_ + from, to - from, scratch_[k]);
        });
    }

private:
    // A quarter of a million cells or more a part: a thread's start costs
    // some tens of microseconds, a cell's level a few nanoseconds.
    static constexpr std::size_t ParallelCells = std::size_t(1) << 18;

    float* p_;
    std::size_t stride_, rows_, cols_, parts_ = 1;
    std::vector<InPlaceScratch> scratch_;
};

// CoefToByte of a row, in a form the compiler makes vector code of (the
// byte row is not the float row: no store can change a value still to be
// read), through a 32-bit integer: a float of magnitude 2^31 or more has
// its 24 significant bits at 2^8 and above, so the low eight bits of its
// integer part are 0, as they are for NaN.
void RowToBytes(const float* __restrict coef, std::uint8_t* __restrict bytes, std::size_t cols)
{
    for (std::size_t j = 0; j < cols; ++j) {
        const float v = std::fabs(coef[j]) < 2147483648.0f ? coef[j] : 0.0f;
        bytes[j] = std::uint8_t(std::uint32_t(std::int32_t(v)));
    }
}

} // namespace

void ForwardLevelInPlace(std::span<float> cells, std::size_t stride, std::int32_t rows, std::int32_t cols)
{
    InPlaceLevel level("Haar forward level", cells, stride, rows, cols);
    if (level.Empty())
        return;
    const std::size_t half = level.Rows() / 2;
    // The row pass, then the column pass with each pair's mean and
    // half-difference left in the pair's own rows; the means are then moved
    // up and the differences down.
    level.Pairs([&](float* a, float* b, InPlaceScratch& scratch) {
        level.Row(a, scratch, ForwardRows);
        level.Row(b, scratch, ForwardRows);
        for (std::size_t k = 0, c = std::size_t(cols); k < c; ++k) {
            const float mean = float((double(a[k]) + double(b[k])) * 0.5);
            const float diff = float((double(a[k]) - double(b[k])) * 0.5);
            a[k] = mean;
            b[k] = diff;
        }
    });
    level.Strips([&](float* p, std::size_t c, InPlaceScratch& scratch) {
        PermuteRows(p, stride, half, c, scratch,
                    [half](std::size_t d) { return d < half ? 2 * d : 2 * (d - half) + 1; });
    });
    level.ZeroUnpairedRow();
}

void InverseLevelInPlace(std::span<float> cells, std::size_t stride, std::int32_t rows, std::int32_t cols)
{
    InPlaceLevel level("Haar inverse level", cells, stride, rows, cols);
    if (level.Empty())
        return;
    const std::size_t half = level.Rows() / 2;
    // The column pass: each mean row and its difference row moved next to
    // each other first, then turned into the pair of rows they stand for,
    // and then the row pass over those two.
    level.Strips([&](float* p, std::size_t c, InPlaceScratch& scratch) {
        PermuteRows(p, stride, half, c, scratch, [half](std::size_t d) { return d % 2 ? half + d / 2 : d / 2; });
    });
    level.Pairs([&](float* even, float* odd, InPlaceScratch& scratch) {
        for (std::size_t k = 0, c = std::size_t(cols); k < c; ++k) {
            const float low = even[k], high = odd[k];
            even[k] = float(double(low) + double(high));
            odd[k] = float(double(low) - double(high));
        }
        level.Row(even, scratch, InverseRows);
        level.Row(odd, scratch, InverseRows);
    });
    // The row pass leaves a row of zeros as it is.
    level.ZeroUnpairedRow();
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
    if (rows <= 0 || cols <= 0)
        return;
    // The rows are converted as if no byte could change a coefficient.
    if (Overlap(coef, std::span<const std::uint8_t>(bytes)))
        throw Failure("Coefficients to bytes: the bytes overlap the coefficients.");
    const std::size_t w = std::size_t(cols);
    const std::size_t h = std::size_t(rows);
    sys::ForEachPart(h, sys::PartsFor(h, ParallelRowsOf(w)), [&](std::size_t, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            RowToBytes(coef.data() + i * coefStride, bytes.data() + i * byteStride, w);
    });
}

} // namespace vantorel
