// What a picture costs in bits at a given quality: the zeroth-order rate of
// each band's quantized symbols (lab/Entropy.h), the bits per pixel they
// add up to, and the error of the picture the dequantized values give, for
// the workbench's plane as it stands and for any transform's coefficients
// (lab/Compare.h gives the rivals'). The curve of rate against distortion
// tries a sequence of steps, each on a copy.
//
// The steps are D_k = 2^(k/2), k = 0, 1, 2, ... (1, 1.41, 2, 2.83, ...):
// at least 12 of them, and on until the rate falls below 0.1 bit per pixel.
// At a step above every magnitude all symbols are 0 and the rate is 0, so
// the sequence ends; it stops at k = 60 in any case.
#pragma once

#include "lab/Subbands.h"
#include "workbench/Reconstruction.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::lab {

// The error of a reconstruction against the reference, as it is (in
// double) and as an 8-bit picture would hold it: each value rounded to the
// nearest integer (halves away from 0) and clipped to 0..255.
struct PictureError {
    ReconstructionError exact, eightBit;
};
// A reconstructed value as the 8-bit picture holds it: clipped to 0..255,
// then rounded halves up, which in [0, 255] truncating v + 1/2 does; the
// same as rounding halves away from 0, then clipping.
inline std::uint8_t EightBitOf(double v)
{
    return std::uint8_t(std::int32_t(std::clamp(v, 0.0, 255.0) + 0.5));
}
PictureError ErrorsOf(std::span<const double> reconstruction, std::span<const std::uint8_t> reference);

// One band's symbols at its step.
struct BandRate {
    std::string name;
    std::uint64_t count = 0;
    double step = 0;        // the band's own step
    double entropyBits = 0; // bits per symbol
    double bits = 0;        // count * entropyBits
};

struct PictureRate {
    std::vector<BandRate> bands;
    std::uint64_t pixels = 0;
    double bits = 0;         // the bands' bits
    double bitsPerPixel = 0; // bits / pixels
    // The picture's own gray levels: their zeroth-order entropy (bits per
    // pixel) and the raw picture's 8 bits per pixel.
    double pictureEntropy = 0;
    double rawBitsPerPixel = 8;
    // 8 / bitsPerPixel; infinity when every symbol is 0.
    double CompressionRatio() const;
};

// The plane as it stands, quantized at `step` (lab/Quantizer.h, on the
// orthonormal scale): a band per row of the statistics (StatisticsOf), the
// entropy of the opened picture's gray levels `picture`, and the error of
// the reconstruction from the dequantized values (every level undone on its
// own block, as "-HAAR" undoes it) against `reference`.
struct PlaneRate {
    PictureRate rate;
    PictureError error;
};
PlaneRate RateOfPlane(const PlaneCopy& plane, double step, std::span<const std::uint8_t> picture,
                      std::span<const std::uint8_t> reference);

// A band of a transform's coefficients: its cells and the factor of its
// step, D * stepScale (1 / the norm of its synthesis function for the
// biorthogonal wavelets, 1 for orthonormal transforms).
struct CodedBand {
    std::string name;
    StridedBlock cells;
    double stepScale = 1;
};

// A picture's coefficients under some transform and the way back.
struct Coefficients {
    std::int32_t height = 0, width = 0; // the picture's
    std::int32_t cols = 0;              // the coefficient plane's row stride
    std::vector<double> values;
    std::vector<CodedBand> bands;
    // The picture (height x width) from dequantized coefficients into
    // `picture`; it may change `values` or swap the two.
    std::function<void(std::vector<double>& values, std::vector<double>& picture)> reconstruct;
    // For an integer transform that reconstructs exactly (the 5/3): step 1
    // codes the integers as they are, with no quantization and no half-step
    // offset, and this gives the picture back from `values` as they are.
    std::function<std::vector<double>()> lossless;
};

// One point of a rate-distortion curve.
struct RdPoint {
    double step = 0;
    double bitsPerPixel = 0;
    PictureError error;
    bool lossless = false; // the integers coded as they are
};

// The steps the curve tries, as the head comment says, chosen from the
// rates of `coefficients` (counted from their histograms, lab/Entropy.h).
// `threads` share out the work; `goOn(points done)` is asked between points
// (from any thread, one at a time) and false ends the curve with the points
// done so far, in step order.
std::vector<RdPoint> RateDistortion(const Coefficients& coefficients, std::span<const std::uint8_t> reference,
                                    unsigned threads,
                                    const std::function<bool(std::size_t done)>& goOn = {});

// The picture the coefficients give at step D (the bands quantized and
// dequantized with D times their stepScale, then the way back), or as they
// are when `lossless` (for Coefficients with a lossless way back): what a
// curve's point measures, for a window to show. `values` and `picture` are
// the caller's buffers, kept from call to call; the picture is height x
// width, in double (ErrorsOf rounds and clips it for the 8-bit figures).
void ReconstructionAt(const Coefficients& coefficients, double step, bool lossless, std::vector<double>& values,
                      std::vector<double>& picture);

// The plane as it stands as a transform's coefficients: its cells on the
// orthonormal scale, a band per row of the statistics.
Coefficients CoefficientsOfPlane(const PlaneCopy& plane);

// The PSNR (exact) at `bitsPerPixel`, interpolated linearly in bits per
// pixel between the two points nearest to it on either side; nothing when
// the curve does not reach that rate on both sides, or when one of those two
// points has no error (an infinite PSNR).
std::optional<double> PsnrAtRate(std::span<const RdPoint> curve, double bitsPerPixel);

} // namespace vantorel::lab
