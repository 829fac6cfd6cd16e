// What "1.txt" must hold, made with the C library's printf: one snprintf
// per field, exactly the formats "%6d" / "%6X" and "%10.2f" / "%10.2X".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace oracle {

// One field. The "%10.2X" field takes the integer part toward zero as a
// signed 64-bit number (0 for NaN and out of range), as an unsigned 32-bit one.
std::string GrayField(std::uint8_t value, bool hex);
std::string CoefField(float value, bool hex);

// A byte plane with row stride `width`; a single-precision plane with row
// stride 2 * width, its top-left height x width cells.
std::string GrayListing(std::span<const std::uint8_t> plane, int height, int width, bool hex);
std::string CoefListing(std::span<const float> plane, int height, int width, bool hex);

} // namespace oracle
