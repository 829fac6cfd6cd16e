/*
 * Measures how far a picture strays from a reference as its details are thresholded ever harder. A
 * noise scale gives the list of thresholds, the sweep turns each into a row of hard and soft
 * errors, and the rows are then searched for the best PSNR or written as CSV. Errors come from
 * sums prepared once where possible, otherwise from a full reconstruction per point.
 */
#include "lab/Sweep.h"

#include "lab/ErrorSums.h"
#include "lab/Scales.h"
#include "lab/CsvFiles.h"

#include <cmath>
#include <optional>

namespace vantorel::lab {

std::vector<double> SweepThresholds(double sigma)
{
    constexpr int Steps = 20;
    const double top = 4.0 * sigma;
    // frexp: top / Steps = f * 2^e with f in [0.5, 1); m = floor(8 f) is 4..7.
    int e = 0;
    const double f = std::frexp(top / Steps, &e);
    // For sigma 9, top / 20 is 1.8 = 0.9 * 2^1, so m is floor(7.2) = 7 and the step 7 * 2^-2 =
    // 1.75. The list then ends at 21 * 1.75 = 36.75, the first value not below 36.
    const double step = std::ldexp(std::floor(8 * f), e - 3);
    std::vector<double> t{0.0};
    for (int i = 1; t.back() < top; ++i)
        t.push_back(step * double(i)); // i * m has at most 8 bits: exact
    return t;
}

namespace {

// The same T for every detail band, on the orthonormal scale, applied to a
// copy of the plane and undone.
ReconstructionError ByReconstruction(const PlaneCopy& plane, std::span<const std::uint8_t> reference, double t,
                                     bool soft)
{
    std::vector<BandThreshold> bands;
    for (const BandBlock& b : DetailCellsOf(plane.height, plane.width, plane.stack).blocks)
        bands.push_back({b.band, t});
    // Thresholding works in place, so each T needs a fresh copy: the next one must start from the
    // untouched details.
    PlaneCopy work = plane;
    ApplyBandThresholds(work, bands, soft);
    return ErrorOf(Reconstruction(std::move(work)), reference);
}

std::size_t BestRow(std::span<const SweepRow> rows, ReconstructionError SweepRow::*rule)
{
    std::size_t best = 0;
    // The strict comparison keeps the first of equals. Empty rows also give 0, so check for rows
    // before indexing with the result.
    for (std::size_t i = 1; i < rows.size(); ++i)
        if ((rows[i].*rule).psnr > (rows[best].*rule).psnr)
            best = i;
    return best;
}

} // namespace

std::vector<SweepRow> ThresholdSweep(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                     std::span<const double> thresholds,
                                     const std::function<bool(std::size_t done)>& goOn)
{
    const std::optional<ThresholdSums> sums = ThresholdSums::Prepare(plane, reference, ValueScale::Orthonormal);
    std::vector<HardPoint> hard;
    std::vector<ReconstructionError> soft;
    if (sums) {
        hard = sums->At(thresholds);
        soft = sums->SoftAt(thresholds);
    }
    std::vector<SweepRow> rows;
    for (std::size_t i = 0; i < thresholds.size(); ++i) {
        // Asked before either error of the row is found, so a stop leaves only complete rows.
        if (goOn && !goOn(rows.size()))
            break;
        SweepRow row;
        row.threshold = thresholds[i];
        row.hard = sums ? hard[i].error : ByReconstruction(plane, reference, thresholds[i], false);
        // With sums, the hard error is taken for any T, but the soft one only where SoftExact
        // holds for that T; otherwise soft[i] is passed over and the point reconstructed.
        row.soft = sums && sums->SoftExact(thresholds[i]) ? soft[i]
                                                          : ByReconstruction(plane, reference, thresholds[i], true);
        rows.push_back(row);
    }
    return rows;
}

std::size_t BestHardRow(std::span<const SweepRow> rows)
{
    return BestRow(rows, &SweepRow::hard);
}

std::size_t BestSoftRow(std::span<const SweepRow> rows)
{
    return BestRow(rows, &SweepRow::soft);
}

std::string SweepCsv(std::span<const SweepRow> rows)
{
    std::string out = "threshold,hard_mse,hard_psnr_db,soft_mse,soft_psnr_db\n";
    for (const SweepRow& r : rows)
        out += CsvNumber(r.threshold) + ',' + CsvNumber(r.hard.mse) + ',' + CsvNumber(r.hard.psnr) + ','
               + CsvNumber(r.soft.mse) + ',' + CsvNumber(r.soft.psnr) + '\n';
    return out;
}

} // namespace vantorel::lab
