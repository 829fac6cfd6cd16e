/*
 * Turns a gray picture into the coefficients of one of four transforms and traces a
 * rate-distortion curve for each transform chosen. CoefficientsOf checks the picture and the
 * levels, then hands over to one builder per transform; the Haar builder ends in
 * CoefficientsOfPlane, the others fill in the values, the bands with their step factors and a
 * reconstruct function that captures the sizes it needs. CompareTransforms passes the result to
 * RateDistortion, one transform after another, and gathers the curves. Typed names and level
 * counts are parsed here too, and bad input is reported by throwing Refusal.
 */
#include "lab/Compare.h"

#include "lab/Cdf53.h"
#include "lab/Cdf97.h"
#include "lab/Dct8.h"
#include "lab/Workers.h"
#include "sys/Ascii.h"
#include "wavelet/Haar.h"

#include <algorithm>
#include <memory>
#include <string>

namespace vantorel::lab {

namespace {

// The one list behind parsing, the names in the refusal message and AllTransforms, whose
// documented order is the order here. A new transform must be added here as well as to the enum
// and the switches.
constexpr Transform Every[] = {Transform::Haar, Transform::Cdf53, Transform::Cdf97, Transform::Dct8};

std::string ListOfNames()
{
    std::string list;
    for (const Transform t : Every)
        list += (list.empty() ? "" : ", ") + std::string(TransformName(t));
    return list;
}

// Each level halves the picture's sides: a picture of a few pixels a side
// takes few levels, and the limit says so.
std::int32_t MaxLevelsOf(Transform t, std::int32_t height, std::int32_t width)
{
    // Dct8 has no levels and must not come here: CheckLevels skips it before asking for a limit.
    return t == Transform::Haar ? MaxHaarLevels(height, width) : MaxDyadicLevels(height, width);
}

// Runs the forward levels in place on a double-free copy of the picture's cells, without padding:
// the stored rows and columns are the picture's own.
Coefficients HaarCoefficients(std::span<const std::uint8_t> picture, std::int32_t height, std::int32_t width,
                              std::int32_t levels)
{
    PlaneCopy plane;
    plane.height = plane.rows = height;
    plane.width = plane.cols = width;
    plane.cells.assign(picture.begin(), picture.begin() + std::ptrdiff_t(std::size_t(height) * std::size_t(width)));
    plane.stack = LevelStack::Halving(height, width, levels);
    // Each level works on its own block at the top left, but the row stride stays the full width,
    // since the cells are never repacked.
    for (const LevelBlock& b : plane.stack.levels)
        ForwardLevelInPlace(plane.cells, std::size_t(width), b.rows, b.cols);
    return CoefficientsOfPlane(plane);
}

// The dyadic bands of a biorthogonal wavelet, each with its step's factor.
template <class Norm>
std::vector<CodedBand> WaveletBands(std::int32_t height, std::int32_t width, std::int32_t levels, Norm norm)
{
    // A synthesis norm of 2 gives the factor 0.5, so a step of 8 quantizes that band with 4.
    std::vector<CodedBand> bands;
    for (const DyadicBand& b : DyadicBands(height, width, levels))
        bands.push_back({b.name, b.cells, 1.0 / norm(b, height, width)});
    return bands;
}

Coefficients Cdf53Coefficients(std::span<const std::uint8_t> picture, std::int32_t height, std::int32_t width,
                               std::int32_t levels)
{
    // Shared because the lossless function below outlives this call: copies of the Coefficients
    // then hold one vector of integers among them instead of one each.
    auto integers = std::make_shared<std::vector<std::int32_t>>(
        picture.begin(), picture.begin() + std::ptrdiff_t(std::size_t(height) * std::size_t(width)));
    Cdf53Forward(*integers, height, width, levels);
    Coefficients c;
    c.height = height;
    c.width = c.cols = width;
    c.values.assign(integers->begin(), integers->end());
    c.bands = WaveletBands(height, width, levels, Cdf53SynthesisNorm);
    // Dequantized values are no integers: rounded to the nearest ones, the
    // reversible inverse undoes the forward's own rounding exactly, where
    // the linear inverse would leave it in the picture as an error of its own.
    // Adding and taking away 1.5 * 2^52 rounds a value below 2^51 in
    // magnitude to the nearest integer, halves to even, without a library
    // call (the coefficients of 8-bit pictures are far smaller).
    c.reconstruct = [height, width, levels](std::vector<double>& values, std::vector<double>& picture) {
        std::vector<std::int32_t> work(values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            work[i] = std::int32_t((values[i] + 0x1.8p52) - 0x1.8p52);
        Cdf53Inverse(work, height, width, levels);
        picture.assign(work.begin(), work.end());
    };
    // The inverse works in place, so it runs on a copy; the kept integers stay coefficients and
    // the function can be called again.
    c.lossless = [integers, height, width, levels] {
        std::vector<std::int32_t> work = *integers;
        Cdf53Inverse(work, height, width, levels);
        return std::vector<double>(work.begin(), work.end());
    };
    return c;
}

Coefficients Cdf97Coefficients(std::span<const std::uint8_t> picture, std::int32_t height, std::int32_t width,
                               std::int32_t levels)
{
    Coefficients c;
    c.height = height;
    c.width = c.cols = width;
    c.values.assign(picture.begin(), picture.begin() + std::ptrdiff_t(std::size_t(height) * std::size_t(width)));
    Cdf97Forward(c.values, height, width, levels);
    c.bands = WaveletBands(height, width, levels, Cdf97SynthesisNorm);
    // The inverse overwrites `values`, and the swap then hands that buffer over without copying.
    // Afterwards `values` holds whatever `picture` held before, so a caller must refill it before
    // the next reconstruction.
    c.reconstruct = [height, width, levels](std::vector<double>& values, std::vector<double>& picture) {
        Cdf97Inverse(values, height, width, levels);
        picture.swap(values);
    };
    return c;
}

// The values cover whole 8 x 8 blocks while height and width stay the picture's: a picture 20 high
// and 10 wide has 24 x 16 values, so cols is 16 and the bands are laid out for 3 x 2 blocks. The
// basis is orthonormal, hence the factor 1 for each band.
Coefficients Dct8Coefficients(std::span<const std::uint8_t> picture, std::int32_t height, std::int32_t width)
{
    Coefficients c;
    c.height = height;
    c.width = width;
    c.cols = Dct8PaddedSide(width);
    c.values = Dct8Forward(picture, height, width);
    for (const DyadicBand& b : BlockFrequencyBands(Dct8PaddedSide(height) / 8, c.cols / 8))
        c.bands.push_back({b.name, b.cells, 1.0});
    c.reconstruct = [height, width](std::vector<double>& values, std::vector<double>& picture) {
        Dct8Inverse(values, height, width, picture);
    };
    return c;
}

} // namespace

// The switch has no default, so that a compiler can warn when an enumerator is added without a
// name. The views point to string literals and stay valid for the whole run.
std::string_view TransformName(Transform transform)
{
    switch (transform) {
    case Transform::Haar:
        return "haar";
    case Transform::Cdf53:
        return "cdf53";
    case Transform::Cdf97:
        return "cdf97";
    case Transform::Dct8:
        return "dct8";
    }
    return "";
}

std::vector<Transform> AllTransforms()
{
    return {std::begin(Every), std::end(Every)};
}

std::vector<Transform> ParseTransforms(std::string_view names)
{
    std::vector<Transform> chosen;
    std::size_t start = 0;
    // The test is <= so that the empty piece after a trailing comma is still looked at: for
    // "haar," the second round starts at 5, the size, finds an empty name and refuses it. Empty
    // text is refused the same way.
    while (start <= names.size()) {
        std::size_t end = names.find(',', start);
        if (end == std::string_view::npos)
            end = names.size();
        const std::string name = std::string(sys::TrimmedSpaces(names.substr(start, end - start)));
        start = end + 1;
        // Spaces around a name are dropped, but the match is exact, capitals included.
        const auto found = std::find_if(std::begin(Every), std::end(Every),
                                        [&name](Transform t) { return TransformName(t) == name; });
        if (found == std::end(Every))
            throw Refusal("\"" + name + "\" is not a transform the lab compares: choose among " + ListOfNames()
                          + ", separated by commas.");
        // A repeated name is dropped and the first place kept: "dct8,haar,dct8" gives dct8, haar.
        if (std::find(chosen.begin(), chosen.end(), *found) == chosen.end())
            chosen.push_back(*found);
    }
    return chosen;
}

std::int32_t ParseLevels(std::string_view text)
{
    const std::string t(sys::TrimmedSpaces(text));
    // Four digits at most keep std::stoi far from overflow. Signs and decimal points are refused,
    // leading zeros are accepted: "0003" is 3.
    const bool digits = !t.empty() && t.size() <= 4 && std::all_of(t.begin(), t.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    // The digits are tested first, so std::stoi is not reached with text it would throw its own
    // exception for.
    if (!digits || std::stoi(t) < 1)
        throw Refusal("The levels must be a whole number from 1, such as 3: \"" + std::string(text)
                      + "\" is not one.");
    return std::stoi(t);
}

void CheckLevels(std::span<const Transform> transforms, std::int32_t levels, std::int32_t height,
                 std::int32_t width)
{
    if (height <= 0 || width <= 0)
        return;
    for (const Transform t : transforms) {
        if (t == Transform::Dct8)
            continue;
        // The limit is worked out per transform, since Haar and the dyadic wavelets count theirs
        // with different functions. The first transform over its limit ends the check.
        const std::int32_t most = MaxLevelsOf(t, height, width);
        if (levels > most)
            throw Refusal(std::string(TransformName(t)) + " takes at most " + std::to_string(most) + " level"
                          + (most == 1 ? "" : "s") + " on this " + std::to_string(width) + " × "
                          + std::to_string(height) + " picture: " + std::to_string(levels)
                          + " were asked for. Each level halves both sides, and each side must keep 2 "
                            "samples or more to be split.");
    }
}

Coefficients CoefficientsOf(Transform transform, std::span<const std::uint8_t> picture, std::int32_t height,
                            std::int32_t width, std::int32_t levels)
{
    // The signs are tested before the conversions to std::size_t, where a negative side would
    // become huge, and the product is taken in std::size_t rather than in 32 bits. A longer span
    // is accepted; the builders read its first height x width samples.
    if (height <= 0 || width <= 0 || picture.size() < std::size_t(height) * std::size_t(width))
        throw Refusal("There is no picture to compare the transforms on yet: open one first.");
    CheckLevels(std::span(&transform, 1), levels, height, width);
    switch (transform) {
    case Transform::Haar:
        return HaarCoefficients(picture, height, width, levels);
    case Transform::Cdf53:
        return Cdf53Coefficients(picture, height, width, levels);
    case Transform::Cdf97:
        return Cdf97Coefficients(picture, height, width, levels);
    case Transform::Dct8:
        return Dct8Coefficients(picture, height, width);
    }
    return {};
}

std::vector<TransformCurve> CompareTransforms(std::span<const std::uint8_t> picture, std::int32_t height,
                                              std::int32_t width, std::span<const std::uint8_t> reference,
                                              std::span<const Transform> transforms, std::int32_t levels,
                                              const std::function<bool(std::size_t done)>& goOn)
{
    if (height <= 0 || width <= 0 || picture.size() < std::size_t(height) * std::size_t(width))
        throw Refusal("There is no picture to compare the transforms on yet: open one first.");
    // The whole list is checked before the first curve is begun, so a limit broken by the last
    // transform does not cost the work of those before it.
    CheckLevels(transforms, levels, height, width);
    const unsigned threads = CurveThreads();
    std::vector<TransformCurve> curves;
    // Points of the curves already finished, so that goOn sees one running count: after a first
    // curve of 10 points, the third point of the second is reported as 13.
    std::size_t before = 0;
    bool stopped = false;
    for (const Transform t : transforms) {
        if (stopped)
            break;
        TransformCurve curve{t, t == Transform::Dct8 ? 0 : levels, {}};
        const Coefficients c = CoefficientsOf(t, picture, height, width, levels);
        // Once goOn has said no, `stopped` stays true: it ends this curve through the return value
        // and the loop over the transforms at its next round. The points made so far are still
        // stored.
        curve.points = RateDistortion(c, reference, threads, [&](std::size_t done) {
            if (goOn && !goOn(before + done))
                stopped = true;
            return !stopped;
        });
        // The size must be read before the curve is moved into the list.
        before += curve.points.size();
        curves.push_back(std::move(curve));
    }
    return curves;
}

} // namespace vantorel::lab
