// The programs' memory: cells that start as zero without being written,
// the listing text's memory (sys/TextMemory.h), and the allocator policy.
#pragma once

#include "sys/TextMemory.h"

#include <cstddef>
#include <climits>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <utility>
#include <vector>

namespace vantorel {

using sys::ReserveText;

// An allocator of cells that start as zero without being written: memory
// fresh from the system is zero already, so a plane of which a click touches
// a quarter costs that quarter, not the whole. Only for vectors made at their
// size (and copied), never grown: a value-initialised cell is left as the
// allocation gave it.
template <class T> struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <class U> ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        void* p = std::calloc(n ? n : 1, sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    // Value-initialisation: calloc has done it.
    template <class U> void construct(U*) noexcept {}
    template <class U, class... Args> void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

template <class T> using ZeroedCells = std::vector<T, ZeroedAllocator<T>>;

// The programs' allocator policy, set first thing in main(): planes, listings
// and scratch cells are allocated on every click, and keeping freed memory in
// the heap, instead of returning it to the system and faulting fresh pages in
// again, keeps a click's cost in proportion to its pixels.
inline void KeepFreedMemory()
{
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

} // namespace vantorel
