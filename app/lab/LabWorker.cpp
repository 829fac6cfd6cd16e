#include "app/lab/LabWorker.h"

#include <utility>

namespace vantorel {

LabWorker::LabWorker(QObject* receiver, std::function<void(LabFigures)> deliver)
    : mail_(receiver), deliver_(std::move(deliver)), thread_([this](LabJob&& job) { Run(std::move(job)); })
{
}

LabWorker::~LabWorker() = default;

bool LabWorker::Submit(LabJob& job)
{
    // Where no thread can start (a process limit, say), the caller computes.
    return !refuseThreads_ && thread_.Submit(job);
}

void LabWorker::Run(LabJob&& job)
{
    if (BeforeEachJob)
        BeforeEachJob(job);
    LabFigures figures = ComputeLabFigures(std::move(job));
    // Queued to the window's thread.
    mail_.Post([deliver = deliver_, figures = std::move(figures)]() mutable { deliver(std::move(figures)); });
    ++finished_;
}

} // namespace vantorel
