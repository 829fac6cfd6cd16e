// The reversible 5/3 wavelet of JPEG 2000 (the LeGall 5/3 filters as
// lifting with floor rounding), which maps integers to integers and back
// exactly, at every size and level; and the same lifting without rounding,
// the linear filters it approximates. Planes are height x width, row stride
// width; the levels and the bands are those of lab/Subbands.h.
//
// One line of n samples (whole-sample symmetric extension, lab/Lifting.h):
//   odd:  y[2k+1] = x[2k+1] - floor((x[2k] + x[2k+2]) / 2)
//   even: y[2k]   = x[2k] + floor((y[2k-1] + y[2k+1] + 2) / 4)
// then the even samples (the low half, ceil(n / 2)) to the front.
#pragma once

#include "lab/Subbands.h"

#include <cstdint>
#include <span>

namespace vantorel::lab {

// In place. The plane must hold height x width integers whose levels fit
// (8-bit pictures give at most 255 * 2^levels in magnitude).
void Cdf53Forward(std::span<std::int32_t> plane, std::int32_t height, std::int32_t width, std::int32_t levels);
void Cdf53Inverse(std::span<std::int32_t> plane, std::int32_t height, std::int32_t width, std::int32_t levels);

// Without rounding: d = x_odd - (x_left + x_right) / 2, s = x_even + (d_left
// + d_right) / 4: the linear filters whose synthesis functions set the
// bands' steps.
void Cdf53ForwardLinear(std::span<double> plane, std::int32_t height, std::int32_t width, std::int32_t levels);
void Cdf53InverseLinear(std::span<double> plane, std::int32_t height, std::int32_t width, std::int32_t levels);

// The norm of the synthesis function of `band` (linear inverse of a unit).
double Cdf53SynthesisNorm(const DyadicBand& band, std::int32_t height, std::int32_t width);

} // namespace vantorel::lab
