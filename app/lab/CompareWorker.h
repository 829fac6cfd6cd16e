// The comparison of transforms computed on a thread of its own: the four
// rate-distortion curves of the opened picture (lab/Compare.h), then each
// transform's reconstruction at the rate asked for and its difference
// picture. At 4096 x 4096 that is seconds of work on every core, which no
// click may wait for; a newer job stops the one being computed between two
// points (CompareTransforms' goOn) and takes its place.
//
// As the lab's other jobs, a job holds what it needs (the picture's and the
// reference's gray levels, shared read-only) and sees nothing of the
// workbench or the windows.
#pragma once

#include "app/lab/JobThread.h"
#include "lab/Compare.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantorel {

struct CompareJob {
    std::uint64_t ticket = 0;
    std::int32_t height = 0, width = 0;
    // height x width gray levels each: the picture the transforms code, and
    // the one their errors are measured against.
    std::shared_ptr<const std::vector<std::uint8_t>> picture, reference;
    std::vector<lab::Transform> transforms;
    std::int32_t levels = 3;
    // The rate of the pictures, bits per pixel: each transform's point
    // nearest to it.
    double rate = 1;
};

// One transform's picture at the rate asked for.
struct ComparePicture {
    lab::RdPoint point;
    // The reconstruction as an 8-bit picture (rounded, clipped), and the
    // exact reconstruction minus the reference around mid-gray by its
    // largest magnitude (output/Render.h's RenderDifference).
    QImage reconstruction, difference;
    double differenceMagnitude = 0;
};

struct CompareResult {
    std::uint64_t ticket = 0;
    std::vector<lab::TransformCurve> curves;
    std::vector<ComparePicture> pictures; // one per curve, in its order
    // The picture's own zeroth-order entropy, bits per pixel.
    double pictureEntropy = 0;
    // Why there is no comparison (a refusal, a memory shortage); empty when there is.
    std::string failure;
};

// The point of `curve` whose rate is nearest `rate` (the first among
// equals, in step order); the curve must not be empty.
const lab::RdPoint& PointNearestRate(const std::vector<lab::RdPoint>& curve, double rate);

// The whole of `job` on the calling thread; `goOn(points done)` as
// CompareTransforms asks it. A result stopped half-way has no curves.
CompareResult ComputeComparison(const CompareJob& job, const std::function<bool(std::size_t)>& goOn = {});

class CompareWorker {
public:
    // On `receiver`'s thread: `progress` with the points done of a job still
    // wanted, `deliver` with its result. `receiver` outlives the worker.
    CompareWorker(QObject* receiver, std::function<void(std::uint64_t ticket, std::size_t done)> progress,
                  std::function<void(CompareResult)> deliver);
    // Stops the job being computed and waits for its thread.
    ~CompareWorker();
    CompareWorker(const CompareWorker&) = delete;
    CompareWorker& operator=(const CompareWorker&) = delete;

    // Hands `job` over: one waiting is dropped, one being computed stops
    // before its next point. False when no thread can be started.
    bool Submit(CompareJob job);
    // No comparison is wanted any more.
    void Cancel();

    // How many results the thread has sent on their way.
    std::uint64_t Finished() const { return finished_.load(); }
    // Called on the computing threads before each point with the job's
    // ticket (tests: a latch). Set it before the first Submit.
    std::function<void(std::uint64_t ticket, std::size_t done)> BeforeEachPoint;

private:
    void Run(CompareJob&& job);

    Mail mail_;
    std::function<void(std::uint64_t, std::size_t)> progress_;
    std::function<void(CompareResult)> deliver_;
    std::atomic<std::uint64_t> wanted_{0}; // 0: none
    std::atomic<std::uint64_t> finished_{0};
    JobThread<CompareJob> thread_; // last: it ends before anything it uses
};

} // namespace vantorel
