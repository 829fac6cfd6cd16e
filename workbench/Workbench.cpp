#include "workbench/Workbench.h"

#include "base/Memory.h"
#include "sys/Prefault.h"
#include "wavelet/Haar.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vantorel {

void RequirePlanes(const Workbench& bench)
{
    if (!bench.HasPlanes())
        throw Refusal("Open a picture first: there is nothing to work on yet (\"Open image(O)\").");
}

namespace {

void FillRows(std::uint8_t* gray, float* coef, std::size_t coefStride, const ColourRows& picture)
{
    const std::size_t w = std::size_t(picture.width);
    if (picture.levels) {
        const std::uint8_t* table = picture.levelOfIndex.data();
        for (std::int32_t i = 0; i < picture.height; ++i) {
            const std::uint8_t* src = picture.levels + std::ptrdiff_t(i) * picture.stride;
            std::uint8_t* g = gray + std::size_t(i) * w;
            float* c = coef + std::size_t(i) * coefStride;
            if (picture.indexed) {
                for (std::size_t j = 0; j < w; ++j)
                    g[j] = table[src[j]];
            } else {
                std::memcpy(g, src, w);
            }
            for (std::size_t j = 0; j < w; ++j)
                c[j] = float(g[j]);
        }
        return;
    }
    for (std::int32_t i = 0; i < picture.height; ++i) {
        const std::uint32_t* src = picture.pixels + std::ptrdiff_t(i) * picture.stride;
        std::uint8_t* g = gray + std::size_t(i) * w;
        float* c = coef + std::size_t(i) * coefStride;
        for (std::size_t j = 0; j < w; ++j) {
            const std::uint8_t level = GrayOfColour(src[j]);
            g[j] = level;
            c[j] = float(level);
        }
    }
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
        FillRows(bench.GrayPlane.data(), coef, stride, picture);
    } else {
        // Zero-filled, and allocated before anything changes.
        ZeroedCells<std::uint8_t> gray(capacity);
        ZeroedCells<float> coef(2 * h * stride);
        {
            const sys::Prefault ready(coef.data(), h * stride * sizeof(float));
            FillRows(gray.data(), coef.data(), stride, picture);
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
    bench.Levels = 0;
    ++bench.Generation;
}

void ResetPlanes(Workbench& bench, const ColourRows& picture)
{
    RequirePlanes(bench);
    RefreshSize(bench, picture);
    ++bench.Generation;
    FillRows(bench.GrayPlane.data(), bench.CoefPlane.data(), bench.CoefStride(), picture);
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
}

void InverseRegion(Workbench& bench, std::int32_t rows, std::int32_t cols)
{
    ++bench.Generation;
    NoteUsed(bench, rows, cols);
    InverseLevelInPlace(bench.CoefPlane, bench.CoefStride(), rows, cols);
}

void CoefPlaneToGray(Workbench& bench)
{
    CoefToBytes(bench.CoefPlane, bench.CoefStride(), bench.GrayPlane, std::size_t(std::max(bench.ImageWidth, 0)),
                bench.ImageHeight, bench.ImageWidth);
}

} // namespace vantorel
