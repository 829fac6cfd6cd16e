// A loop over independent items on as many threads as the process has
// processors to run them on (sys/Cpus.h), for the kernels that fill,
// transform and convert whole planes: each item is computed as it would be
// on one thread, so the result is the same bit for bit however the items
// are shared out. Standard C++ only.
#pragma once

#include "sys/Cpus.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace sys {

// How many threads ForEachPart should run for `count` items, each taking
// at least `least` items: one per processor the process may use, fewer
// where the items are too few to be worth a thread. At least 1.
inline std::size_t PartsFor(std::size_t count, std::size_t least)
{
    return std::clamp<std::size_t>(count / std::max<std::size_t>(least, 1), 1, UsableCpus());
}

// Calls part(k, begin, end) on contiguous chunks that cover [0, count) once
// each, from `parts` threads numbered k (the calling thread is 0), and
// returns once every chunk is done. The threads take the chunks in turn
// from a counter, four a thread on average, so that a thread that another
// program holds up leaves its share to the others; calls with the same k
// come one after another on the same thread. Where no more threads can be
// started, those that did take every chunk. An exception that a part throws
// is thrown here, after the chunks already taken are done.
template <class Part> void ForEachPart(std::size_t count, std::size_t parts, const Part& part)
{
    parts = std::clamp<std::size_t>(parts, 1, std::max<std::size_t>(count, 1));
    if (parts == 1) {
        part(std::size_t(0), std::size_t(0), count);
        return;
    }
    const std::size_t chunks = std::min(count, 4 * parts);
    const auto begin = [&](std::size_t c) { return count / chunks * c + std::min(c, count % chunks); };
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::exception_ptr> errors(parts);
    const auto run = [&](std::size_t k) {
        try {
            for (std::size_t c; !failed.load(std::memory_order_relaxed) && (c = next.fetch_add(1)) < chunks;)
                part(k, begin(c), begin(c + 1));
        } catch (...) {
            errors[k] = std::current_exception();
            failed.store(true, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts - 1); // so that only a thread's start can fail below
    try {
        for (std::size_t k = 1; k < parts; ++k)
            threads.emplace_back(run, k);
    } catch (const std::system_error&) {
        // No more threads to be had.
    } catch (const std::bad_alloc&) {
        // Nor the memory to start one.
    }
    run(0);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace sys
