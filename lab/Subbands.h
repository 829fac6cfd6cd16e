// Where the bands of a picture's coefficients lie, for the transforms the
// lab compares with the workbench's Haar levels: the dyadic layout of
// JPEG 2000's wavelets (each level splits the block of means into a low half
// of ceil(n / 2) and a high half of floor(n / 2) samples along each side),
// the 64 frequencies of an 8 x 8 block transform, and how many levels a
// picture's size allows. A band is a strided block of the coefficient
// plane, so that the wavelets' bands (stride 1) and the block transform's
// frequencies (stride 8) are walked alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantorel::lab {

// The cells (top + i * step, left + j * step) for i < rows, j < cols of a
// plane of `stride` cells a row.
struct StridedBlock {
    std::int32_t top = 0, left = 0, rows = 0, cols = 0;
    std::int32_t step = 1;
    std::uint64_t Count() const { return rows > 0 && cols > 0 ? std::uint64_t(rows) * std::uint64_t(cols) : 0; }
    template <class T, class F> void ForEach(T* plane, std::size_t stride, F&& f) const
    {
        for (std::int32_t i = 0; i < rows; ++i) {
            T* row = plane + (std::size_t(top) + std::size_t(i) * std::size_t(step)) * stride + std::size_t(left);
            if (step == 1) // a row of cells side by side: a loop the compiler can vectorize
                for (std::int32_t j = 0; j < cols; ++j)
                    f(row[j]);
            else
                for (std::int32_t j = 0; j < cols; ++j)
                    f(row[std::size_t(j) * std::size_t(step)]);
        }
    }
};

// Which half of a level a band takes along one direction.
enum class Half { Low, High };

// A band of a dyadic decomposition: its level (1 for the finest; the means
// carry the count of levels), its half along the rows (horizontal) and down
// the columns (vertical), its name as the statistics name the Haar bands
// (LL3, HL1: first letter along the rows) and its cells.
struct DyadicBand {
    std::string name;
    std::int32_t level = 0;
    Half alongRows = Half::Low, downColumns = Half::Low;
    StridedBlock cells;
};

// The bands of `levels` levels over a height x width plane, in the
// statistics' order: the means of the last level, then each level from the
// deepest as HL, LH, HH; a band without cells (a side of 1) is left out.
std::vector<DyadicBand> DyadicBands(std::int32_t height, std::int32_t width, std::int32_t levels);

// The side of the block of means after `levels` halvings that round up.
std::int32_t LowSideAfter(std::int32_t side, std::int32_t levels);

// The most levels of a JPEG 2000 wavelet on a height x width picture: each
// level must find at least 2 samples along both sides of its block, which
// halves rounding up, so ceil(log2(min side)) (0 for a side of 1).
std::int32_t MaxDyadicLevels(std::int32_t height, std::int32_t width);
// The most Haar levels of the workbench: each level pairs samples and
// truncates, and a level over a block with a side of 1 is no level, so
// floor(log2(min side)).
std::int32_t MaxHaarLevels(std::int32_t height, std::int32_t width);

// The 64 frequencies of 8 x 8 blocks over a plane of `blockRows` x
// `blockCols` blocks, row frequency first: F00 (the blocks' means), F01 ...
// F77, each the cells at that place in every block.
std::vector<DyadicBand> BlockFrequencyBands(std::int32_t blockRows, std::int32_t blockCols);

} // namespace vantorel::lab
