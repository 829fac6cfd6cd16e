// Fresh memory costs most at its first touch, where the system clears each
// page for the process: on some virtual machines well over a millisecond a
// MiB. A block about to be filled from its start can have its pages made
// ready from its end on another core meanwhile, so that the filling meets
// pages that are there; where the process may use one processor only
// (sys/Cpus.h), nothing is started. Linux only; elsewhere, or on an older
// kernel, it does nothing. Standard C++ and POSIX only.
#pragma once

#include "sys/Cpus.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace sys {

// Rows of a block that the filling writes only in part: the first `used`
// bytes of every `stride`. The pages that lie wholly in the gaps are left
// alone: memory never written costs nothing.
struct PrefaultRows {
    std::size_t used = 0;
    std::size_t stride = 0;
};

class Prefault {
public:
    // Which way the block is filled: the pages are made ready the other way.
    enum class Filling { FromStart, FromEnd };
    // Now: the filling is under way. WhileIdle: it comes later, and the
    // helper takes only a core that nothing else wants meanwhile.
    enum class Urgency { Now, WhileIdle };

    using Rows = PrefaultRows;

    // Starts on [p, p + bytes) for blocks of `Worthwhile` bytes and more;
    // with `rows`, only on the rows' used parts.
    Prefault(const void* p, std::size_t bytes, Filling filling = Filling::FromStart, Urgency urgency = Urgency::Now,
             Rows rows = {})
    {
#ifdef MADV_POPULATE_WRITE
        // With one processor there is no other to make the pages ready on:
        // a helper would only take turns with the filling.
        if (bytes < Worthwhile || UsableCpus() < 2)
            return;
        begin_ = (reinterpret_cast<std::uintptr_t>(p) + Huge - 1) & ~(Huge - 1);
        end_ = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(Huge - 1);
        backwards_ = filling == Filling::FromStart;
        idle_ = urgency == Urgency::WhileIdle;
        base_ = reinterpret_cast<std::uintptr_t>(p);
        const long page = ::sysconf(_SC_PAGESIZE);
        page_ = page > 0 ? std::uintptr_t(page) : 4096;
        // Gaps smaller than a page hold no page of their own to leave alone.
        if (rows.stride > rows.used && rows.stride - rows.used >= page_)
            rows_ = rows;
        if (end_ <= begin_)
            return;
        // A small stack of its own: the default one reserves 8 MiB of
        // address space, which the C library keeps cached after the join,
        // and a run under a limit on its address space would lose it.
        pthread_attr_t attr;
        if (::pthread_attr_init(&attr) != 0)
            return;
        ::pthread_attr_setstacksize(&attr, StackBytes);
        running_ = ::pthread_create(&thread_, &attr, &Prefault::Run, this) == 0;
        ::pthread_attr_destroy(&attr);
        // No thread to be had: the filling touches its pages itself.
#else
        (void)p;
        (void)bytes;
        (void)filling;
        (void)urgency;
        (void)rows;
#endif
    }
    Prefault(const Prefault&) = delete;
    Prefault& operator=(const Prefault&) = delete;
    // Stops, and waits for the step in hand: the block may be freed next.
    ~Prefault()
    {
        stop_.store(true, std::memory_order_relaxed);
        if (running_)
            ::pthread_join(thread_, nullptr);
    }

    static constexpr std::size_t Worthwhile = std::size_t(16) << 20;

private:
    static constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
    static constexpr std::size_t StackBytes = std::size_t(256) << 10;

    static void* Run(void* self)
    {
#ifdef MADV_POPULATE_WRITE
        const Prefault& me = *static_cast<const Prefault*>(self);
        if (me.idle_)
            ::setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
        // A step of 2 MiB (a huge page, where the block has them) at a
        // time, towards the filling: the two meet about half way.
        const std::uintptr_t pages = (me.end_ - me.begin_) / Huge;
        for (std::uintptr_t k = 0; k < pages && !me.stop_.load(std::memory_order_relaxed); ++k) {
            const std::uintptr_t at = me.backwards_ ? me.end_ - (k + 1) * Huge : me.begin_ + k * Huge;
            if (!me.Populate(at, at + Huge))
                break;
        }
#else
        (void)self;
#endif
        return nullptr;
    }

#ifdef MADV_POPULATE_WRITE
    // Makes the pages of [from, to) present and writable, or those of the
    // rows' used parts there; what they hold is kept, so the filling may
    // reach them first. False on an error other than an interruption.
    bool Populate(std::uintptr_t from, std::uintptr_t to) const
    {
        const auto populate = [](std::uintptr_t a, std::uintptr_t b) {
            return ::madvise(reinterpret_cast<void*>(a), b - a, MADV_POPULATE_WRITE) == 0 || errno == EAGAIN
                   || errno == EINTR;
        };
        if (rows_.stride == 0)
            return populate(from, to);
        for (std::uintptr_t row = (from - base_) / rows_.stride; base_ + row * rows_.stride < to; ++row) {
            const std::uintptr_t start = base_ + row * rows_.stride;
            const std::uintptr_t a = std::max(from, start) & ~(page_ - 1);
            const std::uintptr_t b = std::min(to, start + rows_.used + page_ - 1) & ~(page_ - 1);
            if (a < b && !populate(a, b))
                return false;
        }
        return true;
    }
#endif

    std::uintptr_t begin_ = 0;
    std::uintptr_t end_ = 0;
    std::uintptr_t base_ = 0;
    std::uintptr_t page_ = 4096;
    Rows rows_{};
    bool backwards_ = false;
    bool idle_ = false;
    std::atomic<bool> stop_{false};
    pthread_t thread_{};
    bool running_ = false;
};

} // namespace sys
