#include "app/lab/LabCurve.h"

#include "base/Basics.h"
#include "lab/Curve.h"

#include <new>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace vantorel {

CurveWorker::CurveWorker(QObject* receiver,
                         std::function<void(std::uint64_t ticket, std::size_t done, std::size_t total)> progress,
                         std::function<void(CurveResult)> deliver)
    : mail_(receiver), progress_(std::move(progress)), deliver_(std::move(deliver)),
      thread_([this](CurveJob&& job) { Run(std::move(job)); })
{
}

CurveWorker::~CurveWorker()
{
    // The job being computed stops at its next point; the thread then ends.
    wanted_ = 0;
}

bool CurveWorker::Submit(CurveJob job)
{
    if (refuseThreads_)
        return false;
    // Wanted before it is handed over, so that the one being computed stops.
    const std::uint64_t before = wanted_.exchange(job.ticket);
    if (thread_.Submit(job))
        return true;
    wanted_ = before;
    return false;
}

void CurveWorker::Cancel()
{
    wanted_ = 0;
    thread_.DropWaiting();
}

void CurveWorker::Run(CurveJob&& job)
{
    // The curve is work in the background: where the cores are busy, the
    // windows' thread and the lab's figures go first. (A thread of Linux
    // has a niceness of its own; where it cannot be changed, no matter.)
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    const std::size_t total = job.keeps.size();
    const auto goOn = [this, &job, total](std::size_t done) {
        if (BeforeEachPoint)
            BeforeEachPoint(job.ticket, done);
        if (wanted_.load() != job.ticket)
            return false;
        mail_.Post([progress = progress_, ticket = job.ticket, done, total] { progress(ticket, done, total); });
        return true;
    };
    CurveResult result;
    result.ticket = job.ticket;
    try {
        // The curve follows "Keep largest %": the best N-term keep.
        result.points = lab::CompressionCurve(*job.plane, *job.reference, job.keeps, ValueScale::Orthonormal, goOn);
    } catch (const std::bad_alloc&) {
        result.points.clear();
        result.failure = NotEnoughMemory("for the curve of this " + std::to_string(job.plane->width) + " × "
                                         + std::to_string(job.plane->height) + " picture.");
    }
    // The copies go here, on this thread, not in the window's.
    job = CurveJob{};
    // A curve stopped half-way is of no use to anyone.
    if (result.points.size() == total || !result.failure.empty()) {
        mail_.Post([deliver = deliver_, result = std::move(result)]() mutable { deliver(std::move(result)); });
        ++finished_;
    }
}

} // namespace vantorel
