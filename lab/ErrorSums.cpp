/*
 * Computes the error of many hard or soft thresholds from one pass over a plane's details. Prepare
 * checks that the shortcut is exact, then stores the residual energy, the transformed residual and
 * the zero and energy totals of the untouched plane. At and SoftAt sort their thresholds, have
 * Fill sort the details into buckets between them, and turn the buckets into running sums. The
 * object holds a pointer to the plane, not a copy, so the plane must outlive it and stay unchanged
 * between calls.
 */
#include "lab/ErrorSums.h"

#include "lab/Scales.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorel::lab {

namespace {

// The test of the header: multiples of 2^-2L, and a bound on every stage
// (into `bound`).
bool ReconstructsExactly(const PlaneCopy& plane, const DetailCells& d, double& bound)
{
    const LevelStack& stack = plane.stack;
    if (!stack.HoldsDetails())
        return false;
    const LevelBlock first = stack.levels.front();
    if (first.rows > plane.height || first.cols > plane.width || plane.cols < first.cols)
        return false;
    const std::int32_t levels = stack.Count();
    // From 12 levels on, the limit 2^(24 - 2L) is 1 or less. With 3 levels the cells must be
    // multiples of 1/64 and the bound below 2^18.
    if (2 * levels >= 24)
        return false;
    std::vector<double> largestDetail(std::size_t(levels) + 1, 0.0);
    double largestOther = 0;
    for (std::int32_t r = 0; r < first.rows; ++r)
        for (std::int32_t c = 0; c < first.cols; ++c) {
            const double v = plane.At(r, c);
            // Scaling by 2^2L turns an allowed cell into an integer: with one level 0.25 becomes 1
            // and passes, 0.125 becomes 0.5 and fails. Infinity equals its own rounding, so it
            // needs the isfinite test.
            const double scaled = std::ldexp(v, 2 * levels);
            if (!std::isfinite(v) || scaled != std::nearbyint(scaled))
                return false;
            // Details are included here as well, so the bound can come out larger than the
            // header's but not smaller, which errs toward a reconstruction.
            largestOther = std::max(largestOther, std::fabs(v));
        }
    for (const BandBlock& b : d.blocks)
        for (std::int32_t r = b.top; r < b.top + b.rows; ++r)
            for (std::int32_t c = b.left; c < b.left + b.columns; ++c)
                largestDetail[std::size_t(b.band.level)]
                    = std::max(largestDetail[std::size_t(b.band.level)], double(std::fabs(plane.At(r, c))));
    bound = largestOther;
    // Each level adds up to three details to a value, one of each kind. A largest cell of 255 and
    // a largest detail of 127.5 at one level give 255 + 382.5 = 637.5.
    for (const double m : largestDetail)
        bound += 3 * m;
    return bound < std::ldexp(1.0, 24 - 2 * levels);
}

// The forward levels of the stack over y in double: means (a + b) / 2 and
// half-differences (a - b) / 2, rows first, as the program's own level.
void ForwardInDouble(std::vector<double>& y, std::size_t stride, const LevelStack& stack)
{
    std::vector<double> line;
    for (const LevelBlock& b : stack.levels) {
        const std::int32_t halfRows = b.rows / 2, halfCols = b.cols / 2;
        line.assign(std::size_t(std::max(b.rows, b.cols)), 0.0);
        for (std::int32_t r = 0; r < b.rows; ++r) {
            double* row = &y[std::size_t(r) * stride];
            // Clearing the line first zeroes an unpaired last column. With 5 columns the means
            // fill entries 0 and 1, the half-differences 2 and 3, and entry 4 stays 0.
            std::fill(line.begin(), line.end(), 0.0);
            for (std::int32_t j = 0; j < halfCols; ++j) {
                line[std::size_t(j)] = (row[2 * j] + row[2 * j + 1]) / 2;
                line[std::size_t(halfCols + j)] = (row[2 * j] - row[2 * j + 1]) / 2;
            }
            std::copy_n(line.begin(), b.cols, row);
        }
        // The columns run over the whole block after its rows, so they also split the
        // half-differences the rows have just made.
        for (std::int32_t c = 0; c < b.cols; ++c) {
            std::fill(line.begin(), line.end(), 0.0);
            for (std::int32_t j = 0; j < halfRows; ++j) {
                const double a = y[std::size_t(2 * j) * stride + std::size_t(c)];
                const double e = y[std::size_t(2 * j + 1) * stride + std::size_t(c)];
                line[std::size_t(j)] = (a + e) / 2;
                line[std::size_t(halfRows + j)] = (a - e) / 2;
            }
            for (std::int32_t r = 0; r < b.rows; ++r)
                y[std::size_t(r) * stride + std::size_t(c)] = line[std::size_t(r)];
        }
    }
}

} // namespace

std::optional<ThresholdSums> ThresholdSums::Prepare(const PlaneCopy& plane,
                                                            std::span<const std::uint8_t> reference,
                                                            ValueScale scale)
{
    ThresholdSums sums;
    sums.plane_ = &plane;
    sums.scale_ = scale;
    sums.details_ = DetailCellsOf(plane.height, plane.width, plane.stack);
    const std::size_t area = std::size_t(plane.height) * std::size_t(plane.width);
    if (reference.size() != area || area == 0 || !ReconstructsExactly(plane, sums.details_, sums.bound_))
        return std::nullopt;
    // y = R0 - reference, exact in double (R0 is exact, see the header).
    const std::vector<float> r0 = Reconstruction(plane);
    // The reconstruction is packed at the picture's width, but y takes the plane's stride so that
    // band coordinates index both alike. Cells outside the picture stay 0.
    const std::size_t stride = std::size_t(plane.cols);
    std::vector<double> y(plane.cells.size(), 0.0);
    bool any = false;
    for (std::int32_t r = 0; r < plane.height; ++r)
        for (std::int32_t c = 0; c < plane.width; ++c) {
            const std::size_t p = std::size_t(r) * std::size_t(plane.width) + std::size_t(c);
            const double e = double(r0[p]) - double(reference[p]);
            y[std::size_t(r) * stride + std::size_t(c)] = e;
            sums.residual_ += (long double)(e * e);
            any = any || e != 0;
        }
    // A residual of 0 transforms to 0, so the work is skipped and Fill leaves its cross sums at 0.
    if (any) {
        ForwardInDouble(y, stride, plane.stack);
        sums.transformed_ = std::move(y);
    }
    std::uint64_t zeros = 0, detailZeros = 0;
    for (std::int32_t r = 0; r < plane.height; ++r)
        for (std::int32_t c = 0; c < plane.width; ++c)
            zeros += plane.At(r, c) == 0.0f;
    double energy = 0;
    for (const BandBlock& b : sums.details_.layout) {
        double squares = 0;
        const double w = OrthonormalFactor(b.band) * OrthonormalFactor(b.band);
        for (std::int32_t r = b.top; r < b.top + b.rows; ++r)
            for (std::int32_t c = b.left; c < b.left + b.columns; ++c) {
                const double v = plane.At(r, c);
                squares += v * v;
                if (IsDetailBand(b.band) && v == 0)
                    ++detailZeros;
            }
        energy += w * squares;
    }
    sums.energyBefore_ = energy;
    // Cells that a level zeroed lie in no detail band, so their zeros are counted here and stay
    // zeros at any threshold.
    sums.zerosOutsideDetails_ = zeros - detailZeros;
    return sums;
}

// Bucket q holds the details that thresholds ordered[q..] remove (their
// magnitude lies below ordered[q] and at or above ordered[q - 1]).
struct ThresholdSums::Buckets {
    std::vector<long double> squares, cross, signedCross;
    std::vector<std::uint64_t> count, zeros;
};

ThresholdSums::Buckets ThresholdSums::Fill(std::span<const double> ordered) const
{
    const std::size_t m = ordered.size();
    Buckets k{std::vector<long double>(m + 1, 0), std::vector<long double>(m + 1, 0),
              std::vector<long double>(m + 1, 0), std::vector<std::uint64_t>(m + 1, 0),
              std::vector<std::uint64_t>(m + 1, 0)};
    const PlaneCopy& plane = *plane_;
    const std::size_t stride = std::size_t(plane.cols);
    for (const BandBlock& b : details_.blocks) {
        const double f = OrthonormalFactor(b.band);
        // The scale decides only how a magnitude compares with the thresholds; the squares and
        // cross terms below are orthonormal either way.
        const double rank = scale_ == ValueScale::Orthonormal ? f : 1.0;
        for (std::int32_t r = b.top; r < b.top + b.rows; ++r)
            for (std::int32_t c = b.left; c < b.left + b.columns; ++c) {
                const double v = plane.At(r, c);
                const double magnitude = rank * std::fabs(v);
                // upper_bound finds the first threshold strictly above the magnitude, which keeps
                // ties. For thresholds 2 and 5, a magnitude of 2 lands in bucket 1 and is removed
                // by 5 alone, while 5 lands in bucket 2, which no threshold removes.
                const std::size_t q
                    = std::size_t(std::upper_bound(ordered.begin(), ordered.end(), magnitude) - ordered.begin());
                const double u = f * v;
                k.squares[q] += (long double)(u * u);
                if (!transformed_.empty()) {
                    const double d = f * transformed_[std::size_t(r) * stride + std::size_t(c)];
                    k.cross[q] += (long double)(d * u);
                    // This is d times the sign of u: u = -3 and d = 2 add -2, and a zero detail
                    // adds nothing, as it cannot move.
                    k.signedCross[q] += (long double)(u > 0 ? d : u < 0 ? -d : 0.0);
                }
                ++k.count[q];
                k.zeros[q] += v == 0;
            }
    }
    return k;
}

namespace {

ReconstructionError ErrorOfSum(long double total, double pixels)
{
    ReconstructionError e;
    // Rounding in the sums may leave a total slightly below 0, which is clamped and then reads as
    // no error with infinite PSNR. An mse of 1 gives about 48.13 dB.
    e.mse = double(std::max(total, 0.0L) / pixels);
    e.psnr = e.mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / e.mse) : std::numeric_limits<double>::infinity();
    e.maxAbsError = std::numeric_limits<double>::quiet_NaN();
    return e;
}

std::vector<double> Ordered(std::span<const double> thresholds)
{
    std::vector<double> ordered(thresholds.begin(), thresholds.end());
    std::sort(ordered.begin(), ordered.end());
    return ordered;
}

// The value must be one of those sorted. For repeated thresholds this finds the first, and since
// the buckets between equal thresholds are empty, their sums are the same.
std::size_t IndexOf(const std::vector<double>& ordered, double t)
{
    return std::size_t(std::lower_bound(ordered.begin(), ordered.end(), t) - ordered.begin());
}

} // namespace

std::vector<HardPoint> ThresholdSums::At(std::span<const double> thresholds) const
{
    const std::vector<double> ordered = Ordered(thresholds);
    const std::size_t m = ordered.size();
    const Buckets k = Fill(ordered);
    const double n = double(plane_->height) * double(plane_->width);
    std::vector<HardPoint> byOrder(m);
    long double removedSquares = 0, removedCross = 0;
    std::uint64_t removed = 0, removedZeros = 0, zeroDetails = 0;
    // The last bucket is included, because zero details that no threshold removes must still be
    // counted as zeros.
    for (std::size_t q = 0; q <= m; ++q)
        zeroDetails += k.zeros[q];
    const std::uint64_t inBlocks = details_.count - details_.zeroedLines;
    for (std::size_t i = 0; i < m; ++i) {
        removedSquares += k.squares[i];
        removedCross += k.cross[i];
        removed += k.count[i];
        removedZeros += k.zeros[i];
        HardPoint& p = byOrder[i];
        p.threshold = ordered[i];
        // Cells zeroed by a level are in no bucket and count as kept only when the threshold is 0
        // or less. With 12 details in blocks and 9 zeroed cells, a threshold of 0 keeps 21, and
        // one that removes 5 keeps 7.
        p.kept = inBlocks - removed + (ordered[i] <= 0 ? details_.zeroedLines : 0);
        // Zeros: outside the details as they were; the details removed; the
        // zero details that stay (kept as ties at a threshold of 0).
        p.zeros = zerosOutsideDetails_ + removed + (zeroDetails - removedZeros);
        p.energyPercent
            = energyBefore_ > 0 ? double(100.0L * (energyBefore_ - removedSquares) / energyBefore_) : 100.0;
        // Removing one detail with u = 3 and d = 1 from a residual of 10 gives 10 - 2 + 9 = 17.
        p.error = ErrorOfSum(residual_ - 2 * removedCross + removedSquares, n);
    }
    // Back in the order asked.
    std::vector<HardPoint> points;
    for (const double t : thresholds)
        points.push_back(byOrder[IndexOf(ordered, t)]);
    return points;
}

std::vector<ReconstructionError> ThresholdSums::SoftAt(std::span<const double> thresholds) const
{
    const std::vector<double> ordered = Ordered(thresholds);
    const std::size_t m = ordered.size();
    const Buckets k = Fill(ordered);
    long double signedCross = 0;
    std::uint64_t count = 0;
    // The totals come first so that the part at or above T is the total less the running sum. For
    // details u of 1 and 5 and T = 2, the squares are 1 + 2 * 2 * 1 = 5.
    for (std::size_t q = 0; q <= m; ++q) {
        signedCross += k.signedCross[q];
        count += k.count[q];
    }
    const double n = double(plane_->height) * double(plane_->width);
    std::vector<ReconstructionError> byOrder(m);
    long double removedSquares = 0, removedCross = 0, removedSigned = 0;
    std::uint64_t removed = 0;
    for (std::size_t i = 0; i < m; ++i) {
        removedSquares += k.squares[i];
        removedCross += k.cross[i];
        removedSigned += k.signedCross[i];
        removed += k.count[i];
        const long double t = ordered[i];
        // Below T a detail goes whole; at or above it, it moves T.
        const long double squares = removedSquares + t * t * (long double)(count - removed);
        const long double cross = removedCross + t * (signedCross - removedSigned);
        byOrder[i] = ErrorOfSum(residual_ - 2 * cross + squares, n);
    }
    std::vector<ReconstructionError> errors;
    for (const double t : thresholds)
        errors.push_back(byOrder[IndexOf(ordered, t)]);
    return errors;
}

bool ThresholdSums::SoftExact(double threshold) const
{
    if (scale_ != ValueScale::Orthonormal || !std::isfinite(threshold) || threshold < 0)
        return false;
    // The smallest q >= 2L that makes T / 2^j a multiple of 2^-q at every
    // level j >= 1 (the finest is j = 1), and the bound below 2^(24 - q).
    for (std::int32_t q = 2 * plane_->stack.Count(); q < 24; ++q) {
        // This is T / 2 in units of 2^-q. With one level, T = 0.375 gives 0.75 at q = 2, 1.5 at q
        // = 3 and 3 at q = 4, so the bound must lie below 2^20.
        const double scaled = std::ldexp(threshold, q - 1);
        // The first q that fits settles the answer, since a larger one would only lower the limit.
        if (scaled == std::nearbyint(scaled))
            return bound_ < std::ldexp(1.0, 24 - q);
    }
    return false;
}

} // namespace vantorel::lab
