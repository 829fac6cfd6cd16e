// A listing's text: the memory that the listings of a picture's size are
// built in and written to "1.txt" from. Standard C++ and POSIX only.
//
// Only the text asks for huge pages. On the virtual machines measured, a
// fresh huge page cost 2.5 to 3.2 ms a MiB once the machine had rested for
// a few seconds (4 KiB pages 0.3 to 0.7), so planes, pictures and file bytes
// take small pages; but writing a listing to its file from small pages cost
// the clicks that list 168 MB about a tenth of a second more.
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
