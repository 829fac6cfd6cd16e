#include "workbench/Workbench.h"

#include <algorithm>
#include <string>

namespace vantorel {

void CheckPictureSize(std::int64_t height, std::int64_t width)
{
    if (height < 0 || width < 0 || height * width > MaxPicturePixels)
        throw Failure("The picture is " + std::to_string(width) + " x " + std::to_string(height) + " pixels ("
                      + std::to_string(width * height) + " pixels); Vantorel opens at most "
                      + std::to_string(MaxPicturePixels) + " pixels (4096 x 4096).");
}

void RequirePlanes(const Workbench& bench)
{
    if (!bench.HasPlanes())
        throw Refusal("Open a picture first: there is nothing to work on yet (\"Open image(O)\").");
}

namespace {

void FillRows(std::uint8_t* gray, float* coef, std::size_t coefStride, const ColourRows& picture)
{
    const std::size_t w = std::size_t(picture.width);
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

} // namespace

void OpenPicture(Workbench& bench, const ColourRows& picture)
{
    CheckPictureSize(picture.height, picture.width);
    // An empty picture would leave no planes behind: the workbench would look
    // as if nothing had ever been opened, with the sizes of something else.
    if (picture.height == 0 || picture.width == 0)
        throw Failure("The picture is " + std::to_string(picture.width) + " x " + std::to_string(picture.height)
                      + " pixels: it has no pixels to work on.");
    const std::size_t h = std::size_t(picture.height);
    const std::size_t w = std::size_t(picture.width);
    const std::size_t capacity
        = std::max(h * w, std::size_t(std::max(bench.GrayPlaneRows, 0)) * std::size_t(std::max(bench.GrayPlaneCols, 0)));
    // Value-initialised: zero-filled, and allocated before anything changes.
    std::vector<std::uint8_t> gray(capacity);
    std::vector<float> coef(4 * h * w);
    if (!picture.pixels && h * w != 0)
        throw Failure("The picture holds no pixels.");
    FillRows(gray.data(), coef.data(), 2 * w, picture);

    bench.ImageHeight = picture.height;
    bench.ImageWidth = picture.width;
    bench.RegionRows = picture.height;
    bench.RegionCols = picture.width;
    bench.GrayPlane.swap(gray);
    bench.CoefPlane.swap(coef);
}

void ResetPlanes(Workbench& bench, const ColourRows& picture)
{
    RequirePlanes(bench);
    // The source picture is the one the planes were made for; anything else
    // would read or write past a plane.
    if (std::size_t(picture.height) * std::size_t(picture.width) * 4 != bench.CoefPlane.size()
        || std::size_t(picture.height) * std::size_t(picture.width) > bench.GrayPlane.size())
        throw Failure("The source picture no longer matches the planes.");
    bench.ImageHeight = picture.height;
    bench.ImageWidth = picture.width;
    FillRows(bench.GrayPlane.data(), bench.CoefPlane.data(), bench.CoefStride(), picture);
}

} // namespace vantorel
