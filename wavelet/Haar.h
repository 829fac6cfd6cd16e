// The Haar kernels: one level of the separable 2-D Haar transform with means
// and half-differences (factor one half, no 1/sqrt(2)), its inverse, each
// also done in place, and the conversion of coefficients to bytes.
//
// ForwardLevel, InverseLevel and CoefToBytes take a const input and the
// caller's output; the levels in place take the one block they change. Every
// kernel takes explicit row strides and sizes and checks them before its
// first loop: a block that does not lie inside its buffers throws Failure and
// nothing is written.
//
// Numbers: each stored value is the sum or difference of two single-precision
// inputs (times 0.5 forward), rounded once to single precision. The sum is
// formed in double and then rounded to float. It is not always exact in
// double (the exponents may lie far apart), but rounding to double and then
// to float gives the same float as one rounding to float, because double
// carries 53 >= 2 * 24 + 2 significant bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vantorel {

// One forward level over the top-left rows x cols block: every row is split
// into pair means (left half) and half-differences, even minus odd (right
// half); then every column of that the same way, means above, upper minus
// lower below. An unpaired last column or row comes out as 0.
// `in` has row stride inStride, `out` outStride; they may be the same cells.
// `scratch` holds the row pass: rows * cols cells, apart from both.
void ForwardLevel(std::span<const float> in, std::size_t inStride, std::span<float> out, std::size_t outStride,
                  std::int32_t rows, std::int32_t cols, std::span<float> scratch);

// One inverse level: columns first, then rows; the mean L at j and the
// half-difference H at half + j give L + H at 2j and L - H at 2j + 1.
void InverseLevel(std::span<const float> in, std::size_t inStride, std::span<float> out, std::size_t outStride,
                  std::int32_t rows, std::int32_t cols, std::span<float> scratch);

// The same two levels in the cells of the block themselves, with a few rows
// of scratch of their own instead of a block's worth: the values come out
// bit for bit as from the two above. A large block is done on several
// threads, one a processor the process may use (sys/Cpus.h).
void ForwardLevelInPlace(std::span<float> cells, std::size_t stride, std::int32_t rows, std::int32_t cols);
void InverseLevelInPlace(std::span<float> cells, std::size_t stride, std::int32_t rows, std::int32_t cols);

// Gray level of a coefficient: the low eight bits of TruncatedToInt64
// (base/Basics.h), so NaN and values outside the 64-bit range give 0.
std::uint8_t CoefToByte(float value);

// CoefToByte of every cell of a rows x cols block, on several threads for a
// large one; the bytes must not overlap the coefficients.
void CoefToBytes(std::span<const float> coef, std::size_t coefStride, std::span<std::uint8_t> bytes,
                 std::size_t byteStride, std::int32_t rows, std::int32_t cols);

} // namespace vantorel
