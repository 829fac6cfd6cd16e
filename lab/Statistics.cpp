/*
 * Measures a plane copy band by band, and gathers a band's values and their histogram.
 * StatisticsOf takes its blocks from the layout, adds rows for the lines that levels zeroed, and
 * only then divides by the total, so the shares include energy the cells no longer hold.
 * BlocksOfBand searches those rows by name, BandValues reads the blocks it finds, and HistogramOf
 * can bin the result. The plane is only read.
 */
#include "lab/Statistics.h"

#include "lab/PlaneCells.h"
#include "sys/Ascii.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vantorel {

using namespace cells;

namespace {

std::string StatisticsName(Band band)
{
    switch (band.kind) {
    case BandKind::PastInverse:
        return "inverse";
    default:
        return BandName(band);
    }
}

// The rows "zeroed by level k" (and "zeroed by an undone level") of the
// statistics: each level's unpaired row, then its column less the corner,
// clipped to the picture, with the energy the level recorded before it
// zeroed them; the cells' own figures are those they hold now.
std::vector<BandStatistics> ZeroedLineRows(const PlaneCopy& plane)
{
    std::vector<BandStatistics> rows;
    const auto add = [&](Band band, const LevelBlock& b) {
        // For a block of 5 rows and 7 columns, the row line is row 4 with all 7 cells and the
        // column line is column 6 with rows 0 to 3, so the corner is counted once. An even side
        // gives a line of size 0, which is skipped below.
        const std::int32_t pairedRows = b.rows / 2 * 2;
        const BandBlock lines[] = {{band, b.rows - 1, 0, b.rows % 2, b.cols},
                                   {band, 0, b.cols - 1, pairedRows, b.cols % 2}};
        const double energies[] = {b.zeroedRowEnergy, b.zeroedColumnEnergy};
        for (int i = 0; i < 2; ++i) {
            BandBlock line = lines[i];
            // A line that starts past the picture's edge would get a negative size here; the outer
            // max makes it 0.
            line.rows = std::max(std::min(line.rows, plane.height - line.top), 0);
            line.columns = std::max(std::min(line.columns, plane.width - line.left), 0);
            if (line.rows == 0 || line.columns == 0)
                continue;
            BandStatistics s;
            s.block = line;
            s.name = BandName(band);
            double lo = INFINITY, hi = -INFINITY, sum = 0;
            ForEachCell(CellsOf(plane), line, [&](float v) {
                s.zeros += v == 0;
                lo = std::min(lo, double(v));
                hi = std::max(hi, double(v));
                sum += v;
            });
            if (std::isfinite(lo) && std::isfinite(hi)) {
                s.min = lo;
                s.max = hi;
                s.mean = sum / double(AreaOf(line.rows, line.columns));
            }
            s.energy = energies[i];
            rows.push_back(std::move(s));
        }
    };
    for (std::size_t k = plane.stack.levels.size(); k > 0; --k)
        add({BandKind::Zeroed, std::int32_t(k)}, plane.stack.levels[k - 1]);
    // Level 0 marks lines whose level has been undone; the sort in StatisticsOf puts them after
    // the numbered levels.
    for (const LevelBlock& lost : plane.stack.lostLines)
        add({BandKind::Zeroed, 0}, lost);
    // What undone levels zeroed, in no block any more: one row of no cells.
    if (plane.stack.undoneZeroedEnergy > 0) {
        BandStatistics s;
        s.block.band = {BandKind::Zeroed, 0};
        s.name = BandName(s.block.band);
        s.energy = plane.stack.undoneZeroedEnergy;
        rows.push_back(std::move(s));
    }
    return rows;
}

} // namespace

std::vector<BandStatistics> StatisticsOf(const PlaneCopy& plane)
{
    const ConstCells view = CellsOf(plane);
    const std::vector<BandBlock> layout = BandLayout(plane.height, plane.width, plane.stack);
    std::vector<BandStatistics> rows;
    double total = 0;
    for (const BandBlock& b : layout) {
        BandStatistics s;
        s.block = b;
        s.name = StatisticsName(b.band);
        double lo = INFINITY, hi = -INFINITY, sum = 0, squares = 0;
        // Infinities and NaN stay out of the range, the mean and the energy; a single one in the
        // energy would spoil the total and with it the share of each row. A block without finite
        // values keeps its zeros from the struct.
        std::uint64_t finite = 0;
        ForEachCell(view, b, [&](float v) {
            if (v == 0)
                ++s.zeros;
            if (!std::isfinite(v))
                return;
            ++finite;
            lo = std::min(lo, double(v));
            hi = std::max(hi, double(v));
            sum += v;
            // The square is taken in double: 1e20 fits a float, its square does not.
            squares += double(v) * double(v);
        });
        if (finite > 0) {
            s.min = lo;
            s.max = hi;
            s.mean = sum / double(finite);
        }
        s.energy = WeightOf(b.band) * squares;
        total += s.energy;
        rows.push_back(std::move(s));
    }
    for (BandStatistics& s : ZeroedLineRows(plane)) {
        total += s.energy;
        rows.push_back(std::move(s));
    }
    // The shares wait until all rows are in, because the total includes the zeroed lines. A plane
    // of zeros has total 0 and gets shares of 0 instead of 0/0.
    for (BandStatistics& s : rows)
        s.energyPercent = total > 0 ? 100.0 * s.energy / total : 0.0;
    // The means from the deepest level, then the details from the deepest
    // level, HL, LH, HH; then the rest as the layout has it.
    const auto rank = [](const BandStatistics& s) {
        const Band b = s.block.band;
        switch (b.kind) {
        case BandKind::Means:
            return std::pair(0, -b.level);
        case BandKind::Across:
        case BandKind::Down:
        case BandKind::Diagonal:
            // Four per level leaves room for the three kinds, which must be numbered consecutively
            // as HL, LH, HH: level 2 then ranks -8, -7, -6 and level 1 ranks -4, -3, -2.
            return std::pair(1, -4 * b.level + int(b.kind) - int(BandKind::Across));
        case BandKind::PastInverse:
            return std::pair(2, 0);
        case BandKind::Zeroed:
            // Deeper levels come first, as -2 before -1; level 0 gets 1 so that it follows them
            // all.
            return std::pair(4, b.level > 0 ? -b.level : 1);
        default:
            return std::pair(3, 0);
        }
    };
    // The sort must be stable: a level's zeroed row and zeroed column have equal rank, and only
    // the order they were added in keeps the row first.
    std::stable_sort(rows.begin(), rows.end(),
                     [&rank](const BandStatistics& a, const BandStatistics& b) { return rank(a) < rank(b); });
    return rows;
}

std::vector<float> BandValues(const PlaneCopy& plane, const BandBlock& block)
{
    std::vector<float> values;
    values.reserve(AreaOf(block.rows, block.columns));
    ForEachCell(CellsOf(plane), block, [&values](float v) { values.push_back(v); });
    return values;
}

std::vector<BandBlock> BlocksOfBand(std::span<const BandStatistics> rows, std::string_view name)
{
    const std::string wanted = sys::AsciiLowered(name);
    // One name can give several blocks, as a zeroed row and column share theirs; an unknown name
    // gives none.
    std::vector<BandBlock> blocks;
    for (const BandStatistics& row : rows)
        if (sys::AsciiLowered(row.name) == wanted)
            blocks.push_back(row.block);
    return blocks;
}

std::vector<float> BandValues(const PlaneCopy& plane, std::span<const BandBlock> blocks)
{
    std::vector<float> values;
    for (const BandBlock& b : blocks) {
        const std::vector<float> more = BandValues(plane, b);
        values.insert(values.end(), more.begin(), more.end());
    }
    return values;
}

std::size_t RiceBins(std::uint64_t n)
{
    // ceil(2 * cbrt(n)) is the least k with k^3 >= 8n: the cube root in
    // double only guesses it (cbrt(216) is 6.000000000000001), the cubes
    // decide, exactly in 128 bits. At most 256 bins: 8n > 255^3 gives 256.
    const unsigned __int128 eight = (unsigned __int128)n * 8;
    const auto cube = [](std::uint64_t k) { return (unsigned __int128)k * k * k; };
    if (eight > cube(255))
        return 256;
    // The guess may be off either way, so one loop raises it and the other lowers it. For n = 27,
    // 8n is 216: a guess of 7 drops to 6, since 6^3 = 216 is enough, and stays there, since 5^3 =
    // 125 is not. For n = 0 the result is 0.
    std::uint64_t k = std::uint64_t(std::ceil(2.0 * std::cbrt(double(n))));
    while (cube(k) < eight)
        ++k;
    while (k > 0 && cube(k - 1) >= eight)
        --k;
    return std::size_t(k);
}

std::vector<HistogramBin> HistogramOf(std::span<const float> values)
{
    double lo = INFINITY, hi = -INFINITY;
    std::uint64_t n = 0;
    for (const float v : values)
        if (std::isfinite(v)) {
            lo = std::min(lo, double(v));
            hi = std::max(hi, double(v));
            ++n;
        }
    if (n == 0)
        return {};
    // With a single distinct value the width would be 0 and the bin formula below would divide by
    // it.
    if (!(hi > lo))
        return {{lo, hi, n}};
    const std::size_t k = RiceBins(n);
    std::vector<HistogramBin> bins(k);
    const double width = hi - lo;
    for (std::size_t i = 0; i < k; ++i) {
        bins[i].low = lo + double(i) * width / double(k);
        // The last bin ends at hi itself, since the formula could round to a neighbouring value.
        bins[i].high = i + 1 == k ? hi : lo + double(i + 1) * width / double(k);
    }
    // Eight values from 0 to 8 make 4 bins of width 2: 3 gives 3 / 8 * 4 = 1.5 and goes to bin 1,
    // while 8 gives 4, which the min brings back to bin 3. Non-finite values must be skipped
    // again, as they have no valid conversion to an index.
    for (const float v : values)
        if (std::isfinite(v))
            ++bins[std::min(std::size_t((double(v) - lo) / width * double(k)), k - 1)].count;
    return bins;
}

} // namespace vantorel
