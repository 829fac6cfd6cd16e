// What every layer of Vantorel shares: the two kinds of failure and the
// message of a memory shortage, the colour value and its gray level, the
// truncation of a working value, the pixel limit, and a picture's pixels as
// the workbench reads them. Standard C++ only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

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

// What a memory shortage says: the file is not to blame, so the message
// names the file with what was being done, and how much was asked for.
// NotEnoughMemory("for the planes of its 4 x 4 pixels (1 MiB).") is the
// reason, "there is not enough memory for the planes of ...", for a failure
// that words the rest itself; OutOfMemory puts `doing` (ending in ": ") in
// front, as in: Cannot open "a.bmp": there is not enough memory for ...
inline std::string NotEnoughMemory(std::string_view need)
{
    return "there is not enough memory " + std::string(need);
}

inline Failure OutOfMemory(std::string_view doing, std::string_view need)
{
    return Failure(std::string(doing) + NotEnoughMemory(need));
}

// Largest picture that opens: 4096 x 4096 pixels. The single-precision plane
// of such a picture is 256 MiB.
inline constexpr std::int64_t MaxPicturePixels = 4096LL * 4096LL;

// Throws Failure naming the size and the limit when a picture of this size
// cannot be opened.
inline void CheckPictureSize(std::int64_t height, std::int64_t width)
{
    if (height < 0 || width < 0 || height * width > MaxPicturePixels)
        throw Failure("The picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels ("
                      + std::to_string(width * height) + " pixels); Vantorel opens at most "
                      + std::to_string(MaxPicturePixels) + " pixels (4096 x 4096).");
}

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

// The integer part of a working value, toward zero, as a signed 64-bit
// integer; 0 for NaN and outside [-2^63, 2^63). The byte conversion keeps its
// low eight bits, the hexadecimal listing its low 32. A double that passes
// the range test truncates into range: none lies strictly between -2^63 - 1
// and -2^63.
constexpr std::int64_t TruncatedToInt64(double value)
{
    return value >= -9223372036854775808.0 && value < 9223372036854775808.0 ? std::int64_t(value) : 0;
}

// A picture's pixels: row y is `pixels + y * stride`, `width` colour values
// (bits 24-31 ignored). Height and width 0 with no pixels: no picture.
// A program that never shows the picture may keep only its gray levels:
// then `levels` is set instead of `pixels`, row y at `levels + y * stride`.
// A picture kept as indices into a colour table (one byte a pixel) sets
// `levels` to its indices and `indexed`: cell (y, x) is then
// levelOfIndex[levels[y * stride + x]].
struct ColourRows {
    const std::uint32_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    const std::uint8_t* levels = nullptr;
    bool indexed = false;
    std::array<std::uint8_t, 256> levelOfIndex{};
    // For an indexed picture: 1 where the table's colour is not gray.
    std::array<std::uint8_t, 256> colourOfIndex{};
};

// The gray level of cell (y, x) of a picture that holds pixels or levels,
// whichever it keeps (GrayLevelsOf, workbench/Reconstruction.h, reads whole
// rows with the kind chosen once a row).
constexpr std::uint8_t GrayLevelAt(const ColourRows& picture, std::int32_t y, std::int32_t x)
{
    const std::ptrdiff_t at = std::ptrdiff_t(y) * picture.stride + x;
    if (picture.levels)
        return picture.indexed ? picture.levelOfIndex[picture.levels[at]] : picture.levels[at];
    return GrayOfColour(picture.pixels[at]);
}

} // namespace vantorel
