// The lab's own walk over the cells of a plane, shared by its thresholds,
// statistics and curves and by nothing outside lab/: a view of working
// values, a band's cells one by one, the weighted energy of blocks.
#pragma once

#include "lab/Details.h"
#include "lab/Scales.h"
#include "lab/Thresholds.h"
#include "output/Bands.h"
#include "workbench/Reconstruction.h"
#include "workbench/Workbench.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vantorel::cells {

using Details = DetailCells;

// The weight of a cell's square in the energy: 4^k for a band of level k
// (the square of its orthonormal factor, a power of two: exact).
inline double WeightOf(Band band)
{
    const double f = lab::OrthonormalFactor(band);
    return f * f;
}

// The factor of a detail of `band` on `scale`: 2^level on the orthonormal
// one (a power of two: the products with it are exact), 1 on the listed one.
inline double ScaleOf(Band band, ValueScale scale)
{
    return scale == ValueScale::Orthonormal ? std::ldexp(1.0, band.level) : 1.0;
}

// A view of working values: cell (r, c) at cells[r * stride + c].
template <class T> struct View {
    T* cells;
    std::size_t stride;
    T& At(std::int32_t r, std::int32_t c) const { return cells[std::size_t(r) * stride + std::size_t(c)]; }
    operator View<const T>() const { return {cells, stride}; }
};
using Cells = View<float>;
using ConstCells = View<const float>;

inline Cells CellsOf(Workbench& bench)
{
    return {bench.CoefPlane.data(), bench.CoefStride()};
}

inline Cells CellsOf(PlaneCopy& plane)
{
    return {plane.cells.data(), std::size_t(plane.cols)};
}

inline ConstCells CellsOf(const PlaneCopy& plane)
{
    return {plane.cells.data(), std::size_t(plane.cols)};
}

template <class T, class F> void ForEachCell(const View<T>& plane, const BandBlock& b, F&& f)
{
    for (std::int32_t r = b.top; r < b.top + b.rows; ++r) {
        T* row = &plane.At(r, b.left);
        for (std::int32_t c = 0; c < b.columns; ++c)
            f(row[c]);
    }
}

inline double EnergyOf(const ConstCells& plane, const std::vector<BandBlock>& blocks)
{
    double total = 0;
    for (const BandBlock& b : blocks) {
        double sum = 0;
        ForEachCell(plane, b, [&sum](float v) {
            if (std::isfinite(v))
                sum += double(v) * double(v);
        });
        total += WeightOf(b.band) * sum;
    }
    return total;
}

inline double SharePercent(double part, double whole)
{
    return whole > 0 ? 100.0 * part / whole : 100.0;
}

// One threshold t for every detail, on `scale`: t / 2^j at level j in
// listed terms (exact: a power of two); hard, or soft. In lab/Thresholds.cpp.
DetailCounts ThresholdDetails(const Cells& plane, const Details& d, double t, bool soft,
                              ValueScale scale = ValueScale::Listed);

// ApplyThreshold, ApplyBandThresholds and ApplyDrop on the workbench, for
// lab/Steps.cpp, which has asked RequireDetails already: once a click.
DetailCounts ApplyThresholdToDetails(Workbench& bench, const Threshold& threshold);
DetailCounts ApplyBandThresholdsToDetails(Workbench& bench, std::span<const BandThreshold> thresholds, bool soft);
DetailCounts ApplyDropToDetails(Workbench& bench, const BandSelection& selection);

} // namespace vantorel::cells
