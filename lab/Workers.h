// The lab's figures computed on several threads: how many CPUs this process
// may run on, and a list of independent tasks shared out among threads.
#pragma once

#include <cstddef>
#include <functional>

namespace vantorel::lab {

// The threads of a rate-distortion curve: the CPUs the process may run on
// (sys::UsableCpus), at most 8. A
// thread holds a copy of the coefficients and its reconstruction (16 bytes
// a pixel, 268 MB at 4096 x 4096); past 8 the memory grows faster than the
// time falls on a shared memory bus.
unsigned CurveThreads();

// task(i) for every i < count, on up to `threads` threads of which the
// calling one is one, each taking the next index not yet taken. Where a
// thread cannot be started the others do its share. The first exception a
// task throws is thrown again once every thread has stopped; the tasks not
// yet begun by then are left undone.
void RunTasks(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task);
// The same, telling each task which of the threads (0 to threads - 1) runs
// it, so that a thread can keep its own buffers from task to task.
void RunTasks(std::size_t count, unsigned threads, const std::function<void(std::size_t, unsigned)>& task);

} // namespace vantorel::lab
