// The wavelet lab's figures of one plane: its band statistics, the error of
// the picture that undoing its levels gives, and the histogram of one band
// with the threshold a keep comes to. No GUI: the lab's window computes them
// on a thread of its own (app/lab/LabWorker.h), or itself where none can start.
#pragma once

#include "lab/Statistics.h"
#include "lab/Thresholds.h"
#include "lab/TypedNumber.h"
#include "output/Bands.h"
#include "workbench/Reconstruction.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

struct LabJob {
    // Which request of the window this is: figures of an older one are dropped.
    std::uint64_t ticket = 0;
    PlaneCopy plane;
    // Or a copy shared read-only (the lab's curve and histograms read it
    // too) in place of `plane`: the window copies the plane once, and it is
    // copied once more for the reconstruction, where the figures are computed.
    std::shared_ptr<const PlaneCopy> shared;
    // The reference's gray levels, plane.height x plane.width, shared
    // read-only; none: no error is computed.
    std::shared_ptr<const std::vector<std::uint8_t>> reference;

    // The histogram the plots show. `band`: the band as the statistics name
    // it; empty, or a name the plane no longer has: the largest-energy
    // detail band of level 1, else the first row.
    std::uint64_t histogramTicket = 0;
    std::string band;
    // A keep chosen: the share typed, whose threshold the histogram marks,
    // and the scale it ranks on.
    std::optional<TypedNumber> keepShare;
    ValueScale keepScale = ValueScale::Orthonormal;
    // The histogram alone, of a plane whose statistics the window has: the
    // blocks of `band` are named, and nothing else is computed.
    bool histogramOnly = false;
    std::vector<BandBlock> blocks;
};

// The values of one band in bins (HistogramOf), and the threshold keep
// comes to when it was asked for.
struct BandHistogram {
    std::string band;
    std::vector<HistogramBin> bins;
    // The share asked for, and the threshold it comes to on `keepScale`.
    std::optional<TypedNumber> keepShare;
    ValueScale keepScale = ValueScale::Orthonormal;
    std::optional<double> keepThreshold;
    // What takes a value of this band from the orthonormal scale to the
    // listed one the bins are in: 1 / 2^j for a band of level j, 1 for the
    // picture (lab/Scales.h).
    double listedPerOrthonormal = 1;
};

struct LabFigures {
    std::uint64_t ticket = 0;
    std::vector<BandStatistics> statistics;
    // None without a reference of the plane's size.
    std::optional<ReconstructionError> error;
    // The same for the reconstruction's 8-bit picture (lab/EightBit.h).
    std::optional<ReconstructionError> eightBitError;
    // Why there are no figures (a memory shortage); empty when there are.
    std::string failure;
    // σ̂ from HH1 (lab/Noise.h), orthonormal; or why there is none.
    std::optional<double> sigma;
    std::string sigmaRefusal;
    // A job of the histogram alone: no statistics and no error.
    bool histogramOnly = false;
    std::uint64_t histogramTicket = 0;
    std::optional<BandHistogram> histogram;
};

// The band the histogram shows by default: the largest-energy detail band of
// level 1 (the first in the rows' order among equals), else the first row;
// empty without rows.
std::string DefaultHistogramBand(const std::vector<BandStatistics>& rows);

// The figures of `job`, on the calling thread. A copy of its own (`plane`)
// becomes the reconstruction, so that no plane's memory is taken afresh (on
// another thread than the window's, the allocator would give pages never
// touched, slow to fault in, at every job); a shared one is copied for it.
// A memory shortage is told in `failure`, never thrown.
LabFigures ComputeLabFigures(LabJob job);


} // namespace vantorel
