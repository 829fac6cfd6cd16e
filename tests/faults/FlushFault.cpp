#include "faults/FlushFault.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using FdFunction = int (*)(int);

char folder[4096];
std::atomic<int> armedCall{-1}; // a FlushCall, -1 when disarmed
int armedError = 0;
std::atomic<bool> failed{false};

FdFunction Next(const char* name)
{
    return reinterpret_cast<FdFunction>(::dlsym(RTLD_NEXT, name));
}

// Whether `fd` is a file inside the armed folder (an anonymous one shows
// there as "#inode (deleted)").
bool InFolder(int fd)
{
    char link[32], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    target[n] = '\0';
    const std::size_t length = std::strlen(folder);
    return std::strncmp(target, folder, length) == 0 && target[length] == '/';
}

// Runs the real call; when it is the armed one, it then fails.
int Call(faults::FlushCall call, int fd, FdFunction next)
{
    int expected = int(call);
    const bool mine = armedCall.load() == expected && InFolder(fd) && armedCall.compare_exchange_strong(expected, -1);
    const int result = next(fd);
    if (!mine)
        return result;
    failed = true;
    errno = armedError;
    return -1;
}

} // namespace

extern "C" int fsync(int fd)
{
    static const FdFunction next = Next("fsync");
    return Call(faults::FlushCall::Fsync, fd, next);
}

extern "C" int close(int fd)
{
    static const FdFunction next = Next("close");
    return Call(faults::FlushCall::Close, fd, next);
}

namespace faults {

void FailNextFlush(FlushCall call, const QByteArray& inFolder, int error)
{
    ResetFlushFault();
    std::snprintf(folder, sizeof folder, "%s", inFolder.constData());
    armedError = error;
    armedCall = int(call);
}

bool FlushFailed()
{
    return failed;
}

void ResetFlushFault()
{
    armedCall = -1;
    failed = false;
}

} // namespace faults
