// The curve of quality against coefficients kept, for the best N-term keep
// (vantorel-batch's curve=, which follows keep=) or the listed-value keep,
// two ways: ReconstructedCurve applies each keep to a copy and undoes the
// levels, point by point; CompressionCurve takes each keep's threshold from
// one selection of the magnitudes and each point's error from the sums of
// lab/ErrorSums.h where they are exact, else from ReconstructedCurve.
#pragma once

#include "lab/Thresholds.h"
#include "workbench/Reconstruction.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vantorel {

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
// best N-term curve, CompressionCurve below, ranks orthonormal ones).
std::vector<CurvePoint> ReconstructedCurve(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                           std::span<const std::string> keeps,
                                           const std::function<bool(std::size_t done)>& goOn = {},
                                           ValueScale scale = ValueScale::Listed);

// The keeps the lab's window draws its curve through, from 100 down to 0.1
// per cent: StandardKeeps() (1-2-5 steps) and the 1.5-3-7 steps between them.
std::vector<std::string> CurveKeeps();

} // namespace vantorel

namespace vantorel::lab {

// The points of ReconstructedCurve for the keeps (per
// cent, as typed) ranked on `scale`: on the orthonormal scale `threshold` is
// the K-th largest orthonormal magnitude and `kept` counts the details whose
// orthonormal magnitude reaches it. Each point's figures are what applying
// the keep to a copy and undoing the levels gives (to 1e-9 relative); an
// exact point's maxAbsError is NaN (sums do not give it). `goOn` as
// ReconstructedCurve's. The plane must hold details (RequireDetails).
std::vector<CurvePoint> CompressionCurve(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                         std::span<const std::string> keeps, ValueScale scale,
                                         const std::function<bool(std::size_t done)>& goOn = {});

} // namespace vantorel::lab
