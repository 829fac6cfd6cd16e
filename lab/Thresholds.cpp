#include "lab/Thresholds.h"

#include "lab/PlaneCells.h"
#include "sys/Ascii.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace vantorel {

using namespace cells;

namespace {

// Whether digits / 10^scale > 100, in integers: the nearest double of
// 100.000000000000001 is 100.
bool AboveHundred(const TypedNumber& d)
{
    // digits < 10^18 <= 100 * 10^16: from scale 16 on the number is below 100.
    if (d.scale >= 16)
        return false;
    std::uint64_t hundred = 100;
    for (std::int32_t i = 0; i < d.scale; ++i)
        hundred *= 10;
    return d.digits > hundred;
}

} // namespace

Threshold Threshold::Parse(ThresholdRule rule, std::string_view text, ValueScale scale)
{
    const bool keep = rule == ThresholdRule::Keep;
    const std::string what = keep ? "The share to keep" : "The threshold";
    const std::string_view trimmed = sys::TrimmedSpaces(text);
    if (trimmed.starts_with('-')) {
        if (const std::optional<TypedNumber> magnitude = ParseTypedNumber(trimmed.substr(1))) {
            if (magnitude->digits != 0)
                throw Refusal(what + " cannot be negative: \"" + std::string(text) + "\" is below 0.");
            throw Refusal(what + " takes no sign: \"" + std::string(text) + "\" is 0, written 0.");
        }
    }
    int significant = 0;
    const std::optional<TypedNumber> amount = ParseTypedNumber(trimmed, &significant);
    if (!amount && significant > MaxTypedDigits) // digits and a point alone, too many of them
        throw Refusal(what + " has at most " + std::to_string(MaxTypedDigits)
                      + " digits, not counting the zeros in front: \"" + std::string(text) + "\" has "
                      + std::to_string(significant) + ".");
    if (!amount)
        throw Refusal(what + " must be a decimal number such as " + (keep ? "5 or 0.5" : "12 or 2.5") + ": \""
                      + std::string(text) + "\" is not one.");
    if (keep && AboveHundred(*amount))
        throw Refusal("The share to keep is a per cent from 0 to 100: \"" + std::string(text) + "\" is above 100.");
    return {rule, *amount, scale};
}

// K = ceil(P * N / 100), with P = digits / 10^scale, in integers.
std::uint64_t WantedOf(const TypedNumber& percent, std::uint64_t n)
{
    if (percent.digits == 0 || n == 0)
        return 0;
    // digits < 10^18 and n < 2^63 make the numerator less than 10^37: from
    // that scale on the share is less than one cell, which rounds up to one,
    // and 100 * 10^scale would no longer fit 128 bits.
    if (percent.scale >= 35)
        return 1;
    unsigned __int128 denominator = 100;
    for (std::int32_t i = 0; i < percent.scale; ++i)
        denominator *= 10;
    const unsigned __int128 numerator = (unsigned __int128)percent.digits * n;
    return std::uint64_t(std::min<unsigned __int128>((numerator + denominator - 1) / denominator, n));
}

namespace {

// Every detail's magnitude on `scale`, the zeroed lines' zeros included.
// 2^j |v| is exact in float: a power of two, far from the float's range.
std::vector<float> MagnitudesOf(const ConstCells& plane, const Details& d, ValueScale scale = ValueScale::Listed)
{
    std::vector<float> m;
    m.reserve(d.count);
    for (const BandBlock& b : d.blocks) {
        const float f = float(ScaleOf(b.band, scale));
        ForEachCell(plane, b, [&m, f](float v) { m.push_back(f * std::fabs(v)); });
    }
    m.insert(m.end(), d.zeroedLines, 0.0f);
    return m;
}

// The K-th largest of the magnitudes (K >= 1), reordering them.
float KthLargest(std::vector<float>& magnitudes, std::uint64_t k)
{
    const auto nth = magnitudes.begin() + std::ptrdiff_t(k - 1);
    std::nth_element(magnitudes.begin(), nth, magnitudes.end(), std::greater<float>());
    return *nth;
}

// Hard (every |v| < t becomes 0) or soft (|v| shrunk by t) over the
// details, t the listed threshold of each band: listedOf(band). The zeroed
// lines hold 0 and belong to no band: a hard threshold keeps them when
// `keepsZeros` (a threshold of 0).
template <class ListedOf>
DetailCounts ThresholdBands(const Cells& plane, const Details& d, ListedOf listedOf, bool soft, bool keepsZeros)
{
    DetailCounts counts;
    counts.details = d.count;
    for (const BandBlock& b : d.blocks) {
        const double t = listedOf(b.band);
        ForEachCell(plane, b, [&](float& v) {
            const double a = std::fabs(double(v));
            if (soft) {
                if (a > t)
                    ++counts.kept;
                // One rounding, from double; a result of 0 is +0, never -0.
                const double shrunk = std::max(a - t, 0.0);
                if (!std::isnan(a))
                    v = shrunk > 0 ? float(std::copysign(shrunk, double(v))) : 0.0f;
            } else if (a < t) {
                v = 0.0f;
            } else {
                ++counts.kept;
            }
        });
    }
    if (!soft && keepsZeros)
        counts.kept += d.zeroedLines;
    counts.zeroed = counts.details - counts.kept;
    return counts;
}

DetailCounts ApplyThresholdTo(const Cells& plane, std::int32_t height, std::int32_t width, const LevelStack& stack,
                              const Threshold& threshold)
{
    const Details d = DetailCellsOf(height, width, stack);
    const double before = EnergyOf(plane, d.layout);
    const double detailsBefore = EnergyOf(plane, d.blocks);
    DetailCounts counts;
    if (threshold.rule == ThresholdRule::Keep) {
        const std::uint64_t k = WantedOf(threshold.amount, d.count);
        double t = std::numeric_limits<double>::infinity();
        if (k > 0) {
            std::vector<float> magnitudes = MagnitudesOf(plane, d, threshold.scale);
            t = KthLargest(magnitudes, k);
        }
        counts = ThresholdDetails(plane, d, t, false, threshold.scale);
        counts.wanted = k;
    } else {
        counts = ThresholdDetails(plane, d, threshold.amount.value, threshold.rule == ThresholdRule::Soft,
                                  threshold.scale);
    }
    counts.energyKeptPercent = SharePercent(before - detailsBefore + EnergyOf(plane, d.blocks), before);
    return counts;
}

} // namespace

DetailCounts cells::ThresholdDetails(const Cells& plane, const Details& d, double t, bool soft, ValueScale scale)
{
    DetailCounts counts = ThresholdBands(plane, d, [&](Band band) { return t / ScaleOf(band, scale); }, soft, t <= 0);
    counts.threshold = t;
    return counts;
}

DetailCounts cells::ApplyThresholdToDetails(Workbench& bench, const Threshold& threshold)
{
    return ApplyThresholdTo(CellsOf(bench), bench.ImageHeight, bench.ImageWidth, bench.Stack, threshold);
}

DetailCounts ApplyThreshold(Workbench& bench, const Threshold& threshold)
{
    RequireDetails(bench);
    return ApplyThresholdToDetails(bench, threshold);
}

DetailCounts ApplyThreshold(PlaneCopy& plane, const Threshold& threshold)
{
    return ApplyThresholdTo(CellsOf(plane), plane.height, plane.width, plane.stack, threshold);
}

double KeepThresholdOf(const PlaneCopy& plane, const TypedNumber& share, ValueScale scale)
{
    const Details d = DetailCellsOf(plane.height, plane.width, plane.stack);
    const std::uint64_t k = WantedOf(share, d.count);
    if (k == 0)
        return std::numeric_limits<double>::infinity();
    std::vector<float> magnitudes = MagnitudesOf(CellsOf(plane), d, scale);
    return KthLargest(magnitudes, k);
}

std::vector<double> KeepThresholdsOf(const PlaneCopy& plane, std::span<const TypedNumber> shares, ValueScale scale)
{
    const Details d = DetailCellsOf(plane.height, plane.width, plane.stack);
    // Each keep's threshold is the K-th largest magnitude, found by
    // nth_element in the part not yet set apart: after a keep of K the K
    // largest lie at the front, so that a smaller keep after it (the keeps
    // usually fall) looks at those alone. Much cheaper than sorting them all.
    std::vector<float> magnitudes = MagnitudesOf(CellsOf(plane), d, scale);
    std::size_t unordered = magnitudes.size();
    std::vector<double> thresholds;
    for (const TypedNumber& share : shares) {
        const std::uint64_t k = WantedOf(share, d.count);
        double t = std::numeric_limits<double>::infinity();
        if (k > 0) {
            if (k > unordered)
                unordered = magnitudes.size();
            const auto nth = magnitudes.begin() + std::ptrdiff_t(k - 1);
            std::nth_element(magnitudes.begin(), nth, magnitudes.begin() + std::ptrdiff_t(unordered),
                             std::greater<float>());
            t = double(*nth);
            unordered = std::size_t(k);
        }
        thresholds.push_back(t);
    }
    return thresholds;
}

namespace {

DetailCounts ApplyBandThresholdsTo(const Cells& plane, std::int32_t height, std::int32_t width,
                                   const LevelStack& stack, std::span<const BandThreshold> thresholds, bool soft)
{
    const Details d = DetailCellsOf(height, width, stack);
    const double before = EnergyOf(plane, d.layout);
    const double detailsBefore = EnergyOf(plane, d.blocks);
    const auto listedOf = [&](Band band) {
        for (const BandThreshold& t : thresholds)
            if (t.band == band)
                return t.threshold / ScaleOf(band, ValueScale::Orthonormal);
        return 0.0;
    };
    // The zeroed lines' zeros count as kept where every band named keeps its
    // zeros (T = 0), as one hard threshold of 0 keeps them.
    const bool keepsZeros = std::all_of(thresholds.begin(), thresholds.end(),
                                        [](const BandThreshold& t) { return t.threshold <= 0; });
    DetailCounts counts = ThresholdBands(plane, d, listedOf, soft, keepsZeros);
    counts.energyKeptPercent = SharePercent(before - detailsBefore + EnergyOf(plane, d.blocks), before);
    return counts;
}

} // namespace

DetailCounts cells::ApplyBandThresholdsToDetails(Workbench& bench, std::span<const BandThreshold> thresholds, bool soft)
{
    return ApplyBandThresholdsTo(CellsOf(bench), bench.ImageHeight, bench.ImageWidth, bench.Stack, thresholds, soft);
}

DetailCounts ApplyBandThresholds(Workbench& bench, std::span<const BandThreshold> thresholds, bool soft)
{
    RequireDetails(bench);
    return ApplyBandThresholdsToDetails(bench, thresholds, soft);
}

DetailCounts ApplyBandThresholds(PlaneCopy& plane, std::span<const BandThreshold> thresholds, bool soft)
{
    return ApplyBandThresholdsTo(CellsOf(plane), plane.height, plane.width, plane.stack, thresholds, soft);
}

DetailCounts ApplyDrop(Workbench& bench, const BandSelection& selection)
{
    RequireDetails(bench);
    return ApplyDropToDetails(bench, selection);
}

DetailCounts cells::ApplyDropToDetails(Workbench& bench, const BandSelection& selection)
{
    const Cells plane = CellsOf(bench);
    const Details d = DetailCellsOf(bench.ImageHeight, bench.ImageWidth, bench.Stack);
    const double before = EnergyOf(plane, d.layout);
    double removed = 0;
    DetailCounts counts;
    counts.details = d.count;
    for (const BandBlock& b : d.blocks) {
        if (!selection.Holds(b.band))
            continue;
        removed += EnergyOf(plane, {b});
        ForEachCell(plane, b, [](float& v) { v = 0.0f; });
        counts.zeroed += AreaOf(b.rows, b.columns);
    }
    counts.kept = counts.details - counts.zeroed;
    counts.energyKeptPercent = SharePercent(before - removed, before);
    return counts;
}

} // namespace vantorel
