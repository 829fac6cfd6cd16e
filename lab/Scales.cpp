#include "lab/Scales.h"

#include <cmath>

namespace vantorel::lab {

bool IsDetailBand(Band band)
{
    return band.kind == BandKind::Across || band.kind == BandKind::Down || band.kind == BandKind::Diagonal;
}

double OrthonormalFactor(Band band)
{
    // A level count fits an int32 and 2^level stays exact in a double up to
    // 2^1023; a plane of any size this program opens has far fewer levels.
    if (IsDetailBand(band) || band.kind == BandKind::Means)
        return std::ldexp(1.0, band.level);
    return 1.0;
}

double ToListed(double orthonormal, Band band)
{
    return orthonormal / OrthonormalFactor(band);
}

double ToOrthonormal(double listed, Band band)
{
    return listed * OrthonormalFactor(band);
}

} // namespace vantorel::lab
