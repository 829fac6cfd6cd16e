/*
 * Copies the working plane with its level stack, undoes the recorded steps on that copy, and
 * measures how far the result lies from a gray reference. ReconstructInPlace walks the stack
 * backwards without clearing it, so a second run on the same copy would undo the levels again. The
 * result is packed to the picture's size so that ErrorOf can pair it index by index with the
 * output of GrayLevelsOf.
 */
#include "workbench/Reconstruction.h"

#include "wavelet/Haar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vantorel {

PlaneCopy CopyPlane(const Workbench& bench)
{
    PlaneCopy copy;
    copy.height = bench.ImageHeight;
    copy.width = bench.ImageWidth;
    copy.stack = bench.Stack;
    copy.rows = bench.ImageHeight;
    copy.cols = bench.ImageWidth;
    // Blocks can reach past the picture: with 480 picture rows and a 960-row block, 960 rows are
    // copied.
    for (const auto* blocks : {&bench.Stack.levels, &bench.Stack.pastInverses})
        for (const LevelBlock& b : *blocks) {
            copy.rows = std::max(copy.rows, b.rows);
            copy.cols = std::max(copy.cols, b.cols);
        }
    const std::size_t stride = bench.CoefStride();
    // Columns stop at the stride, since a longer copy of one row would run on into the next.
    copy.rows = std::min<std::int32_t>(copy.rows, 2 * bench.ImageHeight);
    copy.cols = std::min<std::int32_t>(copy.cols, std::int32_t(stride));
    copy.cells.resize(AreaOf(copy.rows, copy.cols));
    // Without planes the cells keep the zeros that resize gave them.
    for (std::int32_t r = 0; r < copy.rows && bench.HasPlanes(); ++r)
        std::copy_n(bench.CoefPlane.begin() + std::ptrdiff_t(std::size_t(r) * stride), copy.cols,
                    copy.cells.begin() + std::ptrdiff_t(std::size_t(r) * std::size_t(copy.cols)));
    return copy;
}

void ReconstructInPlace(PlaneCopy& plane)
{
    const std::span<float> cells(plane.cells);
    const std::size_t stride = std::size_t(plane.cols);
    for (auto b = plane.stack.pastInverses.rbegin(); b != plane.stack.pastInverses.rend(); ++b)
        ForwardLevelInPlace(cells, stride, b->rows, b->cols);
    // An odd last row or column has no partner and is left out: a 45 x 27 block is inverted over
    // 44 x 26.
    for (auto b = plane.stack.levels.rbegin(); b != plane.stack.levels.rend(); ++b)
        InverseLevelInPlace(cells, stride, b->rows / 2 * 2, b->cols / 2 * 2);
}

std::vector<float> PictureArea(const PlaneCopy& plane)
{
    std::vector<float> out(AreaOf(plane.height, plane.width));
    for (std::int32_t r = 0; r < plane.height; ++r)
        std::copy_n(plane.cells.begin() + std::ptrdiff_t(std::size_t(r) * std::size_t(plane.cols)), plane.width,
                    out.begin() + std::ptrdiff_t(std::size_t(r) * std::size_t(plane.width)));
    return out;
}

std::vector<std::uint8_t> GrayLevelsOf(const ColourRows& picture)
{
    // A picture with neither levels nor pixels gives all zeros.
    std::vector<std::uint8_t> grays(AreaOf(picture.height, picture.width));
    for (std::int32_t y = 0; y < picture.height; ++y) {
        std::uint8_t* out = grays.data() + std::size_t(y) * std::size_t(picture.width);
        if (picture.levels) {
            const std::uint8_t* row = picture.levels + std::ptrdiff_t(y) * picture.stride;
            for (std::int32_t x = 0; x < picture.width; ++x)
                out[x] = picture.indexed ? picture.levelOfIndex[row[x]] : row[x];
        } else if (picture.pixels) {
            const std::uint32_t* row = picture.pixels + std::ptrdiff_t(y) * picture.stride;
            for (std::int32_t x = 0; x < picture.width; ++x)
                out[x] = GrayOfColour(row[x]);
        }
    }
    return grays;
}

std::vector<float> Reconstruction(PlaneCopy plane)
{
    ReconstructInPlace(plane);
    // The picture area packed in the copy's own cells: row r moves to
    // r * width, never past where it was (width <= cols), so each row is
    // copied forward onto cells already read.
    const std::size_t width = std::size_t(plane.width), cols = std::size_t(plane.cols);
    // Row 0 is already in place. With width 3 and cols 4, row 1 moves from cell 4 to 3 and row 2
    // from 8 to 6.
    for (std::size_t r = 1; r < std::size_t(plane.height) && width < cols; ++r)
        std::copy(plane.cells.begin() + std::ptrdiff_t(r * cols), plane.cells.begin() + std::ptrdiff_t(r * cols + width),
                  plane.cells.begin() + std::ptrdiff_t(r * width));
    plane.cells.resize(AreaOf(plane.height, plane.width));
    // A member is not moved implicitly; without std::move the cells would be copied.
    return std::move(plane.cells);
}

ReconstructionError ErrorOf(std::span<const float> reconstruction, std::span<const std::uint8_t> reference)
{
    ReconstructionError e;
    const std::size_t n = std::min(reconstruction.size(), reference.size());
    // With nothing to compare, psnr stays 0, not the infinity of an exact match.
    if (n == 0)
        return e;
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = double(reconstruction[i]) - double(reference[i]);
        squares += d * d;
        e.maxAbsError = std::max(e.maxAbsError, std::fabs(d));
    }
    e.mse = squares / double(n);
    // Errors of 3 and 4 over two cells give an mse of 12.5 and a psnr of about 37.16 dB.
    e.psnr = e.mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / e.mse) : std::numeric_limits<double>::infinity();
    return e;
}

} // namespace vantorel
