/*
 * Transforms a plane of doubles in place into 9/7 wavelet bands and back. The public transforms
 * check the plane's size and pass a list of lifting steps to the shared lifting code; the norm
 * uses the synthesis list without that check.
 */
#include "lab/Cdf97.h"

#include "base/Basics.h"
#include "lab/Lifting.h"

namespace vantorel::lab {

namespace {

// Four steps alternate between odd and even samples, each reading neighbours of the other parity
// as the step before left them, so their order matters. The last two ignore the neighbours and
// just scale.
auto Analysis = [](auto lift) {
    lift(1, [](double x, double a, double b) { return x + Cdf97Alpha * (a + b); });
    lift(0, [](double x, double a, double b) { return x + Cdf97Beta * (a + b); });
    lift(1, [](double x, double a, double b) { return x + Cdf97Gamma * (a + b); });
    lift(0, [](double x, double a, double b) { return x + Cdf97Delta * (a + b); });
    lift(1, [](double x, double, double) { return x * Cdf97K; });
    lift(0, [](double x, double, double) { return x / Cdf97K; });
};
// Mirrors Analysis from its last step to its first: scaling is undone before the sums are
// subtracted, Delta first and Alpha last. Doubles round, so the result is close, not bit-exact.
auto Synthesis = [](auto lift) {
    lift(0, [](double x, double, double) { return x * Cdf97K; });
    lift(1, [](double x, double, double) { return x / Cdf97K; });
    lift(0, [](double x, double a, double b) { return x - Cdf97Delta * (a + b); });
    lift(1, [](double x, double a, double b) { return x - Cdf97Gamma * (a + b); });
    lift(0, [](double x, double a, double b) { return x - Cdf97Beta * (a + b); });
    lift(1, [](double x, double a, double b) { return x - Cdf97Alpha * (a + b); });
};

// Rejects negative sizes before the casts, which would turn them into huge values.
void CheckPlane(std::size_t size, std::int32_t height, std::int32_t width)
{
    if (height < 0 || width < 0 || size < std::size_t(height) * std::size_t(width))
        throw Failure("The 9/7 wavelet was given a plane smaller than its picture.");
}

} // namespace

void Cdf97Forward(std::span<double> plane, std::int32_t height, std::int32_t width, std::int32_t levels)
{
    CheckPlane(plane.size(), height, width);
    lifting::Analyze(plane.data(), height, width, levels, Analysis);
}

void Cdf97Inverse(std::span<double> plane, std::int32_t height, std::int32_t width, std::int32_t levels)
{
    CheckPlane(plane.size(), height, width);
    lifting::Synthesize(plane.data(), height, width, levels, Synthesis);
}

double Cdf97SynthesisNorm(const DyadicBand& band, std::int32_t height, std::int32_t width)
{
    return lifting::SynthesisNorm(band, height, width, Synthesis);
}

} // namespace vantorel::lab
