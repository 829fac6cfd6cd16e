// The plane copied away from the workbench, the picture that undoing its
// levels gives, and that picture's error against the gray levels of a
// reference: what the difference picture ("show" of the result viewer,
// vantorel-batch's diff=) and the wavelet lab's figures are made of. No GUI.
#pragma once

#include "base/Basics.h"
#include "output/Bands.h"
#include "workbench/Workbench.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantorel {

// The cells of a block of rows x cols, 0 when either is not positive.
inline std::uint64_t AreaOf(std::int32_t rows, std::int32_t cols)
{
    return rows > 0 && cols > 0 ? std::uint64_t(rows) * std::uint64_t(cols) : 0;
}

// The top-left cells of the working plane that the picture area and every
// block of the level stack cover, copied: what a computation away from the
// workbench (another thread, a curve's points) works on.
struct PlaneCopy {
    std::int32_t height = 0, width = 0; // the picture's size
    std::int32_t rows = 0, cols = 0;    // the cells copied
    std::vector<float> cells;           // rows x cols, row stride cols
    LevelStack stack;
    float& At(std::int32_t r, std::int32_t c) { return cells[std::size_t(r) * std::size_t(cols) + std::size_t(c)]; }
    float At(std::int32_t r, std::int32_t c) const
    {
        return cells[std::size_t(r) * std::size_t(cols) + std::size_t(c)];
    }
};
PlaneCopy CopyPlane(const Workbench& bench);

// The gray levels of a picture, row by row (height x width): the reference
// of the error.
std::vector<std::uint8_t> GrayLevelsOf(const ColourRows& picture);

// The picture that undoing every level in the plane gives, height x width
// working values, computed with the program's own inverse levels: an
// inverse that undid no level is undone first by a forward level over its
// block, then each level over its pairs from the last to the first. Worked
// in the copy's own cells: a copy handed over (a temporary, std::move)
// costs no memory of its own.
std::vector<float> Reconstruction(PlaneCopy plane);

struct ReconstructionError {
    double mse = 0;
    double psnr = 0; // 10 * log10(255^2 / mse) dB; infinity when mse is 0
    double maxAbsError = 0;
};
// Against the reference's gray levels (height x width, the same size).
ReconstructionError ErrorOf(std::span<const float> reconstruction, std::span<const std::uint8_t> reference);

// Undoes the plane's levels in `plane`'s own cells, as Reconstruction does,
// leaving them at the copy's stride (rows x cols).
void ReconstructInPlace(PlaneCopy& plane);
// The picture area of a copy, height x width, packed.
std::vector<float> PictureArea(const PlaneCopy& plane);

} // namespace vantorel
