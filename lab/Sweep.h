// The threshold sweep: the reconstruction's error against T for a hard and
// a soft threshold on the orthonormal scale, the same T for every detail
// band. Hard points come from the sums of lab/ErrorSums.h where those are
// exact; soft points (whose shrunk values round) and any other are each a
// threshold on a copy of the plane and a reconstruction.
#pragma once

#include "workbench/Experiments.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace vantorel::lab {

// The T of the sweep: 0 to 4σ in 20 equal steps (21 values), orthonormal.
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
