/*
 * Computes the orthonormal 8 x 8 block DCT of a gray picture and its inverse, in double. The
 * forward function pads the picture to whole blocks and transforms them in place; the inverse
 * transforms the padded plane back in place and copies out the picture's area. Both directions
 * share TransformBlock and one cosine table, and both derive the padded sides from height and
 * width, so the inverse must be given the same sizes as the forward.
 */
#include "lab/Dct8.h"

#include "base/Basics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace vantorel::lab {

namespace {

using Matrix = std::array<std::array<double, 8>, 8>;

// Basis[k][n] = c(k) cos((2n + 1) k pi / 16): orthonormal rows.
const Matrix& Basis()
{
    // Built on the first call and then only read; C++ makes this initialization happen once even
    // when several threads arrive together.
    static const Matrix basis = [] {
        Matrix m{};
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                m[k][n] = (k == 0 ? std::sqrt(1.0 / 8) : std::sqrt(2.0 / 8))
                          * std::cos((2 * n + 1) * k * std::numbers::pi / 16);
        return m;
    }();
    return basis;
}

// One 8 x 8 block at `block` (row stride `stride`): out = B in B^T forward,
// B^T in B inverse, as two passes of eight-point products.
void TransformBlock(double* block, std::size_t stride, bool inverse)
{
    const Matrix& b = Basis();
    // Holds the result of the pass along the rows, so that the pass down the columns can write
    // into the block without losing input. A constant block of 100 gives 800 at the first
    // coefficient, each pass multiplying by the square root of 8.
    double t[8][8];
    for (int y = 0; y < 8; ++y)
        for (int k = 0; k < 8; ++k) {
            double s = 0;
            // The rows are orthonormal, so the inverse matrix is the transpose: swapping the two
            // indices is all that the inverse changes.
            for (int n = 0; n < 8; ++n)
                s += (inverse ? b[n][k] : b[k][n]) * block[std::size_t(y) * stride + std::size_t(n)];
            t[y][k] = s;
        }
    for (int x = 0; x < 8; ++x)
        for (int k = 0; k < 8; ++k) {
            double s = 0;
            for (int n = 0; n < 8; ++n)
                s += (inverse ? b[n][k] : b[k][n]) * t[n][x];
            block[std::size_t(k) * stride + std::size_t(x)] = s;
        }
}

// Both sides must be multiples of 8, as Dct8PaddedSide makes them; otherwise the last blocks would
// run over the plane's edge.
void TransformBlocks(std::span<double> plane, std::int32_t rows, std::int32_t cols, bool inverse)
{
    for (std::int32_t i = 0; i < rows; i += 8)
        for (std::int32_t j = 0; j < cols; j += 8)
            TransformBlock(plane.data() + std::size_t(i) * std::size_t(cols) + std::size_t(j), std::size_t(cols),
                           inverse);
}

} // namespace

std::int32_t Dct8PaddedSide(std::int32_t side)
{
    // Integer division rounds up to whole blocks: 8 stays 8, 9 becomes 16.
    return side <= 0 ? 0 : (side + 7) / 8 * 8;
}

std::vector<double> Dct8Forward(std::span<const std::uint8_t> picture, std::int32_t height, std::int32_t width)
{
    if (height < 0 || width < 0 || picture.size() < std::size_t(height) * std::size_t(width))
        throw Failure("The block DCT was given fewer gray levels than its picture has.");
    const std::int32_t rows = Dct8PaddedSide(height), cols = Dct8PaddedSide(width);
    std::vector<double> plane(std::size_t(rows) * std::size_t(cols));
    for (std::int32_t y = 0; y < rows; ++y) {
        // Rows and columns past the picture repeat its last ones, which adds no jump at the edge.
        // With height 0 there are no padded rows, so height - 1 is not used.
        const std::uint8_t* in = picture.data() + std::size_t(std::min(y, height - 1)) * std::size_t(width);
        double* out = plane.data() + std::size_t(y) * std::size_t(cols);
        for (std::int32_t x = 0; x < cols; ++x)
            out[x] = in[std::min(x, width - 1)];
    }
    TransformBlocks(plane, rows, cols, false);
    return plane;
}

std::vector<double> Dct8Inverse(std::span<double> coefficients, std::int32_t height, std::int32_t width)
{
    std::vector<double> picture;
    Dct8Inverse(coefficients, height, width, picture);
    return picture;
}

// The coefficients are overwritten by the padded samples, so a caller that still needs them must
// pass a copy. `picture` must not be the vector behind them, as it is resized before the copying.
void Dct8Inverse(std::span<double> coefficients, std::int32_t height, std::int32_t width, std::vector<double>& picture)
{
    const std::int32_t rows = Dct8PaddedSide(height), cols = Dct8PaddedSide(width);
    if (coefficients.size() < std::size_t(rows) * std::size_t(cols))
        throw Failure("The block DCT's inverse was given fewer coefficients than its blocks hold.");
    TransformBlocks(coefficients, rows, cols, true);
    // Keeps the vector's storage where it is large enough, so repeated calls can reuse it.
    picture.resize(std::size_t(height) * std::size_t(width));
    // Drops the padding: `cols` values are stepped over per row, `width` of them copied. The
    // samples are neither rounded nor clipped.
    for (std::int32_t y = 0; y < height; ++y)
        std::copy_n(coefficients.data() + std::size_t(y) * std::size_t(cols), width,
                    picture.data() + std::size_t(y) * std::size_t(width));
}

} // namespace vantorel::lab
