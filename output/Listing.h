// The text listings of the planes ("1.txt"): one CR LF-terminated line per
// picture row, fixed-width fields, no separators. The digits are those of the
// C library's printf with the formats "%6d" / "%6X" (byte plane) and
// "%10.2f" / "%10.2X" (single-precision plane).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel {

enum class Base { Decimal, Hexadecimal };

// The file every listing rewrites, in the current folder.
inline constexpr const char* ListingFileName = "1.txt";

// Byte plane with row stride `width`.
std::string FormatGrayListing(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height,
                              std::int32_t width, Base base);
// Single-precision plane with row stride 2 * width; only the top-left
// height x width cells are listed.
std::string FormatCoefListing(const float* plane, std::size_t planeCells, std::int32_t height, std::int32_t width,
                              Base base);

// One "%10.2f" field of a cell widened to double, appended to `out`.
void AppendCoefDecimal(std::string& out, float value);
// One "%10.2X" field: the value truncated toward zero as a signed 64-bit
// integer (0 for NaN and out of range), shown as an unsigned 32-bit number.
void AppendCoefHex(std::string& out, float value);

// Writes `text` to `path` through a temporary file in the same folder that
// replaces `path` in one step. The old file stays as it was when anything
// fails; a symbolic link at `path` is replaced, not followed. Throws Failure
// naming the file and the reason.
void WriteFileAtomically(const std::string& path, std::string_view text);

} // namespace vantorel
