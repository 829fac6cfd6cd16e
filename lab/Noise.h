// Thresholds from the noise, as a wavelet course sets them: the noise's
// standard deviation estimated from the finest diagonal band, the universal
// threshold (VisuShrink) and BayesShrink's threshold per band. Every number
// here is on the orthonormal scale (lab/Scales.h) and in gray levels; the
// rules are scikit-image's denoise_wavelet's, told at each function.
#pragma once

#include "lab/Thresholds.h"
#include "workbench/Reconstruction.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::lab {

// z: the 75th percentile of the standard normal distribution (often written
// 0.6745), scipy.stats.norm.ppf(0.75) to the last bit of a double.
inline constexpr double NormalQuartile = 0.6744897501960817;

// A σ the user typed (--sigma, the lab's field): a positive decimal number
// in gray levels. Throws Refusal for anything else (0, a sign, an exponent).
double ParseSigma(std::string_view text);

// σ̂ = median(|HH1| * 2) / z over the level-1 HH band's cells that are not
// 0, on the orthonormal scale (listed HH1 values times 2). The zeros are left
// out as scikit-image's estimate leaves them out (a cell exactly 0 is taken
// for a masked region); the median of an even count is the mean of the two
// middle magnitudes, as numpy's. Throws Refusal when the plane holds no
// level-1 HH cell (no level, a first level under 2 x 2 pixels, an inverse
// that undid no level) or when every HH1 cell is 0.
double EstimatedSigma(const PlaneCopy& plane);

// The universal threshold σ √(2 ln N), N the picture's pixel count.
double UniversalThreshold(double sigma, std::uint64_t pixels);

// One detail band's figures of the noise table (noise=FILE): the σ used, the
// universal T and the band's BayesShrink T.
struct NoiseRow {
    Band band;
    std::string name; // "HL2", ...
    double sigma = 0, universal = 0, bayes = 0;
};
// One row per detail band, in the statistics' order (deepest level first,
// HL, LH, HH). BayesShrink: T_b = σ² / σ_X,b with σ_X,b = √max(mean of the
// band's squared orthonormal values − σ², 0); infinity where σ_X,b is 0 (the
// band is zeroed whole). scikit-image writes σ² / √max(… − σ², ε), ε the
// double's 2.2e-16, the same cut for every coefficient below σ² · 6.7e7.
// Throws Refusal when the plane holds no detail band (RequireDetails' words).
std::vector<NoiseRow> NoiseRowsOf(const PlaneCopy& plane, double sigma);

// The thresholds of each rule for ApplyBandThresholds: the universal T for
// every detail band, or each band's BayesShrink T.
std::vector<BandThreshold> UniversalThresholds(std::span<const NoiseRow> rows);
std::vector<BandThreshold> BayesThresholds(std::span<const NoiseRow> rows);

// band,sigma,universal,bayes: one line per row, "inf" for a band zeroed whole.
std::string NoiseCsv(std::span<const NoiseRow> rows);

} // namespace vantorel::lab
