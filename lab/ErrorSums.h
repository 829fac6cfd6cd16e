// The error of hard and soft thresholds from sums over the details, without a
// reconstruction per threshold: what the curve and the threshold sweep use.
//
// The identity. Undoing a level is orthogonal once each cell is weighted by
// 4^k, k the level of its band (a 2 x 2 block's four outputs L ± H ± H' ± H''
// have four times the squares of its inputs; an unpaired line is carried
// through as it is). So zeroing a set Z of details changes the picture by
// Δ with |Δ|² = Σ_Z 4^k v², and for y = R0 − reference (R0: the plane's own
// reconstruction) <y, Δ> = Σ_Z 4^k (F y)_c v_c, F the forward levels (the
// inverse's inverse on every cell that a detail's change reaches). Hence
//   N · MSE(Z) = |y|² − 2 Σ_Z 4^k (F y)_c v_c + Σ_Z 4^k v²,
// in orthonormal terms (u = 2^k v, d = 2^k (F y)_c): |y|² − 2 Σ_Z d u + Σ_Z u².
// One pass puts each detail in the bucket of the smallest threshold that
// removes it, and a running sum gives every threshold's Z.
//
// When it is exact. The program reconstructs in single precision. If every
// cell of the levels' block is a multiple of 2^-2L (L levels; an 8-bit
// picture's levels and any hard threshold of them are) and the largest
// value any stage of the inverse can reach, bounded by max |non-detail| +
// Σ_levels 3 · max |detail of that level|, is below 2^(24 − 2L), then every
// sum the inverse levels form is a multiple of 2^-2L below 2^24 · 2^-2L:
// exact in float, for the plane and for every subset of its details zeroed.
// The float reconstruction is then the exact one, and the sums here (in
// long double, 64 significant bits, over at most 2^26 terms) agree with a
// full reconstruction's error to far better than 1e-9 relative. Where the
// test fails (a soft threshold in the plane, too many levels, NaN), or the
// levels reach past the picture area, Prepare says so and the caller
// reconstructs.
//
// Soft thresholds. Soft T moves each orthonormal u to sign(u) max(|u| − T, 0),
// a change of sign(u) min(|u|, T): Σ change² = Σ_{|u|<T} u² + T² #(|u| ≥ T)
// and Σ d · change = Σ_{|u|<T} d u + T Σ_{|u|≥T} d sign(u), sums the same
// buckets give. The plane holds |v| − T / 2^j rounded to float; that is
// exact, and so is the inverse over such values, when T / 2^j is a multiple
// of 2^-q for some q at least 2L with the same bound below 2^(24 − q): T
// then has few significant bits (the sweep's T are chosen so,
// lab/Sweep.h). SoftExact says whether a T is such; the other T are
// reconstructed.
#pragma once

#include "lab/Details.h"
#include "lab/Thresholds.h"
#include "workbench/Reconstruction.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantorel::lab {

// What a hard threshold t leaves: details with magnitude >= t kept (ties
// kept), the others 0; the counts and energy as ApplyThreshold's.
struct HardPoint {
    double threshold = 0;
    std::uint64_t kept = 0;
    std::uint64_t zeros = 0;  // the picture area's cells that are 0 afterwards
    double energyPercent = 0; // the weighted energy afterwards, of before
    ReconstructionError error; // mse and psnr; maxAbsError is NaN (no sum gives it)
};

// The threshold errors of one plane against one reference, made once.
class ThresholdSums {
public:
    // Nothing where the shortcut would not be exact (see above): reconstruct.
    // `reference` is the picture's gray levels (height x width).
    static std::optional<ThresholdSums> Prepare(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                                    ValueScale scale);
    // Each threshold's point, from one pass over the details; the
    // thresholds in any order, on the scale given to Prepare.
    std::vector<HardPoint> At(std::span<const double> thresholds) const;
    // The error of a soft threshold of each T (orthonormal; Prepare's scale
    // must be the orthonormal one), from the same one pass. Only for T that
    // SoftExact accepts: another T's figures are the exact arithmetic's,
    // not what the program's single precision gives.
    std::vector<ReconstructionError> SoftAt(std::span<const double> thresholds) const;
    bool SoftExact(double threshold) const;

private:
    const PlaneCopy* plane_ = nullptr;
    ValueScale scale_ = ValueScale::Orthonormal;
    DetailCells details_;
    std::vector<double> transformed_; // F y in the plane's cells; empty when y = 0
    long double residual_ = 0;        // |y|²
    double energyBefore_ = 0;
    std::uint64_t zerosOutsideDetails_ = 0;
    double bound_ = 0; // the largest value a stage of the inverse can reach

    struct Buckets;
    Buckets Fill(std::span<const double> ordered) const;
};

} // namespace vantorel::lab
