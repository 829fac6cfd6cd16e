// The wavelet lab's figures of one plane (its band statistics and the error
// of the picture that undoing its levels gives) and the thread that
// computes them away from the windows' thread: at 4096 x 4096 they take a
// quarter of a second, which no click should wait for.
//
// The worker sees nothing of the workbench or the windows: each job holds
// its own copy of the plane (workbench/Experiments.h's PlaneCopy) and the
// reference's gray levels, which nothing changes once made. Where no thread
// can be started (a process limit), Submit says so and the window computes
// the job itself.
#pragma once

#include "app/JobThread.h"
#include "lab/Statistics.h"
#include "lab/TypedNumber.h"
#include "lab/Thresholds.h"
#include "workbench/Reconstruction.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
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
    // too) in place of `plane`: the window copies the plane once, and the
    // reconstruction is made from it on the worker's thread.
    std::shared_ptr<const PlaneCopy> shared;
    // The reference's gray levels, plane.height x plane.width, shared
    // read-only; none: no error is computed.
    std::shared_ptr<const std::vector<std::uint8_t>> reference;

    // The histogram the plots show. `band`: the band as the statistics name
    // it; empty, or a name the plane no longer has: the largest-energy
    // detail band of level 1, else the first row.
    std::uint64_t histogramTicket = 0;
    std::string band;
    // Keep largest % chosen: the share typed, whose threshold the histogram
    // marks.
    std::optional<Decimal> keepShare;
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
    // The share asked for, and the threshold it comes to.
    std::optional<Decimal> keepShare;
    std::optional<double> keepThreshold;
};

struct LabFigures {
    std::uint64_t ticket = 0;
    std::vector<BandStatistics> statistics;
    // None without a reference of the plane's size.
    std::optional<ReconstructionError> error;
    // Why there are no figures (a memory shortage); empty when there are.
    std::string failure;
    // A job of the histogram alone: no statistics and no error.
    bool histogramOnly = false;
    std::uint64_t histogramTicket = 0;
    std::optional<BandHistogram> histogram;
};

// The band the histogram shows by default: the largest-energy detail band of
// level 1 (the first in the rows' order among equals), else the first row;
// empty without rows.
std::string DefaultHistogramBand(const std::vector<BandStatistics>& rows);

// The figures of `job`, on the calling thread; its copy of the plane becomes
// the reconstruction, so that no plane's memory is taken afresh (on another
// thread than the window's, the allocator would give pages never touched,
// slow to fault in, at every job). A memory shortage is told in `failure`,
// never thrown.
LabFigures ComputeLabFigures(LabJob job);

class LabWorker {
public:
    // `deliver` is called on `receiver`'s thread with each job's figures;
    // `receiver` outlives the worker.
    LabWorker(QObject* receiver, std::function<void(LabFigures)> deliver);
    // Drops a job still waiting and waits for the one being computed.
    ~LabWorker();
    LabWorker(const LabWorker&) = delete;
    LabWorker& operator=(const LabWorker&) = delete;

    // Hands `job` to the thread (started at the first job), in place of a
    // job still waiting for it. False, with `job` left as it was, when no
    // thread can be started: the caller computes it.
    bool Submit(LabJob& job);

    // How many jobs the thread has computed and sent their figures on their way.
    std::uint64_t Finished() const { return finished_.load(); }
    // As where no thread can be started: Submit refuses every job (tests).
    void RefuseThreads(bool refuse) { refuseThreads_ = refuse; }
    // Called on the worker's thread with each job before it is computed
    // (tests: a latch that holds a job, as CurveWorker::BeforeEachPoint).
    // Set it before the first Submit.
    std::function<void(const LabJob&)> BeforeEachJob;

private:
    void Run(LabJob&& job);

    Mail mail_;
    std::function<void(LabFigures)> deliver_;
    bool refuseThreads_ = false;
    std::atomic<std::uint64_t> finished_{0};
    JobThread<LabJob> thread_; // last: it ends before anything it uses
};

} // namespace vantorel
