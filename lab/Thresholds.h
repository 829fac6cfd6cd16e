// The thresholds that drop or shrink the detail coefficients of the working
// plane, the share of them to keep, and the drop of chosen bands: what each
// did to the details. No GUI: the window and vantorel-batch both run this.
//
// Energy is counted in the picture's own terms: each level of means and
// half-differences scales a block's sum of squares by 1/4, so a cell of a
// band made by level j (and LL<n> for n levels) counts 4^j * v^2, a cell of
// the picture (or of an inverse that undid no level) v^2. On even sizes the
// total is then the picture's sum of squares, and each band's share is what
// an orthonormal Haar transform gives it.
#pragma once

#include "lab/Details.h"
#include "lab/TypedNumber.h"
#include "workbench/Reconstruction.h"
#include "workbench/Workbench.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vantorel {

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
    TypedNumber amount;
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

// Applies the threshold, or the drop, to the details of the workbench's
// plane (nothing else changes: not the byte plane, the region or the stack).
DetailCounts ApplyThreshold(Workbench& bench, const Threshold& threshold);
DetailCounts ApplyDrop(Workbench& bench, const BandSelection& selection);
// The same on a copy.
DetailCounts ApplyThreshold(PlaneCopy& plane, const Threshold& threshold);
// The threshold that keeping `share` per cent of the details comes to on
// `plane` (the K-th largest magnitude on `scale`, infinity when K is 0), as
// ApplyThreshold's counts give it, with the plane left as it is.
double KeepThresholdOf(const PlaneCopy& plane, const TypedNumber& share, ValueScale scale = ValueScale::Listed);
// The same for several shares at once, from one selection of the
// magnitudes (cheapest when the shares fall): one threshold per share.
std::vector<double> KeepThresholdsOf(const PlaneCopy& plane, std::span<const TypedNumber> shares, ValueScale scale);
// K = ceil(P * N / 100) of a keep of `share` per cent of N details.
std::uint64_t WantedOf(const TypedNumber& share, std::uint64_t details);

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

} // namespace vantorel
