// The thread that computes the wavelet lab's figures of one plane
// (lab/Figures.h) away from the windows' thread: at 4096 x 4096, one level,
// they take 67 ms (docs/performance.md), which no click should wait for.
//
// The worker sees nothing of the workbench or the windows: each job holds a
// copy of the plane (workbench/Reconstruction.h's PlaneCopy) and the
// reference's gray levels, which nothing changes once made. The window's
// copy is shared read-only with the lab's curve and histograms, so it is
// copied once more for the reconstruction (lab/Figures.h). Where no thread
// can be started (a process limit), Submit says so and the window computes
// the job itself.
#pragma once

#include "app/lab/JobThread.h"
#include "lab/Figures.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantorel {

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
