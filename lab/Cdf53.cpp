/*
 * Transforms a plane in place into 5/3 wavelet bands and back, in integers or in doubles. Each
 * public transform checks the plane's size, then hands the shared lifting code one of four step
 * lists, which that code calls with its own lift. An inverse needs the height, width and levels
 * its forward transform had.
 */
#include "lab/Cdf53.h"

#include "base/Basics.h"
#include "lab/Lifting.h"

namespace vantorel::lab {

namespace {

// The signs are tested first because a negative size cast to size_t would become huge and could
// wrap the product. A larger plane or an empty picture passes.
void CheckPlane(std::size_t size, std::int32_t height, std::int32_t width)
{
    if (height < 0 || width < 0 || size < std::size_t(height) * std::size_t(width))
        throw Failure("The 5/3 wavelet was given a plane smaller than its picture.");
}

// C++20's >> of a negative integer shifts in sign bits: it is floor division
// by a power of two. The sums stay far inside 32 bits for 8-bit pictures.
auto IntegerAnalysis = [](auto lift) {
    lift(1, [](std::int32_t x, std::int32_t a, std::int32_t b) { return x - ((a + b) >> 1); });
    // With a = -3 and b = 0 the sum is -1, and -1 >> 2 gives -1, where -1 / 4 would give 0.
    lift(0, [](std::int32_t x, std::int32_t a, std::int32_t b) { return x + ((a + b + 2) >> 2); });
};
// Even samples go first: the odd ones still hold the values the forward step read, so the same
// rounded term is taken off again.
auto IntegerSynthesis = [](auto lift) {
    lift(0, [](std::int32_t x, std::int32_t a, std::int32_t b) { return x - ((a + b + 2) >> 2); });
    lift(1, [](std::int32_t x, std::int32_t a, std::int32_t b) { return x + ((a + b) >> 1); });
};
auto LinearAnalysis = [](auto lift) {
    lift(1, [](double x, double a, double b) { return x - 0.5 * (a + b); });
    lift(0, [](double x, double a, double b) { return x + 0.25 * (a + b); });
};
auto LinearSynthesis = [](auto lift) {
    lift(0, [](double x, double a, double b) { return x - 0.25 * (a + b); });
    lift(1, [](double x, double a, double b) { return x + 0.5 * (a + b); });
};

} // namespace

void Cdf53Forward(std::span<std::int32_t> plane, std::int32_t height, std::int32_t width, std::int32_t levels)
{
    CheckPlane(plane.size(), height, width);
    lifting::Analyze(plane.data(), height, width, levels, IntegerAnalysis);
}

void Cdf53Inverse(std::span<std::int32_t> plane, std::int32_t height, std::int32_t width, std::int32_t levels)
{
    CheckPlane(plane.size(), height, width);
    lifting::Synthesize(plane.data(), height, width, levels, IntegerSynthesis);
}

void Cdf53ForwardLinear(std::span<double> plane, std::int32_t height, std::int32_t width, std::int32_t levels)
{
    CheckPlane(plane.size(), height, width);
    lifting::Analyze(plane.data(), height, width, levels, LinearAnalysis);
}

void Cdf53InverseLinear(std::span<double> plane, std::int32_t height, std::int32_t width, std::int32_t levels)
{
    CheckPlane(plane.size(), height, width);
    lifting::Synthesize(plane.data(), height, width, levels, LinearSynthesis);
}

// Uses the linear steps, since floor rounding would keep a unit's response from scaling with its
// coefficient.
double Cdf53SynthesisNorm(const DyadicBand& band, std::int32_t height, std::int32_t width)
{
    return lifting::SynthesisNorm(band, height, width, LinearSynthesis);
}

} // namespace vantorel::lab
