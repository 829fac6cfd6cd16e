// How many processors the process may run on, for every choice of how many
// threads to start: the listing's workers, the kernels' rows on several
// cores. A machine's count is the wrong one under `taskset`, in a
// container's CPU set or on a CI runner: fifteen workers on two processors
// only take turns. Standard C++ and POSIX (with Linux's affinity call) only.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <sched.h>
#include <thread>

namespace sys {

// The processors of the calling thread's affinity mask (threads it starts
// inherit it), where the system tells; else std::thread::hardware_concurrency,
// which counts the machine's; at least 1. Asked anew at each call, as the
// mask may change while the program runs. A quota of CPU time (a cgroup's
// cpu.max) is not a mask, and is not seen.
inline unsigned UsableCpus()
{
#if defined(__linux__) && defined(CPU_ALLOC)
    // The kernel refuses a mask shorter than its own (EINVAL): one of 1024
    // processors is tried first, then twice as many, up to a million.
    for (std::size_t cpus = 1024; cpus <= (std::size_t(1) << 20); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set)
            break;
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        const int got = ::sched_getaffinity(0, bytes, set);
        const int error = errno;
        const int count = got == 0 ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (count > 0)
            return unsigned(count);
        if (got == 0 || error != EINVAL)
            break;
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace sys
