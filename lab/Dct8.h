// The 8 x 8 block DCT-II of JPEG, orthonormal: each block of a picture
// becomes 64 coefficients X(v, u) = c(v) c(u) sum over y, x of p(y, x)
// cos((2y + 1) v pi / 16) cos((2x + 1) u pi / 16), c(0) = sqrt(1/8) and
// c(k) = sqrt(2/8) otherwise. A picture whose sides are not multiples of 8
// is extended to the next multiples by repeating its last row and column,
// and the inverse is cropped back to the picture.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vantorel::lab {

// The padded side: the next multiple of 8.
std::int32_t Dct8PaddedSide(std::int32_t side);

// The coefficients of a height x width picture (gray levels, row by row),
// in place of its padded blocks: Dct8PaddedSide(height) rows of
// Dct8PaddedSide(width) values, coefficient (v, u) of the block at block row
// i and block column j at row 8i + v, column 8j + u.
std::vector<double> Dct8Forward(std::span<const std::uint8_t> picture, std::int32_t height, std::int32_t width);

// The inverse of the padded plane (it is changed), cropped to height x width.
std::vector<double> Dct8Inverse(std::span<double> coefficients, std::int32_t height, std::int32_t width);
// The same into `picture` (resized to height x width).
void Dct8Inverse(std::span<double> coefficients, std::int32_t height, std::int32_t width,
                 std::vector<double>& picture);

} // namespace vantorel::lab
