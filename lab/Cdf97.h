// The irreversible 9/7 wavelet of JPEG 2000 (the CDF 9/7 filters as four
// lifting steps and a scaling), in double. Planes are height x width, row
// stride width; the levels and the bands are those of lab/Subbands.h, the
// edges whole-sample symmetric (lab/Lifting.h).
//
// One line: odd += alpha (left + right), even += beta (..), odd += gamma
// (..), even += delta (..), then odd *= K and even /= K: the low-pass filter
// passes a constant with gain 1 and the high-pass the alternating line
// with gain 2, as JPEG 2000 normalizes them.
#pragma once

#include "lab/Subbands.h"

#include <cstdint>
#include <span>

namespace vantorel::lab {

// JPEG 2000's lifting constants.
inline constexpr double Cdf97Alpha = -1.586134342059924;
inline constexpr double Cdf97Beta = -0.052980118572961;
inline constexpr double Cdf97Gamma = 0.882911075530934;
inline constexpr double Cdf97Delta = 0.443506852043971;
inline constexpr double Cdf97K = 1.230174104914001;

void Cdf97Forward(std::span<double> plane, std::int32_t height, std::int32_t width, std::int32_t levels);
void Cdf97Inverse(std::span<double> plane, std::int32_t height, std::int32_t width, std::int32_t levels);

// The norm of the synthesis function of `band` (the inverse of a unit).
double Cdf97SynthesisNorm(const DyadicBand& band, std::int32_t height, std::int32_t width);

} // namespace vantorel::lab
