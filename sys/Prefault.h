// Fresh memory costs most at its first touch, where the system clears each
// page for the process: on some virtual machines well over a millisecond a
// MiB. A block about to be filled from its start can have its pages made
// ready from its end on another core meanwhile, so that the filling meets
// pages that are there. Linux only; elsewhere, or on an older kernel, it
// does nothing. Standard C++ and POSIX only.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <system_error>
#include <thread>

namespace sys {

class Prefault {
public:
    // Which way the block is filled: the pages are made ready the other way.
    enum class Filling { FromStart, FromEnd };

    // Starts on [p, p + bytes) for blocks of `Worthwhile` bytes and more.
    Prefault(const void* p, std::size_t bytes, Filling filling = Filling::FromStart)
    {
#ifdef MADV_POPULATE_WRITE
        constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
        if (bytes < Worthwhile)
            return;
        const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + Huge - 1) & ~(Huge - 1);
        const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(Huge - 1);
        if (end <= begin)
            return;
        try {
            thread_ = std::thread([this, begin, end, backwards = filling == Filling::FromStart] {
                // A huge page at a time, towards the filling: the two meet
                // about half way.
                const std::uintptr_t pages = (end - begin) / Huge;
                for (std::uintptr_t k = 0; k < pages && !stop_.load(std::memory_order_relaxed); ++k) {
                    const std::uintptr_t at = backwards ? end - (k + 1) * Huge : begin + k * Huge;
                    // Makes the pages present and writable; what they hold
                    // is kept, so the filling may reach them first.
                    if (::madvise(reinterpret_cast<void*>(at), Huge, MADV_POPULATE_WRITE) != 0 && errno != EAGAIN
                        && errno != EINTR)
                        break;
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: the filling touches its pages itself.
        }
#else
        (void)p;
        (void)bytes;
        (void)filling;
#endif
    }
    Prefault(const Prefault&) = delete;
    Prefault& operator=(const Prefault&) = delete;
    // Stops, and waits for the huge page in hand: the block may be freed next.
    ~Prefault()
    {
        stop_.store(true, std::memory_order_relaxed);
        if (thread_.joinable())
            thread_.join();
    }

    static constexpr std::size_t Worthwhile = std::size_t(16) << 20;

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace sys
