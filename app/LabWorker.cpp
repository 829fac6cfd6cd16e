/*
 * Computes a plane's band statistics and reconstruction error on a background thread, keeping only
 * the newest work. Submit fills the one-place slot waiting_, Run empties it and puts the figures
 * in done_, and the doorbell has Deliver pass them on. mutex_ guards both slots, so a newer job or
 * result replaces one not yet taken.
 */
#include "app/LabWorker.h"

#include "base/Basics.h"

#include <new>
#include <system_error>
#include <utility>

namespace vantorel {

LabFigures ComputeLabFigures(LabJob job)
{
    LabFigures figures;
    figures.ticket = job.ticket;
    // Read now, because the failure message needs the size after the plane may have been moved
    // away.
    const std::int32_t height = job.plane.height, width = job.plane.width;
    try {
        // Must come before the reconstruction, which consumes the plane.
        figures.statistics = StatisticsOf(job.plane);
        const std::size_t cells = std::size_t(height) * std::size_t(width);
        if (job.reference && job.reference->size() == cells)
            figures.error = ErrorOf(Reconstruction(std::move(job.plane)), *job.reference);
    } catch (const std::bad_alloc&) {
        // Memory may run out after the statistics were made; clearing both leaves no partial
        // figures beside a failure.
        figures.statistics.clear();
        figures.error.reset();
        figures.failure = NotEnoughMemory("for the figures of this " + std::to_string(width) + " × "
                                          + std::to_string(height) + " picture.");
    }
    return figures;
}

LabWorker::LabWorker(QObject* receiver, std::function<void(LabFigures)> deliver)
    : deliver_(std::move(deliver)), doorbell_(receiver, [this] { Deliver(); })
{
}

void LabWorker::Deliver()
{
    std::optional<LabFigures> figures;
    {
        const std::lock_guard lock(mutex_);
        // Empties done_, so a second ring for figures already taken finds nothing. deliver_ runs
        // after the lock is released, so it may call Submit.
        figures.swap(done_);
    }
    if (figures)
        deliver_(std::move(*figures));
}

LabWorker::~LabWorker()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        waiting_.reset();
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

bool LabWorker::Submit(LabJob& job)
{
    if (refuseThreads_)
        return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            return false; // a process limit, say: the caller computes
        }
    }
    {
        const std::lock_guard lock(mutex_);
        // Only here is the caller's job moved from, so both refusals above leave it whole.
        waiting_ = std::move(job);
    }
    wake_.notify_one();
    return true;
}

void LabWorker::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || waiting_; });
        if (stop_)
            return;
        LabJob job = std::move(*waiting_);
        // A moved-from optional still holds a value; without the reset the wait would end at once
        // on an empty job.
        waiting_.reset();
        // Computing without the lock keeps Submit from waiting for a whole job.
        lock.unlock();
        LabFigures figures = ComputeLabFigures(std::move(job));
        lock.lock();
        done_ = std::move(figures);
        lock.unlock();
        doorbell_.Ring();
        ++finished_;
        lock.lock();
    }
}

} // namespace vantorel
