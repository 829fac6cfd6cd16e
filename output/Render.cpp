/*
 * Turns planes of gray levels or float coefficients into pixels, and draws marks over the result.
 * The gray painters check sizes and then convert or copy row by row. The band and difference
 * painters make two passes: the first finds the range of the finite values, the second maps values
 * to grays through EyeGrayOfDetail or EyeGrayOfMeans, since no pixel can be scaled before the
 * range is known. DrawBandMarks writes straight into a finished painting, so it has to run after
 * the painter, with the same size, stride and level stack.
 */
#include "output/Render.h"

#include "base/Basics.h"
#include "output/Bands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vantorel {

namespace {

// The byte plane holds the picture, and each of its rows fits a row of the target.
void CheckGrayRendering(std::size_t planeCells, std::int32_t height, std::int32_t width, std::ptrdiff_t outStride)
{
    // Negative sizes are refused here, before the casts to std::size_t below would turn them into
    // huge counts. A stride below the width would make rows overlap, and the same test rules out
    // negative strides.
    if (height < 0 || width < 0 || outStride < width)
        throw Failure("Rendering: bad size.");
    if (std::size_t(height) * std::size_t(width) > planeCells)
        throw Failure("Rendering: the byte plane is smaller than the picture.");
}

} // namespace

void RenderGray(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height, std::int32_t width,
                std::uint32_t* out, std::ptrdiff_t outStride)
{
    CheckGrayRendering(planeCells, height, width, outStride);
    for (std::int32_t y = 0; y < height; ++y) {
        // Source rows are packed at the picture's width, while target rows are outStride pixels
        // apart; pixels of the target beyond the width are left untouched.
        const std::uint8_t* src = plane + std::size_t(y) * std::size_t(width);
        std::uint32_t* dst = out + std::ptrdiff_t(y) * outStride;
        for (std::int32_t x = 0; x < width; ++x)
            dst[x] = ColourOfGray(src[x]) | 0xFF000000u;
    }
}

void RenderGrayLevels(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height, std::int32_t width,
                      std::uint8_t* out, std::ptrdiff_t outStride)
{
    CheckGrayRendering(planeCells, height, width, outStride);
    // Copied a row at a time because the two strides may differ: one block copy would shear the
    // picture whenever outStride is larger than width.
    for (std::int32_t y = 0; y < height; ++y)
        std::memcpy(out + std::ptrdiff_t(y) * outStride, plane + std::size_t(y) * std::size_t(width), std::size_t(width));
}

std::uint8_t EyeGrayOfDetail(double v, double maxMagnitude)
{
    // Written as a negated comparison so that a NaN magnitude is caught along with 0, before the
    // division. With maxMagnitude 10, v = 5 gives 63.5, rounded to 64 and so gray 192; v = -5
    // gives gray 64.
    if (!(maxMagnitude > 0) || !std::isfinite(v))
        return 128;
    // std::round takes halves away from zero: v and -v land symmetrically.
    const double g = 128.0 + std::round(127.0 * std::clamp(v / maxMagnitude, -1.0, 1.0));
    // The clamp keeps g within 1 to 255, so the conversion to a byte can't overflow even if v lies
    // beyond maxMagnitude.
    return std::uint8_t(g);
}

std::uint8_t EyeGrayOfMeans(double v, double lo, double hi)
{
    // Besides a flat range this catches lo > hi, which is how BandScalesForTheEye leaves a block
    // without finite values. For a real range, lo = 10, hi = 20 and v = 15 give 127.5, which
    // becomes 128.
    if (!(hi > lo) || !std::isfinite(v))
        return 128;
    // The offset is not negative, so away from zero is up.
    return std::uint8_t(std::round(255.0 * std::clamp((v - lo) / (hi - lo), 0.0, 1.0)));
}

// Checks nothing itself: a plane too small for the picture would be read past its end, so
// RenderBandsForTheEye tests the sizes first.
std::vector<BandScale> BandScalesForTheEye(const float* coef, std::size_t coefStride, std::int32_t height,
                                           std::int32_t width, const LevelStack& stack)
{
    std::vector<BandScale> scales;
    for (const BandBlock& b : BandLayout(height, width, stack)) {
        BandScale scale;
        scale.block = b;
        // The flag decides which numbers the painter uses later: lo and hi for a stretched block,
        // magnitude for the others.
        scale.stretched = b.band.kind == BandKind::Means || b.band.kind == BandKind::Picture
                          || b.band.kind == BandKind::PastInverse;
        // The band's range: min and max of its finite values (the magnitude
        // of a detail band is the larger of -min and max).
        double lo = INFINITY, hi = -INFINITY;
        for (std::int32_t y = b.top; y < b.top + b.rows; ++y) {
            // Blocks lie inside one shared plane, so a row of a block is found with the plane's
            // stride plus the block's left column, not with the block's own width.
            const float* row = coef + std::size_t(y) * coefStride + std::size_t(b.left);
            for (std::int32_t x = 0; x < b.columns; ++x)
                if (std::isfinite(row[x])) {
                    lo = std::min(lo, double(row[x]));
                    hi = std::max(hi, double(row[x]));
                }
        }
        scale.lo = lo;
        scale.hi = hi;
        // Without a finite value lo is still +infinity and hi -infinity; the test then yields 0
        // instead of -infinity. Otherwise lo = -3 and hi = 2 give 3, while lo = 2 and hi = 5 give
        // 5.
        scale.magnitude = lo <= hi ? std::max(-lo, hi) : 0.0;
        scales.push_back(scale);
    }
    return scales;
}

std::vector<BandScale> RenderBandsForTheEye(const float* coef, std::size_t coefCells, std::size_t coefStride,
                                            std::int32_t height, std::int32_t width, const LevelStack& stack,
                                            std::uint32_t* out, std::ptrdiff_t outStride)
{
    if (height < 0 || width < 0 || outStride < width || coefStride < std::size_t(width))
        throw Failure("Rendering: bad size.");
    // The last row needs only its width, not a full stride: 3 rows of 8 cells at stride 10 need 2
    // * 10 + 8 = 28 cells. The tests for positive sizes come first because height - 1 would wrap
    // around for a height of 0.
    if (height > 0 && width > 0 && (std::size_t(height) - 1) * coefStride + std::size_t(width) > coefCells)
        throw Failure("Rendering: the working plane is smaller than the picture.");
    // Mid-gray first: the zeroed rows and columns belong to no band.
    for (std::int32_t y = 0; y < height; ++y)
        std::fill_n(out + std::ptrdiff_t(y) * outStride, width, ColourOfGray(128) | 0xFF000000u);
    std::vector<BandScale> scales = BandScalesForTheEye(coef, coefStride, height, width, stack);
    for (const BandScale& s : scales) {
        const BandBlock& b = s.block;
        for (std::int32_t y = b.top; y < b.top + b.rows; ++y) {
            const float* row = coef + std::size_t(y) * coefStride + std::size_t(b.left);
            std::uint32_t* dst = out + std::ptrdiff_t(y) * outStride + b.left;
            for (std::int32_t x = 0; x < b.columns; ++x) {
                const std::uint8_t g = s.stretched ? EyeGrayOfMeans(row[x], s.lo, s.hi)
                                                   : EyeGrayOfDetail(row[x], s.magnitude);
                dst[x] = ColourOfGray(g) | 0xFF000000u;
            }
        }
    }
    return scales;
}

double DifferenceMagnitude(const float* reconstruction, const std::uint8_t* reference, std::int32_t height,
                           std::int32_t width)
{
    // Negative sizes count as 0, so the loop doesn't run and the result is 0. Both planes are
    // packed, which lets one index walk them together.
    const std::size_t n = std::size_t(std::max(height, 0)) * std::size_t(std::max(width, 0));
    double magnitude = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = double(reconstruction[i]) - double(reference[i]);
        if (std::isfinite(d))
            magnitude = std::max(magnitude, std::fabs(d));
    }
    return magnitude;
}

double RenderDifference(const float* reconstruction, const std::uint8_t* reference, std::int32_t height,
                        std::int32_t width, std::uint32_t* out, std::ptrdiff_t outStride)
{
    if (height < 0 || width < 0 || outStride < width)
        throw Failure("Rendering: bad size.");
    // Taken over the whole picture before any pixel is painted, as it is the divisor for every one
    // of them. Identical inputs give 0, which EyeGrayOfDetail turns into an even 128.
    const double magnitude = DifferenceMagnitude(reconstruction, reference, height, width);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(width);
        std::uint32_t* dst = out + std::ptrdiff_t(y) * outStride;
        for (std::int32_t x = 0; x < width; ++x) {
            const double d = double(reconstruction[row + std::size_t(x)]) - double(reference[row + std::size_t(x)]);
            dst[x] = ColourOfGray(EyeGrayOfDetail(d, magnitude)) | 0xFF000000u;
        }
    }
    return magnitude;
}

namespace {

// A 3 x 5 pixel font of the letters and digits of the band names: five rows
// of three bits, the left pixel highest.
constexpr int GlyphWidth = 3, GlyphHeight = 5;

// The result points into static tables, so it stays valid after the call; nullptr means the
// character has no glyph, and callers must test for it.
const std::array<std::uint8_t, 5>* GlyphOf(char c)
{
    static constexpr std::array<std::uint8_t, 5> digits[10] = {
        {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
        {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
    };
    static constexpr std::array<std::uint8_t, 5> letterL{4, 4, 4, 4, 7}, letterH{5, 5, 7, 5, 5};
    if (c >= '0' && c <= '9')
        return &digits[c - '0'];
    if (c == 'L')
        return &letterL;
    if (c == 'H')
        return &letterH;
    return nullptr;
}

// A view of the caller's pixels, which it doesn't own; stride counts pixels, not bytes.
struct Canvas {
    std::uint32_t* out;
    std::ptrdiff_t stride;
    std::int32_t height, width;
    // Fills the block clipped to the picture.
    void Fill(std::int32_t top, std::int32_t left, std::int32_t rows, std::int32_t cols, std::uint32_t colour) const
    {
        const std::int32_t y0 = std::max(top, 0), y1 = std::min(top + rows, height);
        // A block wholly beside the picture ends up with x0 >= x1, and the test in the loop keeps
        // that reversed range from std::fill.
        const std::int32_t x0 = std::max(left, 0), x1 = std::min(left + cols, width);
        for (std::int32_t y = y0; y < y1; ++y)
            if (x0 < x1)
                std::fill(out + std::ptrdiff_t(y) * stride + x0, out + std::ptrdiff_t(y) * stride + x1, colour);
    }
};

void DrawLabel(const Canvas& canvas, const BandBlock& block)
{
    const std::string name = BandName(block.band);
    // A name whose first character has no glyph gets no box at all; later characters without one
    // just leave a gap.
    if (name.empty() || !GlyphOf(name[0]))
        return;
    const std::int32_t n = std::int32_t(name.size());
    // The box: one unit of padding around the glyphs, one pixel in from the
    // band's corner (where an outline may run).
    const auto boxWidth = [n](std::int32_t s) { return ((GlyphWidth + 1) * n + 1) * s; };
    const auto boxHeight = [](std::int32_t s) { return (GlyphHeight + 2) * s; };
    // Starts from the band's shorter side and shrinks until the box fits. A 70 x 100 band starts
    // at 70 / 32 = 2; a three-character name then needs 13 * 2 + 1 = 27 columns and 7 * 2 + 1 = 15
    // rows, which fit. A band 12 columns wide can't hold the 14 needed at scale 1, so the scale
    // drops to 0 and nothing is drawn.
    std::int32_t scale = std::clamp(std::min(block.rows, block.columns) / 32, 1, 4);
    while (scale > 0 && (boxWidth(scale) + 1 > block.columns || boxHeight(scale) + 1 > block.rows))
        --scale;
    if (scale == 0)
        return;
    const std::int32_t top = block.top + 1, left = block.left + 1;
    canvas.Fill(top, left, boxHeight(scale), boxWidth(scale), LabelBoxColour);
    for (std::int32_t i = 0; i < n; ++i) {
        const auto* glyph = GlyphOf(name[std::size_t(i)]);
        if (!glyph)
            continue;
        // Characters are 4 units apart, 3 for the glyph and 1 for the gap. At scale 2 the second
        // one starts (1 + 4) * 2 = 10 pixels from the box's left edge.
        for (std::int32_t gy = 0; gy < GlyphHeight; ++gy)
            for (std::int32_t gx = 0; gx < GlyphWidth; ++gx)
                if ((*glyph)[std::size_t(gy)] & (4 >> gx))
                    canvas.Fill(top + (1 + gy) * scale, left + (1 + i * (GlyphWidth + 1) + gx) * scale, scale, scale,
                                LabelColour);
    }
}

} // namespace

// Later marks cover earlier ones: outlines first, then the region's lines, then the labels, so
// that no line runs through a name.
void DrawBandMarks(std::uint32_t* out, std::ptrdiff_t outStride, std::int32_t height, std::int32_t width,
                   const LevelStack& stack, const BandMarks& marks)
{
    if (height <= 0 || width <= 0)
        return;
    if (outStride < width)
        throw Failure("Rendering: bad size.");
    const Canvas canvas{out, outStride, height, width};
    const std::vector<BandBlock> layout = BandLayout(height, width, stack);
    if (marks.outlines)
        // The first column and the first row of every detail band, and of
        // the picture beside the first level's block, that does not start at
        // the picture's edge: together, where each level split its region.
        for (const BandBlock& b : layout) {
            if (b.band.kind == BandKind::Means || b.band.kind == BandKind::PastInverse)
                continue;
            if (b.left > 0)
                canvas.Fill(b.top, b.left, b.rows, 1, OutlineColour);
            if (b.top > 0)
                canvas.Fill(b.top, b.left, 1, b.columns, OutlineColour);
        }
    // The lines lie inside the region: 64 rows by 48 columns colour column 47 and row 63. A region
    // larger than the picture is cut by Fill.
    if (marks.regionRows > 0 && marks.regionCols > 0) {
        canvas.Fill(0, marks.regionCols - 1, marks.regionRows, 1, RegionColour);
        canvas.Fill(marks.regionRows - 1, 0, 1, marks.regionCols, RegionColour);
    }
    // Before any level the picture is one band, and its name says nothing.
    if (marks.labels && !stack.levels.empty())
        for (const BandBlock& block : layout)
            DrawLabel(canvas, block);
}

} // namespace vantorel
