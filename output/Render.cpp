#include "output/Render.h"

#include "base/Basics.h"

namespace vantorel {

void RenderGray(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height, std::int32_t width,
                std::uint32_t* out, std::ptrdiff_t outStride)
{
    if (height < 0 || width < 0 || outStride < width)
        throw Failure("Rendering: bad size.");
    if (std::size_t(height) * std::size_t(width) > planeCells)
        throw Failure("Rendering: the byte plane is smaller than the picture.");
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* src = plane + std::size_t(y) * std::size_t(width);
        std::uint32_t* dst = out + std::ptrdiff_t(y) * outStride;
        for (std::int32_t x = 0; x < width; ++x)
            dst[x] = ColourOfGray(src[x]) | 0xFF000000u;
    }
}

} // namespace vantorel
