// The paintings of "show": the byte plane, gray level v as the colour with
// red, green and blue all v (the default); and the working plane's bands
// mapped for the eye. The bands' outlines and names, and the region the next
// level works on, can be drawn over either.
#pragma once

#include "output/Bands.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantorel {

// Writes row y of a height x width byte plane (row stride width) to
// out + y * outStride as opaque colour values: red in bits 0-7, green 8-15,
// blue 16-23, and 0xFF in bits 24-31.
void RenderGray(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height, std::int32_t width,
                std::uint32_t* out, std::ptrdiff_t outStride);
// The same painting a byte a pixel, for a target that shows byte v as that
// gray: row y of the plane copied to out + y * outStride.
void RenderGrayLevels(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height, std::int32_t width,
                      std::uint8_t* out, std::ptrdiff_t outStride);

// How "Bands for the eye" paints one block of the layout: a detail band
// (stretched false) around mid-gray by its largest magnitude, +magnitude
// white and -magnitude black; the others (stretched true) from lo black to
// hi white. lo and hi are the block's smallest and largest finite values
// (lo > hi when it has none); magnitude is max(-lo, hi), 0 for none.
struct BandScale {
    BandBlock block;
    bool stretched = false;
    double lo = 0, hi = 0, magnitude = 0;
};
// The scale of every block of BandLayout(height, width, stack), in its
// order, from the working plane (row stride coefStride); the caller checks
// the sizes as RenderBandsForTheEye does.
std::vector<BandScale> BandScalesForTheEye(const float* coef, std::size_t coefStride, std::int32_t height,
                                           std::int32_t width, const LevelStack& stack);

// "Bands for the eye": the picture area of the working plane (row stride
// coefStride) holding `stack`, band by band (output/Bands.h), as opaque gray
// colours:
// - a detail band (HL, LH, HH) by its own largest magnitude m: value v gives
//   EyeGrayOfDetail(v, m), zero mid-gray 128, +m 255, -m 1;
// - the means (LL), each block of the picture outside the levels, and the
//   block of an inverse level with no level to undo, stretched over their
//   range: EyeGrayOfMeans(v, min, max), min 0, max 255;
// - the cells a level zeroed, 128.
// Values that are not finite count for no range and paint 128.
// Returns the scale of every block it painted (BandScalesForTheEye).
std::vector<BandScale> RenderBandsForTheEye(const float* coef, std::size_t coefCells, std::size_t coefStride,
                                            std::int32_t height, std::int32_t width, const LevelStack& stack,
                                            std::uint32_t* out, std::ptrdiff_t outStride);

// The difference picture: reconstruction minus reference (height x width
// each, row stride width), around mid-gray by its largest magnitude m as a
// detail band is painted, EyeGrayOfDetail(d, m): no error is 128. Returns m
// (DifferenceMagnitude).
double RenderDifference(const float* reconstruction, const std::uint8_t* reference, std::int32_t height,
                        std::int32_t width, std::uint32_t* out, std::ptrdiff_t outStride);
// The largest finite |reconstruction - reference| over height x width cells; 0 for none.
double DifferenceMagnitude(const float* reconstruction, const std::uint8_t* reference, std::int32_t height,
                           std::int32_t width);

// 128 + 127 * v / m rounded to the nearest integer, halves away from zero
// (so v and -v lie symmetrically about 128); 128 when m is 0.
std::uint8_t EyeGrayOfDetail(double v, double maxMagnitude);
// 255 * (v - lo) / (hi - lo) rounded to the nearest integer, halves up;
// 128 when the range is empty (hi == lo).
std::uint8_t EyeGrayOfMeans(double v, double lo, double hi);

// What is drawn over a painting, in the picture's own pixels.
struct BandMarks {
    // One line of red pixels where each level split its region: along the
    // first column and the first row of each detail band, and of the
    // picture beside the first level's block, that does not start at the
    // picture's edge.
    bool outlines = false;
    // Each band's name ("HL1"), yellow on a black box in its top-left corner,
    // as large as the band allows (a 3 x 5 pixel font, scaled up to 4 times);
    // left out when the band is too small for it, and before any level.
    bool labels = false;
    // The region the next level works on: cyan along its last column and its
    // last row, when both are positive.
    std::int32_t regionRows = 0, regionCols = 0;
};

inline constexpr std::uint32_t OutlineColour = 0xFF0000FFu; // red
inline constexpr std::uint32_t RegionColour = 0xFFFFFF00u;  // cyan
inline constexpr std::uint32_t LabelColour = 0xFF00FFFFu;   // yellow
inline constexpr std::uint32_t LabelBoxColour = 0xFF000000u;

// Draws `marks` over a height x width painting of a picture whose plane
// holds `stack`.
void DrawBandMarks(std::uint32_t* out, std::ptrdiff_t outStride, std::int32_t height, std::int32_t width,
                   const LevelStack& stack, const BandMarks& marks);

} // namespace vantorel
