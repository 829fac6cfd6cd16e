// Each band's statistics and energy (the table of the lab, vantorel-batch's
// stats=), and the histogram of a band's values. No GUI.
//
// The energy is weighted as lab/Thresholds.h says: 4^j * v^2 for a cell of
// a band of level j, so that the shares are an orthonormal transform's.
#pragma once

#include "output/Bands.h"
#include "workbench/Reconstruction.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// One row of the band statistics: a block of the layout (output/Bands.h),
// its values and its weighted energy.
struct BandStatistics {
    BandBlock block;
    std::string name; // "LL2", "HL1", "picture", ...
    double min = 0, max = 0, mean = 0;
    std::uint64_t zeros = 0;
    double energy = 0;        // the weighted sum of squares
    double energyPercent = 0; // of the whole picture area's (0 when it has none)
};
// One row per block: the means from the deepest level, then the details
// level by level from the deepest, HL, LH, HH; then the cells of an inverse
// that undid no level and the picture's; then, on odd sizes, for each level
// from the deepest, "zeroed by level k": its zeroed row, then its zeroed
// column, each with the energy the level's record says they held (their
// cells now hold 0), so that the shares are shares of the picture's own
// weighted sum of squares; "zeroed by an undone level" for the lines of a
// first level undone (their block) and for those of deeper levels undone
// (one row of no cells: 0 rows, 0 columns, with their energy). An unleveled
// picture is one row.
std::vector<BandStatistics> StatisticsOf(const PlaneCopy& plane);
// The statistics' columns, in this order, as their CSV file names them
// (lab/CsvFiles.h); the lab's table shows the same ones, the last as
// "energy %".
inline constexpr std::array<std::string_view, 11> StatisticsColumns = {
    "band", "top", "left", "rows", "columns", "min", "max", "mean", "zeros", "energy", "energy_percent"};

// One bin of a histogram: the values v with low <= v < high, the last bin
// also v == high.
struct HistogramBin {
    double low = 0, high = 0;
    std::uint64_t count = 0;
};
// The blocks of the band named `name` among the statistics' rows: every row
// of that name, in the rows' order. The name is compared without regard to
// ASCII case (vantorel-batch's histogram= takes "hh1" for HH1; no two rows'
// names differ by case alone).
std::vector<BandBlock> BlocksOfBand(std::span<const BandStatistics> rows, std::string_view name);
// The values of a band's block, row by row.
std::vector<float> BandValues(const PlaneCopy& plane, const BandBlock& block);
// The values of every block, one block after the other.
std::vector<float> BandValues(const PlaneCopy& plane, std::span<const BandBlock> blocks);
// The Rice rule's count of bins for n values, ceil(2 * cbrt(n)), exactly
// (in integers), at most 256.
std::size_t RiceBins(std::uint64_t n);
// The finite values in k equal bins from their smallest to their largest,
// k = ceil(2 * cbrt(n)) for n values (the Rice rule), at most 256: bin i
// runs from min + i * (max - min) / k, a value goes to bin
// floor((v - min) / (max - min) * k), the largest to the last. Values that
// are all one (a band of zeros) make one bin from that value to itself;
// no finite value, no bin.
std::vector<HistogramBin> HistogramOf(std::span<const float> values);

} // namespace vantorel
