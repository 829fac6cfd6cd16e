// The rendering of the byte plane: gray level v paints the colour with red,
// green and blue all v.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantorel {

// Writes row y of a height x width byte plane (row stride width) to
// out + y * outStride as colour values (red in bits 0-7, green 8-15, blue
// 16-23) with bits 24-31 set to `highBits` (0xFF for an opaque pixel).
void RenderGray(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height, std::int32_t width,
                std::uint32_t* out, std::ptrdiff_t outStride, std::uint32_t highBits = 0xFFu);

} // namespace vantorel
