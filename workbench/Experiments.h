// The wavelet lab on the working plane: what the detail coefficients are,
// the thresholds that drop or shrink them, the bands a student chooses to
// drop, each band's statistics and energy, and the error of the picture
// that undoing the levels gives. No GUI: the window and vantorel-batch both
// run this code.
//
// The detail coefficients are the cells of the picture area that the
// status line names HL<k>, LH<k>, HH<k> or "zeroed by level k" for a level
// k in the plane (output/Bands.h). The means (LL) are never touched.
//
// Energy is counted in the picture's own terms: each level of means and
// half-differences scales a block's sum of squares by 1/4, so a cell of a
// band made by level j (and LL<n> for n levels) counts 4^j * v^2, a cell of
// the picture (or of an inverse that undid no level) v^2. On even sizes the
// total is then the picture's sum of squares, and each band's share is what
// an orthonormal Haar transform gives it.
#pragma once

#include "output/Bands.h"
#include "workbench/Workbench.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

// A decimal number as the user typed it: digits with an optional point
// ("5", "0.25", ".5", "12."), nothing else. `value` is the nearest double.
struct Decimal {
    std::uint64_t digits = 0; // the number times 10^scale
    std::int32_t scale = 0;
    double value = 0;
};
// The most digits a Decimal holds, the zeros in front not counted: 10^18 < 2^63.
constexpr int MaxDecimalDigits = 18;
// Nothing for anything that is not such a number (a sign, an exponent,
// spaces inside, more than MaxDecimalDigits digits). `significant`, when
// given, gets the count of digits after the zeros in front, for text that
// holds nothing but digits and a point.
std::optional<Decimal> ParseDecimal(std::string_view text, int* significant = nullptr);

enum class ThresholdRule {
    Hard, // |v| < T becomes 0
    Soft, // sign(v) * max(|v| - T, 0)
    Keep, // hard, at the magnitude of the K-th largest detail
};

// The scale a threshold reads the details on (lab/Scales.h says both).
// Listed: the values the listing shows, one T for every level. Orthonormal:
// a detail v of level j counts as 2^j * v (PyWavelets' wavedec2), so T is
// T / 2^j in listed terms at level j and soft moves v by that much; keep
// then ranks by the energy each detail carries: the best N-term keep.
enum class ValueScale { Listed, Orthonormal };

// A threshold as the user asked for it: T for hard and soft, P (per cent of
// the details to keep) for keep, on `scale`. Parse throws Refusal with the
// reason for text that is not a number, a negative one (or "-0", which has a
// sign), one of too many digits, or P above 100 (by its digits, not by its
// nearest double).
struct Threshold {
    ThresholdRule rule = ThresholdRule::Hard;
    Decimal amount;
    ValueScale scale = ValueScale::Listed;
    static Threshold Parse(ThresholdRule rule, std::string_view text, ValueScale scale = ValueScale::Listed);
};

// What a threshold or a drop did to the details.
struct DetailCounts {
    std::uint64_t details = 0; // N: every detail cell
    std::uint64_t wanted = 0;  // keep: K = ceil(P * N / 100); otherwise 0
    // The threshold used: T, or for keep the K-th largest magnitude
    // (infinity when K is 0); 0 for a drop.
    double threshold = 0;
    // Hard and keep: details with |v| >= threshold; soft: |v| > T (the ones
    // left non-zero by the shrinking, and those already 0 are zeroed);
    // drop: the details outside the dropped bands. Ties at the threshold
    // are all kept, so keep can keep more than K.
    std::uint64_t kept = 0;
    std::uint64_t zeroed = 0; // details - kept
    // The weighted energy of the picture area after, as a share of before
    // (100 when there was none).
    double energyKeptPercent = 100;
};

// Which detail bands a drop takes: a list of names separated by commas,
// each a band ("HH1", "HL2"), a kind of band at every level ("HH", "HL",
// "LH"), or every band of a level ("1"), in either case. Parse throws
// Refusal for a name the decomposition of a height x width picture's plane
// does not have (the means cannot be dropped).
struct BandSelection {
    std::vector<Band> bands; // the detail bands chosen, each once
    static BandSelection Parse(std::string_view names, std::int32_t height, std::int32_t width,
                               const LevelStack& stack);
    bool Holds(Band band) const;
};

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
PlaneCopy CopyForExperiments(const Workbench& bench);

// The picture area's blocks (BandLayout), the detail bands among them, and
// N: every detail cell, the cells a level in the plane zeroed included
// (they hold 0 and count as details a threshold keeps or zeroes).
struct DetailCells {
    std::vector<BandBlock> layout;
    std::vector<BandBlock> blocks;   // the detail bands
    std::uint64_t zeroedLines = 0;   // cells a level in the plane zeroed
    std::uint64_t count = 0;         // N
};
DetailCells DetailCellsOf(std::int32_t height, std::int32_t width, const LevelStack& stack);

// Throws Refusal when the plane holds no level (so no detail), or holds an
// inverse that undid no level (its block mixes bands: "HAAR" undoes it).
void RequireDetails(const Workbench& bench);

// Applies the threshold, or the drop, to the details of the workbench's
// plane (nothing else changes: not the byte plane, the region or the stack).
DetailCounts ApplyThreshold(Workbench& bench, const Threshold& threshold);
DetailCounts ApplyDrop(Workbench& bench, const BandSelection& selection);
// The same on a copy.
DetailCounts ApplyThreshold(PlaneCopy& plane, const Threshold& threshold);
// The threshold that keeping `share` per cent of the details comes to on
// `plane` (the K-th largest magnitude on `scale`, infinity when K is 0), as
// ApplyThreshold's counts give it, with the plane left as it is.
double KeepThresholdOf(const PlaneCopy& plane, const Decimal& share, ValueScale scale = ValueScale::Listed);
// The same for several shares at once, from one selection of the
// magnitudes (cheapest when the shares fall): one threshold per share.
std::vector<double> KeepThresholdsOf(const PlaneCopy& plane, std::span<const Decimal> shares, ValueScale scale);
// K = ceil(P * N / 100) of a keep of `share` per cent of N details.
std::uint64_t WantedOf(const Decimal& share, std::uint64_t details);

// One detail band's own threshold, on the orthonormal scale (infinity: the
// band is zeroed whole).
struct BandThreshold {
    Band band;
    double threshold = 0;
};
// Hard or soft thresholds band by band on the orthonormal scale: a detail
// v of level j is compared as 2^j |v| against its band's T (soft moves it by
// T / 2^j); the bands not named keep their details. Counts as
// ApplyThreshold's, with `threshold` 0.
DetailCounts ApplyBandThresholds(Workbench& bench, std::span<const BandThreshold> thresholds, bool soft);
DetailCounts ApplyBandThresholds(PlaneCopy& plane, std::span<const BandThreshold> thresholds, bool soft);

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

// One bin of a histogram: the values v with low <= v < high, the last bin
// also v == high.
struct HistogramBin {
    double low = 0, high = 0;
    std::uint64_t count = 0;
};
// The values of a band's block, row by row.
std::vector<float> BandValues(const PlaneCopy& plane, const BandBlock& block);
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

// One point of the curve of quality against coefficients kept.
struct CurvePoint {
    double keepPercent = 0;
    double threshold = 0;
    std::uint64_t kept = 0;
    double zerosPercent = 0;  // the picture area's cells that are 0 afterwards
    double energyPercent = 0; // the weighted energy afterwards, of before
    ReconstructionError error;
};
// The keeps of vantorel-batch's curve=: 100, 50, 20, 10, 5, 2, 1, 0.5, 0.2, 0.1.
std::vector<std::string> StandardKeeps();
// Each keep (per cent, as typed) applied to a fresh copy of `plane`, and
// its reconstruction compared with `reference`. `goOn` is asked before each
// point with the number done; false stops the computation and what is done
// is returned.
// The keeps rank on `scale` (the window's curve ranks listed values; the
// best N-term curve, lab/Curve.h, ranks orthonormal ones).
std::vector<CurvePoint> CompressionCurve(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                         std::span<const std::string> keeps,
                                         const std::function<bool(std::size_t done)>& goOn = {},
                                         ValueScale scale = ValueScale::Listed);

} // namespace vantorel
