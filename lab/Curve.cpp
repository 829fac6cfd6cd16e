/*
 * Computes the curve of quality against the share of coefficients kept, in two ways that return
 * the same kind of points. ReconstructedCurve thresholds a working copy for each keep, measures it
 * and undoes the levels; CompressionCurve reads its figures from ThresholdSums and falls back on
 * ReconstructedCurve when Prepare yields nothing. Both parse the typed keeps first and get the
 * thresholds in one call, so keeps, shares and thresholds share one index.
 */
#include "lab/Curve.h"

#include "lab/ErrorSums.h"
#include "lab/PlaneCells.h"

#include <algorithm>

#include <optional>

namespace vantorel {

using namespace cells;

std::vector<std::string> StandardKeeps()
{
    return {"100", "50", "20", "10", "5", "2", "1", "0.5", "0.2", "0.1"};
}

std::vector<CurvePoint> ReconstructedCurve(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                           std::span<const std::string> keeps,
                                           const std::function<bool(std::size_t done)>& goOn, ValueScale scale)
{
    std::vector<CurvePoint> points;
    PlaneCopy work = plane;
    const Details d = DetailCellsOf(plane.height, plane.width, plane.stack);
    std::vector<TypedNumber> shares;
    for (const std::string& keep : keeps)
        shares.push_back(Threshold::Parse(ThresholdRule::Keep, keep).amount);
    const std::vector<double> thresholds = KeepThresholdsOf(plane, shares, scale);
    // Both energies are taken once, from the untouched copy, as the base for each point's share.
    const double before = EnergyOf(CellsOf(work), d.layout);
    const double detailsBefore = EnergyOf(CellsOf(work), d.blocks);
    for (std::size_t i = 0; i < keeps.size(); ++i) {
        if (goOn && !goOn(points.size()))
            break;
        const Threshold threshold{ThresholdRule::Keep, shares[i], scale};
        const double t = thresholds[i];
        // The round before left thresholded and reconstructed cells here. Assigning reuses the
        // copy's storage; only the cells are restored.
        work.cells = plane.cells;
        const DetailCounts counts = ThresholdDetails(CellsOf(work), d, t, false, scale);
        CurvePoint p;
        p.keepPercent = threshold.amount.value;
        p.threshold = t;
        p.kept = counts.kept;
        // Thresholding changes only the details, so the energy outside them is before -
        // detailsBefore and need not be summed again. With 1000 before, 200 of it in details and
        // 150 left there, 950 of 1000 remains.
        p.energyPercent = SharePercent(before - detailsBefore + EnergyOf(CellsOf(work), d.blocks), before);
        // Counted over the picture's own height and width, not over padding cells, and before the
        // inverse levels turn the coefficients into samples.
        std::uint64_t zeros = 0;
        for (std::int32_t r = 0; r < plane.height; ++r)
            for (std::int32_t c = 0; c < plane.width; ++c)
                zeros += work.At(r, c) == 0.0f;
        // The 1 keeps an empty picture from dividing by zero.
        p.zerosPercent = 100.0 * double(zeros) / double(std::max<std::uint64_t>(AreaOf(plane.height, plane.width), 1));
        // Overwrites the coefficients, so the energy and the zeros must be measured before it.
        ReconstructInPlace(work);
        // Where the rows are the picture's own, the picture area is the
        // copy's first cells: no 4096 x 4096 area is made afresh per point.
        const std::size_t area = AreaOf(plane.height, plane.width);
        p.error = work.cols == plane.width && work.cells.size() >= area
                      ? ErrorOf(std::span<const float>(work.cells.data(), area), reference)
                      : ErrorOf(PictureArea(work), reference);
        points.push_back(p);
    }
    return points;
}

std::vector<std::string> CurveKeeps()
{
    // Kept as text because the curves pass each keep to Threshold::Parse, as if it had been typed.
    return {"100", "70", "50", "30", "20", "15", "10", "7", "5", "3",
            "2",   "1.5", "1", "0.7", "0.5", "0.3", "0.2", "0.15", "0.1"};
}

} // namespace vantorel

namespace vantorel::lab {

std::vector<CurvePoint> CompressionCurve(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                         std::span<const std::string> keeps, ValueScale scale,
                                         const std::function<bool(std::size_t done)>& goOn)
{
    const std::optional<ThresholdSums> sums = ThresholdSums::Prepare(plane, reference, scale);
    if (!sums)
        return ReconstructedCurve(plane, reference, keeps, goOn, scale);
    std::vector<TypedNumber> shares;
    for (const std::string& keep : keeps)
        shares.push_back(Threshold::Parse(ThresholdRule::Keep, keep).amount);
    const std::vector<double> thresholds = KeepThresholdsOf(plane, shares, scale);
    // The figures for the whole list are computed here, before goOn is first asked; stopping only
    // cuts short the list returned.
    const std::vector<HardPoint> hard = sums->At(thresholds);
    const double area = double(plane.height) * double(plane.width);
    std::vector<CurvePoint> points;
    for (std::size_t i = 0; i < keeps.size(); ++i) {
        if (goOn && !goOn(points.size()))
            break;
        CurvePoint p;
        p.keepPercent = shares[i].value;
        p.threshold = thresholds[i];
        p.kept = hard[i].kept;
        // With 48 zeros on an 8 x 8 picture this is 75 per cent.
        p.zerosPercent = 100.0 * double(hard[i].zeros) / area;
        p.energyPercent = hard[i].energyPercent;
        p.error = hard[i].error;
        points.push_back(p);
    }
    return points;
}

} // namespace vantorel::lab
