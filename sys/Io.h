// Reading and writing a file descriptor as far as was asked: a short read or
// write goes on from where it stopped, and a call that a signal interrupted
// (EINTR) is made again, so that no caller writes that loop itself.
// Standard C++ and POSIX only.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <unistd.h>

namespace sys {

// What a read or a write did: the bytes it moved, and the errno that
// stopped it (0 when nothing failed).
struct IoResult {
    std::size_t bytes = 0;
    int error = 0;
};

// Reads into [buffer, buffer + count) until it is full or the file ends:
// fewer than `count` bytes only at the end of the file. A read that fails
// stops it with its errno; `bytes` then counts what came before.
inline IoResult ReadUpTo(int fd, void* buffer, std::size_t count)
{
    IoResult result;
    char* const p = static_cast<char*>(buffer);
    while (result.bytes < count) {
        const ssize_t n = ::read(fd, p + result.bytes, count - result.bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = errno;
            break;
        }
        if (n == 0)
            break;
        result.bytes += std::size_t(n);
    }
    return result;
}

// Writes every byte of `bytes`. A write that fails stops it with its errno,
// and one that takes no byte with ENOSPC; `bytes` then counts what was
// written before.
inline IoResult WriteAll(int fd, std::string_view bytes)
{
    IoResult result;
    while (result.bytes < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + result.bytes, bytes.size() - result.bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            result.error = n < 0 ? errno : ENOSPC;
            break;
        }
        result.bytes += std::size_t(n);
    }
    return result;
}

} // namespace sys
