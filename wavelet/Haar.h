// One level of the separable 2-D Haar transform with means and
// half-differences (factor one half, no 1/sqrt(2)), and its inverse.
//
// Kernels take their buffers and sizes explicitly: the input is const, the
// output is the caller's, sizes are checked before any loop. Every stored
// value is the exact sum or difference of two single-precision inputs (times
// 0.5 forward), rounded once to single precision: the sum is formed in
// double, where it is exact, and rounded when stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantorel {

struct Workbench;

// 1-D step over every row of a rows x cols block: row r of `in` starts at
// in + r * inStride. Forward: the pair (2j, 2j+1) gives the mean at j and the
// half-difference (even minus odd) at cols/2 + j; an odd last cell gives 0.
void HaarRowsForward(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::int32_t rows,
                     std::int32_t cols);
// Same along columns: rows (2j, 2j+1) give the mean row j and the
// half-difference row rows/2 + j (upper minus lower); an odd last row gives 0.
void HaarColumnsForward(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::int32_t rows,
                        std::int32_t cols);
// Inverse steps: L at j and H at half + j give L + H at 2j and L - H at 2j + 1.
void HaarColumnsInverse(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::int32_t rows,
                        std::int32_t cols);
void HaarRowsInverse(const float* in, std::size_t inStride, float* out, std::size_t outStride, std::int32_t rows,
                     std::int32_t cols);

// Scratch cells of one level, rows x cols, living for one click.
class HaarScratch {
public:
    HaarScratch(std::int32_t rows, std::int32_t cols);
    float* data() { return cells_.get(); }
    std::size_t size() const { return size_; }

private:
    std::size_t size_;
    std::unique_ptr<float[]> cells_;
};

// One forward level over the top-left rows x cols block of a plane with row
// stride `stride` (rows first, then columns), through `work` (at least
// rows * cols cells). The block is replaced by its four bands.
void HaarAnalyzeBlock(float* plane, std::size_t planeCells, std::size_t stride, std::int32_t rows, std::int32_t cols,
                      float* work, std::size_t workCells);
// One inverse level over the block (columns first, then rows).
void HaarSynthesizeBlock(float* plane, std::size_t planeCells, std::size_t stride, std::int32_t rows, std::int32_t cols,
                         float* work, std::size_t workCells);

// Gray level of a coefficient: the integer part (toward zero) as a signed
// 64-bit number, its low eight bits. NaN and values outside that range give 0.
std::uint8_t CoefToByte(float value);

// GrayPlane := CoefToByte of the picture area of CoefPlane.
void CoefPlaneToGray(Workbench& bench);

// The workbench steps of "HAAR" and "-HAAR", without the listing.
// ForwardLevel transforms the region and converts the picture area; the
// caller lists and then halves the region (HalveRegion). InverseLevel checks
// that the doubled region fits, doubles it, undoes one level and converts;
// a refused or failed call changes nothing.
void ForwardLevel(Workbench& bench);
void HalveRegion(Workbench& bench);
void InverseLevel(Workbench& bench);
// Throws Refusal when the region cannot be doubled inside CoefPlane.
void RequireRoomToDouble(const Workbench& bench);

} // namespace vantorel
