/*
 * Rounds reconstructed values to 8-bit gray levels and measures the error of the rounded picture.
 */
#include "lab/EightBit.h"

#include <cmath>

namespace vantorel::lab {

std::uint8_t EightBitLevel(float x)
{
    // NaN fails both comparisons below and would reach the integer cast, which is undefined for
    // it.
    if (std::isnan(x))
        return 0;
    const double rounded = std::floor(double(x) + 0.5);
    // Clipping comes before the cast, so only values strictly between 0 and 255 are converted.
    return rounded <= 0 ? 0 : rounded >= 255 ? 255 : std::uint8_t(rounded);
}

std::vector<std::uint8_t> EightBitPicture(std::span<const float> reconstruction)
{
    std::vector<std::uint8_t> levels(reconstruction.size());
    for (std::size_t i = 0; i < reconstruction.size(); ++i)
        levels[i] = EightBitLevel(reconstruction[i]);
    return levels;
}

ReconstructionError EightBitErrorOf(std::span<const float> reconstruction, std::span<const std::uint8_t> reference)
{
    const std::vector<std::uint8_t> levels = EightBitPicture(reconstruction);
    const std::vector<float> values(levels.begin(), levels.end());
    return ErrorOf(values, reference);
}

} // namespace vantorel::lab
