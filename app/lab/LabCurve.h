// The wavelet lab's curve of quality against coefficients kept, computed on a
// thread of its own: at 4096 x 4096 each point copies the plane, keeps its
// largest details and undoes the levels, seconds for the whole curve, which
// no click may wait for. A new job stops the one being computed between two
// points (ReconstructedCurve's goOn) and takes its place.
//
// As LabWorker's jobs, a job holds what it needs (the plane's copy and the
// reference's gray levels, shared read-only) and sees nothing of the
// workbench or the windows.
#pragma once

#include "app/lab/JobThread.h"
#include "lab/Curve.h"
#include "workbench/Reconstruction.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

struct CurveJob {
    // Which request of the window this is: a newer one stops it.
    std::uint64_t ticket = 0;
    std::shared_ptr<const PlaneCopy> plane;
    // plane->height x plane->width gray levels.
    std::shared_ptr<const std::vector<std::uint8_t>> reference;
    std::vector<std::string> keeps;
};

struct CurveResult {
    std::uint64_t ticket = 0;
    std::vector<CurvePoint> points;
    // Why there is no curve (a memory shortage); empty when there is.
    std::string failure;
};

class CurveWorker {
public:
    // On `receiver`'s thread: `progress` with the points done of a job still
    // wanted, `deliver` with its whole curve. `receiver` outlives the worker.
    CurveWorker(QObject* receiver, std::function<void(std::uint64_t ticket, std::size_t done, std::size_t total)> progress,
                std::function<void(CurveResult)> deliver);
    // Stops the job being computed and waits for its thread.
    ~CurveWorker();
    CurveWorker(const CurveWorker&) = delete;
    CurveWorker& operator=(const CurveWorker&) = delete;

    // Hands `job` to the thread (started at the first job): a job waiting is
    // dropped, one being computed stops before its next point. False when
    // no thread can be started.
    bool Submit(CurveJob job);
    // No curve is wanted any more: the job being computed stops, one waiting is dropped.
    void Cancel();

    // How many curves the thread has finished and sent on their way.
    std::uint64_t Finished() const { return finished_.load(); }
    // As where no thread can be started (tests).
    void RefuseThreads(bool refuse) { refuseThreads_ = refuse; }
    // Called on the curve's thread before each point with the job's ticket
    // and the points done (tests: where the thread is, a latch). Set it
    // before the first Submit.
    std::function<void(std::uint64_t ticket, std::size_t done)> BeforeEachPoint;

private:
    void Run(CurveJob&& job);

    Mail mail_;
    std::function<void(std::uint64_t, std::size_t, std::size_t)> progress_;
    std::function<void(CurveResult)> deliver_;
    bool refuseThreads_ = false;
    // The ticket of the job wanted; 0: none.
    std::atomic<std::uint64_t> wanted_{0};
    std::atomic<std::uint64_t> finished_{0};
    JobThread<CurveJob> thread_; // last: it ends before anything it uses
};

} // namespace vantorel
