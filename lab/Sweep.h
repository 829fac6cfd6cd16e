// The threshold sweep: the reconstruction's error against T for a hard and
// a soft threshold on the orthonormal scale, the same T for every detail
// band. Points come from the sums of lab/ErrorSums.h where those are exact
// (soft ones where T has few significant bits, as the sweep's T have);
// any other is a threshold on a copy of the plane and a reconstruction.
#pragma once

#include "workbench/Reconstruction.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::lab {

// The T of the sweep, orthonormal: 0, s, 2s, ... up to the first at or
// above 4σ, s the largest step of three significant bits (m · 2^e, m from
// 4 to 7) not above 4σ / 20: from 21 to 27 values, at least 20 steps. Such
// a T keeps the soft threshold's values exact in single precision, so its
// points come from sums too. σ must be positive and finite.
std::vector<double> SweepThresholds(double sigma);

struct SweepRow {
    double threshold = 0; // orthonormal
    ReconstructionError hard, soft; // mse and psnr; maxAbsError NaN where sums gave it
};

// One row per threshold, against `reference` (height x width gray levels).
// `goOn` is asked before each soft point with the number of rows done;
// false stops, and the rows done are returned. The plane must hold details
// (RequireDetails).
std::vector<SweepRow> ThresholdSweep(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                     std::span<const double> thresholds,
                                     const std::function<bool(std::size_t done)>& goOn = {});

// The row of the highest PSNR of each rule (the first of equals).
std::size_t BestHardRow(std::span<const SweepRow> rows);
std::size_t BestSoftRow(std::span<const SweepRow> rows);

// threshold,hard_mse,hard_psnr_db,soft_mse,soft_psnr_db: one line per row.
std::string SweepCsv(std::span<const SweepRow> rows);

} // namespace vantorel::lab
