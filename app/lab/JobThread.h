// A thread of its own that computes the latest job handed to it, for the
// wavelet lab's figures (app/lab/LabWorker.h) and its curve (app/lab/LabCurve.h): a
// job handed in while another waits takes its place, and the thread starts
// at the first job. What the job computes is `run`'s; its results go to the
// window's thread through a Mail.
#pragma once

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vantorel {

// Calls made on another thread's behalf on the thread of `owner`, in the
// order posted. The calls wait behind a mutex of the C++ library and Qt is
// asked, by name, to take them: what a call carries is handed over through
// that mutex, where ThreadSanitizer sees it, not through Qt's event queue,
// whose locks it cannot see.
class Mail : public QObject {
    Q_OBJECT
public:
    explicit Mail(QObject* owner) { moveToThread(owner->thread()); }
    // On any thread.
    void Post(std::function<void()> call)
    {
        {
            const std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        QMetaObject::invokeMethod(this, "Take", Qt::QueuedConnection);
    }

private slots:
    void Take()
    {
        std::vector<std::function<void()>> calls;
        {
            const std::lock_guard lock(mutex_);
            calls.swap(calls_);
        }
        for (const auto& call : calls)
            call();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> calls_; // guarded by mutex_
};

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
    // Last: started by the first Submit, once everything above is made; the
    // destructor joins it first.
    std::thread thread_;
};

} // namespace vantorel
