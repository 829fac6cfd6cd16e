/*
 * Shares independent tasks among threads through one atomic counter, the calling thread working as
 * number 0. A task's exception stops further indexes being taken and reaches the caller after the
 * joins.
 */
#include "lab/Workers.h"

#include "sys/Cpus.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vantorel::lab {

unsigned CurveThreads()
{
    return std::min(sys::UsableCpus(), 8u);
}

void RunTasks(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task)
{
    RunTasks(count, threads, [&task](std::size_t i, unsigned) { task(i); });
}

void RunTasks(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& task)
{
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first;
    std::mutex firstLock;
    const auto work = [&](unsigned worker) {
        for (std::size_t i; !failed && (i = next++) < count;) {
            try {
                task(i, worker);
            } catch (...) {
                const std::lock_guard lock(firstLock);
                if (!first)
                    first = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> others;
    // Never more threads than tasks: 3 tasks with threads = 8 start 2 others, and a count of 0
    // starts none.
    const std::size_t wanted = std::min<std::size_t>(std::max(threads, 1u), count);
    for (std::size_t t = 1; t < wanted; ++t) {
        try {
            others.emplace_back(work, unsigned(t));
        } catch (const std::system_error&) {
            break; // no more threads: the ones running share the rest
        }
    }
    work(0);
    // Joined before any rethrow: the workers use this frame's locals, and destroying a joinable
    // std::thread would end the program.
    for (std::thread& t : others)
        t.join();
    if (first)
        std::rethrow_exception(first);
}

} // namespace vantorel::lab
