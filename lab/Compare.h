// The same experiment with rivals: a picture coded by the workbench's Haar
// levels and by the transforms of JPEG and JPEG 2000, each on a copy,
// quantized at the same sequence of steps (lab/RateDistortion.h), its rate
// against its error. None of it touches the workbench.
//
//   haar   the workbench's own Haar levels on the orthonormal scale
//          (lab/Scales.h), reconstructed by the program's inverse levels;
//   cdf53  the reversible 5/3 of JPEG 2000 (lab/Cdf53.h): step 1 codes its
//          integers as they are and gives the picture back exactly; at
//          other steps the dequantized values are rounded to integers and
//          the reversible inverse gives the picture;
//   cdf97  the irreversible 9/7 of JPEG 2000 (lab/Cdf97.h);
//   dct8   the 8 x 8 block DCT of JPEG (lab/Dct8.h), each of its 64
//          frequencies a band with a model of its own.
//
// One step D for every band: the orthonormal transforms quantize each band
// with D itself; the biorthogonal wavelets, whose basis functions are not
// of norm 1, quantize each band with D divided by the norm of its synthesis
// function (the inverse of a unit coefficient of that band), so that a step
// costs about the same squared error per coefficient in every band.
#pragma once

#include "lab/RateDistortion.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace vantorel::lab {

enum class Transform { Haar, Cdf53, Cdf97, Dct8 };

// "haar", "cdf53", "cdf97", "dct8".
std::string_view TransformName(Transform transform);
// All four, in that order.
std::vector<Transform> AllTransforms();

// Names separated by commas ("haar,dct8"), each once, in the order given.
// Throws Refusal for a name not in the list (naming the list) or none.
std::vector<Transform> ParseTransforms(std::string_view names);
// A count of levels, a whole number from 1. Throws Refusal otherwise.
std::int32_t ParseLevels(std::string_view text);

// Throws Refusal, naming the limit, when `levels` is more than a wavelet of
// `transforms` can take on a height x width picture (the 8 x 8 DCT has no
// levels); nothing for a picture with no pixels, which CompareTransforms
// refuses.
void CheckLevels(std::span<const Transform> transforms, std::int32_t levels, std::int32_t height,
                 std::int32_t width);

// The coefficients of a height x width picture (gray levels, row by row)
// under one transform; `levels` for the wavelets.
Coefficients CoefficientsOf(Transform transform, std::span<const std::uint8_t> picture, std::int32_t height,
                            std::int32_t width, std::int32_t levels);

struct TransformCurve {
    Transform transform = Transform::Haar;
    std::int32_t levels = 0; // 0 for dct8
    std::vector<RdPoint> points;
};

// Each transform's curve in turn, errors against `reference` (height x
// width, row by row: the picture itself, or a clean one beside a noisy
// picture). Refused with nothing computed for a picture with no pixels (no
// picture opened yet) and for too many levels (CheckLevels). The work is
// shared out among sys::UsableCpus() threads. `goOn(points done)`, asked
// between points, stops it with the curves so far when false.
std::vector<TransformCurve> CompareTransforms(std::span<const std::uint8_t> picture, std::int32_t height,
                                              std::int32_t width, std::span<const std::uint8_t> reference,
                                              std::span<const Transform> transforms, std::int32_t levels,
                                              const std::function<bool(std::size_t done)>& goOn = {});

} // namespace vantorel::lab
