// The picture a codec would give: the reconstruction rounded to the nearest
// integer, halves upward (floor(x + 1/2)), and clipped to 0..255, what a
// saved 8-bit picture holds. The stored bytes (CoefToByte) keep wrapping
// instead, as the byte plane does.
#pragma once

#include "workbench/Reconstruction.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vantorel::lab {

// One value: floor(x + 0.5) clipped to 0..255; NaN gives 0. The sum x + 0.5
// is formed in double, exact for every float x below 2^29 in magnitude, so
// 2.5 gives 3 and -0.5 gives 0; larger values clip either way.
std::uint8_t EightBitLevel(float x);

// EightBitLevel of each reconstructed value (height x width, row by row).
std::vector<std::uint8_t> EightBitPicture(std::span<const float> reconstruction);

// The 8-bit picture's error against the reference, as ErrorOf words it.
ReconstructionError EightBitErrorOf(std::span<const float> reconstruction, std::span<const std::uint8_t> reference);

} // namespace vantorel::lab
