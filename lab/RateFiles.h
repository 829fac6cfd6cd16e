// The lab's rates as CSV text, as vantorel-batch's rate=, rd= and compare=
// write them: the conventions of lab/CsvFiles.h (a header line, LF
// line ends, integers for counts, the shortest decimal that reads back for
// the rest, "inf" for an infinite PSNR).
#pragma once

#include "lab/Compare.h"
#include "lab/RateDistortion.h"

#include <span>
#include <string>
#include <string_view>

namespace vantorel::lab {

// band,count,step,entropy_bits,bits: a line per band; then "total" (the
// picture's pixels, the step, the bits per pixel, the bits) and "picture"
// (its pixels, step 1: the gray levels as they are, their entropy, its
// bits).
std::string RateCsv(const PictureRate& rate, double step);

// transform,step,bpp,mse,psnr_db: a line per point (the exact error), the
// header first unless `header` is false.
std::string RdCsv(std::string_view transform, std::span<const RdPoint> points, bool header = true);

// The same for every curve, one header.
std::string CompareCsv(std::span<const TransformCurve> curves);

} // namespace vantorel::lab
