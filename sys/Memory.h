// Large buffers (planes of 16M cells, a whole listing's text) cost most
// when they are first touched: on some machines a fault of a fresh 4 KiB
// page takes tens of microseconds. Asked for before the first touch, huge
// pages cut the number of faults by 512. Standard C++ and POSIX only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>

namespace sys {

// Asks the system to back the whole 2 MiB pages inside [p, p + bytes) with
// huge pages, where it can; nothing changes where it cannot.
inline void AdviseHugePages(const void* p, std::size_t bytes)
{
    constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
    if (bytes < 2 * Huge)
        return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(Huge - 1);
#ifdef MADV_HUGEPAGE
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// `text` emptied, with room for `bytes`: its memory is kept where it holds
// that much and is not more than four times as large (a small text does not
// hold on to a large one's memory); otherwise it gets new memory, advised to
// use huge pages before the first touch. Throws std::bad_alloc as reserve
// does, `text` then empty.
inline void ReserveText(std::string& text, std::size_t bytes)
{
    text.clear();
    if (text.capacity() >= bytes && text.capacity() / 4 <= bytes)
        return;
    // Swapped, not assigned: assigning an empty string keeps the memory.
    std::string().swap(text);
    text.reserve(bytes);
    AdviseHugePages(text.data(), text.capacity());
}

} // namespace sys
