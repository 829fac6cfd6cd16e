#include "workbench/Workbench.h"

#include "base/Allocation.h"
#include "sys/Parallel.h"
#include "sys/Prefault.h"
#include "wavelet/Haar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace vantorel {

void RequirePlanes(const Workbench& bench)
{
    if (!bench.HasPlanes())
        throw Refusal("Open a picture first: there is nothing to work on yet (\"Open image(O)\").");
}

NeedsHaar::NeedsHaar(std::string before, bool sentence, std::string after)
    : Refusal(before + (sentence ? "Click" : "click") + " \"HAAR\"" + after)
    , before_(std::move(before))
    , after_(std::move(after))
    , sentence_(sentence)
{
}

std::string NeedsHaar::AskingFor(std::string_view asking) const
{
    std::string text = before_;
    const std::size_t start = text.size();
    text += asking;
    if (sentence_ && text.size() > start && text[start] >= 'a' && text[start] <= 'z')
        text[start] = char(text[start] - 'a' + 'A');
    return text + after_;
}

namespace {

// Fills rows [first, last) of both planes' picture area with the picture's
// gray levels; true when some pixel there is not gray (its red, green and
// blue differ).
bool FillRows(std::uint8_t* gray, float* coef, std::size_t coefStride, const ColourRows& picture, std::size_t first,
              std::size_t last)
{
    const std::size_t w = std::size_t(picture.width);
    if (picture.levels) {
        const std::uint8_t* table = picture.levelOfIndex.data();
        const std::uint8_t* colourOfIndex = picture.colourOfIndex.data();
        // A gray table has no colour to look for.
        const bool grayTable = std::all_of(picture.colourOfIndex.begin(), picture.colourOfIndex.end(),
                                           [](std::uint8_t c) { return c == 0; });
        std::uint8_t colour = 0;
        for (std::size_t i = first; i < last; ++i) {
            const std::uint8_t* src = picture.levels + std::ptrdiff_t(i) * picture.stride;
            std::uint8_t* g = gray + i * w;
            float* c = coef + i * coefStride;
            if (picture.indexed) {
                for (std::size_t j = 0; j < w; ++j)
                    g[j] = table[src[j]];
                if (!grayTable)
                    for (std::size_t j = 0; j < w; ++j)
                        colour |= colourOfIndex[src[j]];
            } else {
                std::memcpy(g, src, w);
            }
            for (std::size_t j = 0; j < w; ++j)
                c[j] = float(g[j]);
        }
        return colour != 0;
    }
    // Red against green in bits 0-7 and green against blue in bits 8-15 of
    // v ^ (v >> 8): any bit set there is a pixel that is not gray.
    std::uint32_t differ = 0;
    for (std::size_t i = first; i < last; ++i) {
        const std::uint32_t* src = picture.pixels + std::ptrdiff_t(i) * picture.stride;
        std::uint8_t* g = gray + i * w;
        float* c = coef + i * coefStride;
        for (std::size_t j = 0; j < w; ++j) {
            const std::uint8_t level = GrayOfColour(src[j]);
            differ |= src[j] ^ (src[j] >> 8);
            g[j] = level;
            c[j] = float(level);
        }
    }
    return (differ & 0xFFFFu) != 0;
}

// The rows of the whole picture, in parts on the processors the process may
// use; true when some pixel is not gray.
bool FillRows(std::uint8_t* gray, float* coef, std::size_t coefStride, const ColourRows& picture)
{
    const std::size_t h = std::size_t(std::max(picture.height, 0)), w = std::size_t(std::max(picture.width, 1));
    // A quarter of a million pixels or more a part: a thread's start costs
    // some tens of microseconds, a pixel a nanosecond or two.
    const std::size_t parts = sys::PartsFor(h, std::max<std::size_t>(1, (std::size_t(1) << 18) / w));
    std::vector<char> colour(parts, 0);
    sys::ForEachPart(h, parts, [&](std::size_t k, std::size_t first, std::size_t last) {
        colour[k] |= char(FillRows(gray, coef, coefStride, picture, first, last));
    });
    return std::find(colour.begin(), colour.end(), 1) != colour.end();
}

bool Matches(const Workbench& bench, const ColourRows& picture)
{
    const std::size_t area = std::size_t(std::max(picture.height, 0)) * std::size_t(std::max(picture.width, 0));
    return 4 * area == bench.CoefPlane.size() && area <= bench.GrayPlane.size();
}

} // namespace

void OpenPicture(Workbench& bench, const ColourRows& picture)
{
    CheckPictureSize(picture.height, picture.width);
    // An empty picture would leave no planes behind: the workbench would look
    // as if nothing had ever been opened, with the sizes of something else.
    if (picture.height == 0 || picture.width == 0)
        throw Failure("The picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height)
                      + " pixels: it has no pixels to work on.");
    if ((!picture.pixels && !picture.levels) || picture.stride < picture.width)
        throw Failure("The picture holds no pixels.");
    const std::size_t h = std::size_t(picture.height);
    const std::size_t w = std::size_t(picture.width);
    const std::size_t stride = Workbench::CoefStrideFor(picture.width);
    const std::size_t capacity
        = std::max(h * w, std::size_t(std::max(bench.GrayPlaneRows, 0)) * std::size_t(std::max(bench.GrayPlaneCols, 0)));
    bool colour = false;
    if (bench.GrayPlane.size() == capacity && bench.CoefPlane.size() == 2 * h * stride) {
        // Planes of the same size are made fresh where they are: filled, and
        // zeroed wherever the fill does not reach and a level may have
        // written, which cannot fail, with no second pair of planes in memory
        // and no fresh pages to fault in.
        std::fill(bench.GrayPlane.begin() + std::ptrdiff_t(h * w), bench.GrayPlane.end(), std::uint8_t(0));
        float* coef = bench.CoefPlane.data();
        // A block counted in rows of another length says nothing of these rows.
        const bool sameRows = bench.CoefUsedStride == stride;
        const std::size_t usedRows
            = sameRows ? std::clamp<std::size_t>(std::size_t(std::max(bench.CoefUsedRows, 0)), h, 2 * h) : 2 * h;
        const std::size_t usedCols
            = sameRows ? std::clamp<std::size_t>(std::size_t(std::max(bench.CoefUsedCols, 0)), w, stride) : stride;
        for (std::size_t i = 0; i < usedRows; ++i)
            std::fill(coef + i * stride + (i < h ? w : 0), coef + i * stride + usedCols, 0.0f);
        colour = FillRows(bench.GrayPlane.data(), coef, stride, picture);
    } else {
        // Zero-filled, and allocated before anything changes.
        ZeroedCells<std::uint8_t> gray(capacity);
        ZeroedCells<float> coef(2 * h * stride);
        {
            // The rows' right halves stay zero until an inverse level
            // reaches past the picture: only the picture's part is readied.
            const sys::Prefault ready(coef.data(), h * stride * sizeof(float), sys::Prefault::Filling::FromStart,
                                      sys::Prefault::Urgency::Now, {.used = w * sizeof(float), .stride = stride * sizeof(float)});
            colour = FillRows(gray.data(), coef.data(), stride, picture);
        }
        bench.GrayPlane.swap(gray);
        bench.CoefPlane.swap(coef);
    }
    bench.ImageHeight = picture.height;
    bench.ImageWidth = picture.width;
    bench.RegionRows = picture.height;
    bench.RegionCols = picture.width;
    bench.CoefUsedRows = picture.height;
    bench.CoefUsedCols = picture.width;
    bench.CoefUsedStride = stride;
    bench.Stack = LevelStack{};
    bench.History.clear();
    bench.ColourPicture = colour;
    ++bench.Generation;
}

void ResetPlanes(Workbench& bench, const ColourRows& picture)
{
    RequirePlanes(bench);
    RefreshSize(bench, picture);
    ++bench.Generation;
    bench.ColourPicture = FillRows(bench.GrayPlane.data(), bench.CoefPlane.data(), bench.CoefStride(), picture);
    bench.Stack = LevelStack{};
    bench.Stack.sinceReset = true;
    bench.History.push_back({PlaneStep::Kind::Read, 0, 0, 0, false, 0, {}});
}

void RefreshSize(Workbench& bench, const ColourRows& source)
{
    if (bench.HasPlanes() && !Matches(bench, source))
        throw Failure("The source picture no longer matches the planes.");
    bench.ImageHeight = source.height;
    bench.ImageWidth = source.width;
}

namespace {

void NoteUsed(Workbench& bench, std::int32_t rows, std::int32_t cols)
{
    if (bench.CoefUsedStride != bench.CoefStride())
        bench.CoefUsedStride = 0;
    bench.CoefUsedRows = std::max(bench.CoefUsedRows, rows);
    bench.CoefUsedCols = std::max(bench.CoefUsedCols, cols);
}

} // namespace

void ForwardRegion(Workbench& bench, std::int32_t rows, std::int32_t cols)
{
    ++bench.Generation;
    NoteUsed(bench, rows, cols);
    ForwardLevelInPlace(bench.CoefPlane, bench.CoefStride(), rows, cols);
    bench.History.push_back({PlaneStep::Kind::Forward, rows, cols, 0, false, 0, {}});
}

void InverseRegion(Workbench& bench, std::int32_t rows, std::int32_t cols)
{
    ++bench.Generation;
    NoteUsed(bench, rows, cols);
    InverseLevelInPlace(bench.CoefPlane, bench.CoefStride(), rows, cols);
    bench.History.push_back({PlaneStep::Kind::Inverse, rows, cols, 0, false, 0, {}});
}

void NoteForwardLevel(LevelStack& stack, std::int32_t rows, std::int32_t cols, const LevelBlock& lost)
{
    if (rows <= 0 || cols <= 0)
        return;
    if (!stack.pastInverses.empty())
        stack.pastInverses.pop_back();
    else
        stack.levels.push_back({rows, cols, lost.zeroedRowEnergy, lost.zeroedColumnEnergy});
}

LevelBlock UnpairedLineEnergy(const Workbench& bench, std::int32_t rows, std::int32_t cols)
{
    LevelBlock lost{rows, cols};
    if (!bench.HasPlanes() || rows <= 0 || cols <= 0)
        return lost;
    // An inverse that undid no level is undone by this level: nothing is lost.
    const double weight = bench.Stack.pastInverses.empty() ? std::ldexp(1.0, 2 * bench.Stack.Count()) : 0.0;
    const std::size_t stride = bench.CoefStride();
    const std::int32_t height = std::min(rows, bench.ImageHeight), width = std::min(cols, bench.ImageWidth);
    const auto square = [&](std::int32_t r, std::int32_t c) {
        const double v = bench.CoefPlane[std::size_t(r) * stride + std::size_t(c)];
        return std::isfinite(v) ? v * v : 0.0;
    };
    if (rows % 2 != 0 && rows - 1 < bench.ImageHeight)
        for (std::int32_t c = 0; c < width; ++c)
            lost.zeroedRowEnergy += weight * square(rows - 1, c);
    if (cols % 2 != 0 && cols - 1 < bench.ImageWidth)
        for (std::int32_t r = 0; r < std::min(height, rows / 2 * 2); ++r)
            lost.zeroedColumnEnergy += weight * square(r, cols - 1);
    return lost;
}

void NoteLevelUndone(LevelStack& stack)
{
    const LevelBlock last = stack.levels.back();
    stack.levels.pop_back();
    // The unpaired row or column of an odd block stays 0 through the
    // undo. Under a remaining level it lies in that level's means;
    // under none, in what is otherwise the picture again, so it is kept.
    if (stack.levels.empty() && (last.rows % 2 != 0 || last.cols % 2 != 0))
        stack.lostLines.push_back(last);
    else
        stack.undoneZeroedEnergy += last.zeroedRowEnergy + last.zeroedColumnEnergy;
}

void NoteInverseLevel(LevelStack& stack, std::int32_t rows, std::int32_t cols)
{
    if (rows <= 0 || cols <= 0)
        return;
    // It undoes the last level only over that level's pairs. A region that
    // lost a row or column to an odd level below comes back one short, and
    // its inverse then mixes bands: a level over the same block undoes it.
    if (stack.HoldsDetails()) {
        const LevelBlock last = stack.levels.back();
        if (rows == last.rows / 2 * 2 && cols == last.cols / 2 * 2) {
            NoteLevelUndone(stack);
            return;
        }
    }
    stack.pastInverses.push_back({rows, cols});
}

void CoefPlaneToGray(Workbench& bench)
{
    CoefToBytes(bench.CoefPlane, bench.CoefStride(), bench.GrayPlane, std::size_t(std::max(bench.ImageWidth, 0)),
                bench.ImageHeight, bench.ImageWidth);
}

} // namespace vantorel
