// The workbench: the planes, sizes and region that every operation of the
// main window shares, and the steps that change them. No GUI here: the
// program, vantorel-batch, the tests and the benchmarks all run this code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantorel {

// A failure the user is told about in the standard error box.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation that is refused before it changes anything (no picture yet,
// no level left to undo): an information box, not an error.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest picture that opens: 4096 x 4096 pixels. The single-precision plane
// of such a picture is 256 MiB.
inline constexpr std::int64_t MaxPicturePixels = 4096LL * 4096LL;

// Colour value: red in bits 0-7, green 8-15, blue 16-23.
constexpr std::uint32_t ColourOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return std::uint32_t(red) | (std::uint32_t(green) << 8) | (std::uint32_t(blue) << 16);
}

// Gray level of a colour value: the value divided by 65793 (0x010101).
// Gray gives its level, pure blue 254, pure red and pure green 0. Bits
// 24-31 are not part of the colour.
constexpr std::uint8_t GrayOfColour(std::uint32_t colour)
{
    return std::uint8_t((colour & 0xFFFFFFu) / 65793u);
}

// Colour value that paints gray level v: red = green = blue = v.
constexpr std::uint32_t ColourOfGray(std::uint8_t v)
{
    return std::uint32_t(v) * 65793u;
}

// Throws Failure naming the size and the limit when a picture of this size
// cannot be opened.
void CheckPictureSize(std::int64_t height, std::int64_t width);

struct Workbench {
    std::int32_t ImageHeight = 512;
    std::int32_t ImageWidth = 512;
    // Smallest capacity of the byte plane; the plane grows to the picture.
    std::int32_t GrayPlaneRows = 0;
    std::int32_t GrayPlaneCols = 0;
    // Cell (i, j) at i * ImageWidth + j. Empty until the first load.
    std::vector<std::uint8_t> GrayPlane;
    // 2*ImageHeight rows of 2*ImageWidth cells; cell (i, j) at i * 2 * ImageWidth + j.
    std::vector<float> CoefPlane;
    std::int32_t RegionRows = 0;
    std::int32_t RegionCols = 0;
    std::string ImagePath;

    bool HasPlanes() const { return !CoefPlane.empty(); }
    std::size_t CoefStride() const { return 2 * std::size_t(ImageWidth); }
};

// Source of pixel colours: row y is `pixels + y * stride`, `width` cells of
// colour values (bits 24-31 ignored).
struct ColourRows {
    const std::uint32_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
};

// The open step after a successful picture load: builds fresh zero-filled
// planes for the picture, fills them with its gray levels and only then
// replaces the workbench's planes, sizes and region. On any failure (size
// limit, an empty picture, no memory) the workbench is left exactly as it was.
void OpenPicture(Workbench& bench, const ColourRows& picture);

// Reset: re-reads the picture area of both planes from the picture, without
// allocating and without touching the region. Refused before any load.
void ResetPlanes(Workbench& bench, const ColourRows& picture);

// Throws Refusal when there are no planes yet.
void RequirePlanes(const Workbench& bench);

} // namespace vantorel
