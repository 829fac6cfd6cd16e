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

#include "app/Doorbell.h"
#include "workbench/Experiments.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantorel {

struct LabJob {
    // Which request of the window this is: figures of an older one are dropped.
    std::uint64_t ticket = 0;
    PlaneCopy plane;
    // The reference's gray levels, plane.height x plane.width, shared
    // read-only; none: no error is computed.
    std::shared_ptr<const std::vector<std::uint8_t>> reference;
};

struct LabFigures {
    std::uint64_t ticket = 0;
    std::vector<BandStatistics> statistics;
    // None without a reference of the plane's size.
    std::optional<ReconstructionError> error;
    // Why there are no figures (a memory shortage); empty when there are.
    std::string failure;
};

// The figures of `job`, on the calling thread; its copy of the plane becomes
// the reconstruction, so that no plane's memory is taken afresh (on another
// thread than the window's, the allocator would give pages never touched,
// slow to fault in, at every job). A memory shortage is told in `failure`,
// never thrown.
LabFigures ComputeLabFigures(LabJob job);

class LabWorker {
public:
    // `deliver` is called on `receiver`'s thread with the figures of each
    // job, save those that a later job's replaced before they were
    // delivered (the window would drop them).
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

private:
    void Run();

    // On the window's thread: the figures left in `done_`, if any, delivered.
    void Deliver();

    std::function<void(LabFigures)> deliver_;
    Doorbell doorbell_;
    bool refuseThreads_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<LabJob> waiting_; // guarded by mutex_
    bool stop_ = false;             // guarded by mutex_
    // The latest figures not yet delivered (an older one is replaced: the
    // window would drop it). Guarded by mutex_.
    std::optional<LabFigures> done_;
    std::atomic<std::uint64_t> finished_{0};
    std::thread thread_; // last: it starts once everything above is made
};

} // namespace vantorel
