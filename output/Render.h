// The rendering of the byte plane: gray level v paints the colour with red,
// green and blue all v.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantorel {

// Writes row y of a height x width byte plane (row stride width) to
// out + y * outStride as opaque colour values: red in bits 0-7, green 8-15,
// blue 16-23, and 0xFF in bits 24-31.
void RenderGray(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height, std::int32_t width,
                std::uint32_t* out, std::ptrdiff_t outStride);

} // namespace vantorel
