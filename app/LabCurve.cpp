#include "app/LabCurve.h"

#include "base/Basics.h"

#include <new>
#include <system_error>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace vantorel {

std::vector<std::string> CurveKeeps()
{
    return {"100", "70", "50", "30", "20", "15", "10", "7", "5", "3",
            "2",   "1.5", "1", "0.7", "0.5", "0.3", "0.2", "0.15", "0.1"};
}

CurveWorker::CurveWorker(QObject* receiver,
                         std::function<void(std::uint64_t ticket, std::size_t done, std::size_t total)> progress,
                         std::function<void(CurveResult)> deliver)
    : receiver_(receiver), progress_(std::move(progress)), deliver_(std::move(deliver))
{
}

CurveWorker::~CurveWorker()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        waiting_.reset();
    }
    wanted_ = 0;
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

bool CurveWorker::Submit(CurveJob job)
{
    if (refuseThreads_)
        return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false; // a process limit, say
        }
    }
    {
        const std::lock_guard lock(mutex_);
        wanted_ = job.ticket;
        waiting_ = std::move(job);
    }
    wake_.notify_one();
    return true;
}

void CurveWorker::Cancel()
{
    const std::lock_guard lock(mutex_);
    wanted_ = 0;
    waiting_.reset();
}

void CurveWorker::Run()
{
    // The curve is work in the background: where the cores are busy, the
    // windows' thread and the lab's figures go first. (A thread of Linux
    // has a niceness of its own; where it cannot be changed, no matter.)
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || waiting_; });
        if (stop_)
            return;
        CurveJob job = std::move(*waiting_);
        waiting_.reset();
        lock.unlock();
        const std::size_t total = job.keeps.size();
        const auto goOn = [this, &job, total](std::size_t done) {
            if (BeforeEachPoint)
                BeforeEachPoint(job.ticket, done);
            if (wanted_.load() != job.ticket)
                return false;
            QMetaObject::invokeMethod(
                receiver_, [progress = progress_, ticket = job.ticket, done, total] { progress(ticket, done, total); },
                Qt::QueuedConnection);
            return true;
        };
        CurveResult result;
        result.ticket = job.ticket;
        try {
            result.points = CompressionCurve(*job.plane, *job.reference, job.keeps, goOn);
        } catch (const std::bad_alloc&) {
            result.points.clear();
            result.failure = NotEnoughMemory("for the curve of this " + std::to_string(job.plane->width) + " × "
                                             + std::to_string(job.plane->height) + " picture.");
        }
        // The copies go here, on this thread, not in the window's.
        job = CurveJob{};
        // A curve stopped half-way is of no use to anyone.
        if (result.points.size() == total || !result.failure.empty()) {
            QMetaObject::invokeMethod(
                receiver_, [deliver = deliver_, result = std::move(result)]() mutable { deliver(std::move(result)); },
                Qt::QueuedConnection);
            ++finished_;
        }
        lock.lock();
    }
}

} // namespace vantorel
