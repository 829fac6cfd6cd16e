// The calling thread held to a few of the processors it may run on, for
// the tests of what counts them (sys/Cpus.h): the mask is narrowed to the
// first n processors of the one it had, and given back at the end of the
// scope. Threads started meanwhile inherit the narrow mask. Linux only.
#pragma once

#include <sched.h>

namespace affinity {

class Narrowed {
public:
    // Possible() is false (and nothing changed) where the thread may run on
    // fewer than n processors, or the system refuses.
    explicit Narrowed(int n)
    {
        CPU_ZERO(&before_);
        if (::sched_getaffinity(0, sizeof before_, &before_) != 0 || CPU_COUNT(&before_) < n)
            return;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < n; ++cpu)
            if (CPU_ISSET(cpu, &before_)) {
                CPU_SET(cpu, &narrow);
                ++taken;
            }
        set_ = ::sched_setaffinity(0, sizeof narrow, &narrow) == 0;
    }
    ~Narrowed()
    {
        if (set_)
            ::sched_setaffinity(0, sizeof before_, &before_);
    }
    Narrowed(const Narrowed&) = delete;
    Narrowed& operator=(const Narrowed&) = delete;

    bool Possible() const { return set_; }
    // Processors in the mask the thread had before.
    int Before() const { return CPU_COUNT(&before_); }

private:
    cpu_set_t before_;
    bool set_ = false;
};

} // namespace affinity
