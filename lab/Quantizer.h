// The uniform dead-zone quantizer of step D on the orthonormal scale
// (lab/Scales.h): a value c becomes the symbol q = sign(c) floor(|c| / D),
// and back c' = 0 for q = 0, otherwise sign(q) (|q| + 1/2) D, the middle of
// its cell. The cell of 0 is (-D, D), twice as wide as the others: the dead
// zone that sends the many small details to 0.
//
// The quantize click of the lab (lab/Steps.h's QuantizeStep)
// puts the dequantized values back into the plane in listed terms.
#pragma once

#include "workbench/Reconstruction.h"
#include "workbench/Workbench.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>

namespace vantorel::lab {

// A step as the user typed it: a positive decimal ("16", "2.5", ".5").
// Throws Refusal naming the text for anything else (0, a sign, "2,5").
double ParseStep(std::string_view text);

// q = sign(c) floor(|c| / D), for a finite c and D > 0. The quotient is
// rounded once, in double, and floor of a rounded quotient is what every
// count of this layer uses (lab/Entropy.h relies on it being monotone in
// |c|). A quotient beyond 2^53 (a step below 2^-40 of an 8-bit picture's
// largest value) saturates there, so that every symbol is an exact double.
// Inline: the curves quantize every coefficient at every step. FloorOfQuotient
// is floor(|c| / D), saturated at 2^53.
inline double FloorOfQuotient(double c, double step)
{
    // Without a branch or a library call, so that a band's loop vectorizes
    // on the baseline x86-64 this is built for (std::floor is a call there).
    // Saturated at 2^53, x is an integer from 2^52 on (its unit in the last
    // place is 1 or more). Below 2^52, adding and taking away 2^52 rounds x
    // to its nearest integer r (the sum's unit in the last place is 1), and
    // floor(x) is r, or r - 1 where r rounded up.
    const double x = std::min(std::fabs(c) / step, 0x1p53);
    const double r = (x + 0x1p52) - 0x1p52;
    const double below = r > x ? r - 1.0 : r;
    return x < 0x1p52 ? below : x;
}
inline std::int64_t Quantize(double c, double step)
{
    const double q = FloorOfQuotient(c, step);
    return std::int64_t(c < 0 ? -q : q);
}
// 0 for q = 0, otherwise sign(q) (|q| + 1/2) D.
inline double Dequantize(std::int64_t q, double step)
{
    if (q == 0)
        return 0;
    const double magnitude = (std::fabs(double(q)) + 0.5) * step;
    return q < 0 ? -magnitude : magnitude;
}
// Dequantize(Quantize(c, step), step), in one go for a whole band.
inline double Requantize(double c, double step)
{
    const double q = FloorOfQuotient(c, step);
    const double magnitude = q > 0 ? (q + 0.5) * step : 0.0;
    // Adding +0 makes a -0 (a small negative value's) +0, as Dequantize
    // gives it.
    return std::copysign(magnitude, c) + 0.0;
}

// Every cell of the plane's bands (each band of the statistics, the means
// and the cells that still hold the picture too; a zeroed cell holds 0 and
// stays 0) quantized and dequantized on the orthonormal scale, written back
// in listed terms (the value divided by the band's factor, rounded once to
// float). Nothing else changes.
void QuantizePlane(Workbench& bench, double step);
void QuantizePlane(PlaneCopy& plane, double step);

// The change QuantizeStep makes, for the click.
std::function<void(Workbench&)> PlaneQuantizer(double step);

} // namespace vantorel::lab
