// The curve of quality against coefficients kept, for the best N-term keep
// (vantorel-batch's curve=, which follows keep=) or the listed-value keep:
// each keep's threshold from one selection of the magnitudes, each point's
// error from the sums of lab/ErrorSums.h where they are exact, else from a
// reconstruction per point.
#pragma once

#include "workbench/Experiments.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::lab {

// The points of CompressionCurve (workbench/Experiments.h) for the keeps (per
// cent, as typed) ranked on `scale`: on the orthonormal scale `threshold` is
// the K-th largest orthonormal magnitude and `kept` counts the details whose
// orthonormal magnitude reaches it. Each point's figures are what applying
// the keep to a copy and undoing the levels gives (to 1e-9 relative); an
// exact point's maxAbsError is NaN (sums do not give it). `goOn` as
// CompressionCurve's. The plane must hold details (RequireDetails).
std::vector<CurvePoint> CompressionCurve(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                         std::span<const std::string> keeps, ValueScale scale,
                                         const std::function<bool(std::size_t done)>& goOn = {});

} // namespace vantorel::lab
