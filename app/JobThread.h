// A thread of its own that computes the latest job handed to it, for the
// wavelet lab's figures (app/LabWorker.h) and its curve (app/LabCurve.h): a
// job handed in while another waits takes its place, and the thread starts
// at the first job. What the job computes, and where its results go, is
// `run`'s.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace vantorel {

template <class Job> class JobThread {
public:
    // `run` is called on the thread with each job taken.
    explicit JobThread(std::function<void(Job&&)> run) : run_(std::move(run)) {}
    // Drops a job still waiting and waits for the one being computed.
    ~JobThread()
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
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    // Hands `job` over, in place of a job still waiting. False, with `job`
    // left as it was, when no thread can be started (a process limit, say).
    bool Submit(Job& job)
    {
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Loop(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        {
            const std::lock_guard lock(mutex_);
            waiting_ = std::move(job);
        }
        wake_.notify_one();
        return true;
    }

    // Drops a job still waiting.
    void DropWaiting()
    {
        const std::lock_guard lock(mutex_);
        waiting_.reset();
    }

private:
    void Loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || waiting_; });
            if (stop_)
                return;
            Job job = std::move(*waiting_);
            waiting_.reset();
            lock.unlock();
            run_(std::move(job));
            lock.lock();
        }
    }

    std::function<void(Job&&)> run_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> waiting_; // guarded by mutex_
    bool stop_ = false;          // guarded by mutex_
    std::thread thread_;         // last: it starts once everything above is made
};

} // namespace vantorel
