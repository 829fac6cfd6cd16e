/*
 * Quantizes a plane in place, band by band. Both QuantizePlane overloads, for the workbench and
 * for a plane copy, hand their cells, stride and levels to one shared loop, so a click and a
 * computed curve change values in the same way. ParseStep checks a typed step beforehand; the loop
 * itself relies on a step above 0.
 */
#include "lab/Quantizer.h"

#include "lab/Scales.h"
#include "lab/TypedNumber.h"
#include "output/Bands.h"
#include "sys/Ascii.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace vantorel::lab {

double ParseStep(std::string_view text)
{
    const std::string_view trimmed = sys::TrimmedSpaces(text);
    const std::optional<TypedNumber> step = ParseTypedNumber(trimmed);
    if (!step)
        throw Refusal("The quantizer's step must be a positive decimal number such as 16 or 2.5: \""
                      + std::string(text) + "\" is not one.");
    if (step->digits == 0 || !(step->value > 0))
        throw Refusal("The quantizer's step must be above 0: \"" + std::string(text)
                      + "\" would put every value in one cell.");
    return step->value;
}

namespace {

void QuantizeCells(float* cells, std::size_t stride, std::int32_t height, std::int32_t width, const LevelStack& stack,
                   double step)
{
    for (const BandBlock& b : BandLayout(height, width, stack)) {
        const double factor = OrthonormalFactor(b.band);
        for (std::int32_t r = b.top; r < b.top + b.rows; ++r) {
            float* row = cells + std::size_t(r) * stride + std::size_t(b.left);
            // A listed 21 in a band of factor 2 with step 16 becomes 42, falls in cell 2, comes
            // back as 40 and is stored as 20.
            for (std::int32_t c = 0; c < b.columns; ++c)
                row[c] = float(Requantize(double(row[c]) * factor, step) / factor);
        }
    }
}

} // namespace

void QuantizePlane(Workbench& bench, double step)
{
    // This check comes before the plane's data pointer is used.
    RequirePlanes(bench);
    QuantizeCells(bench.CoefPlane.data(), bench.CoefStride(), bench.ImageHeight, bench.ImageWidth, bench.Stack, step);
}

void QuantizePlane(PlaneCopy& plane, double step)
{
    QuantizeCells(plane.cells.data(), std::size_t(plane.cols), plane.height, plane.width, plane.stack, step);
}

std::function<void(Workbench&)> PlaneQuantizer(double step)
{
    // The step is captured by value, so the returned function can outlive this call.
    return [step](Workbench& bench) { QuantizePlane(bench, step); };
}

} // namespace vantorel::lab
