// The two scales a value of the working plane can be read in.
//
// Listed: the values the listing shows and the plane holds. Each level takes
// means and half-differences, a factor 1/2 along the rows and 1/2 down the
// columns, so a cell made by level j is 2^-j of what an orthonormal Haar
// transform holds there.
//
// Orthonormal: what PyWavelets' wavedec2(x, "haar") holds: a detail of level
// j times 2^j, the means LL<n> times 2^n. A cell that still holds the
// picture (or a cell of an inverse that undid no level) is its own value.
// Ranking, thresholds and quantizers of a wavelet course work on this scale:
// there, every coefficient's square is the energy it carries.
#pragma once

#include "output/Bands.h"

#include <cstdint>

namespace vantorel::lab {

// The factor that takes a cell of `band` from the listed scale to the
// orthonormal one: 2^level for a detail band and for the means, 1 otherwise
// (a zeroed cell holds 0 on both scales).
double OrthonormalFactor(Band band);

// A value of `band` on the orthonormal scale read on the listed one (a
// threshold T of level j is T / 2^j there), and back.
double ToListed(double orthonormal, Band band);
double ToOrthonormal(double listed, Band band);

// Whether `band` is a detail band: HL, LH or HH of some level.
bool IsDetailBand(Band band);

} // namespace vantorel::lab
