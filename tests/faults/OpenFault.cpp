/*
 * Puts its own open and open64 in front of the C library's: each reads the optional mode and hands
 * over to Open, which refuses an anonymous file if told to, or else lets SwapIfArmed put a pipe at
 * the path, then makes the real call found by dlsym. The functions in faults set the flags these
 * calls read. A pipe swap fires once per arming, while the refusal lasts until it is switched off.
 */
#include "faults/OpenFault.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using OpenFunction = int (*)(const char*, int, ...);

char armed[256];
std::atomic<bool> isArmed{false}, swapped{false}, waited{false};
int writer = -1;
std::atomic<bool> noAnonymousFiles{false};

OpenFunction Next(const char* name)
{
    return reinterpret_cast<OpenFunction>(::dlsym(RTLD_NEXT, name));
}

const char* LastPart(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void SwapIfArmed(const char* path, int flags, OpenFunction next)
{
    // The exchange lets a single call take the armed swap, even when several threads open the name
    // at once.
    if (!isArmed.load() || std::strcmp(LastPart(path), armed) != 0 || !isArmed.exchange(false))
        return;
    ::unlink(path);
    if (::mkfifo(path, 0600) != 0)
        return;
    swapped = true;
    if (!(flags & O_NONBLOCK)) {
        // Both ends at once never wait: a reader that waits gets its writer.
        waited = true;
        writer = next(path, O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
}

bool IsAnonymous(int flags)
{
    // O_TMPFILE contains the O_DIRECTORY bit, so the whole mask is compared: a plain O_DIRECTORY
    // open is not anonymous.
    return (flags & O_TMPFILE) == O_TMPFILE;
}

mode_t ModeOf(int flags, va_list args)
{
    // A caller passes a mode only with these flags; reading an argument that was not passed would
    // be undefined.
    return (flags & O_CREAT) || IsAnonymous(flags) ? mode_t(va_arg(args, int)) : 0;
}

// open() as the C library's `next` does it, with the armed faults.
int Open(const char* path, int flags, mode_t mode, OpenFunction next)
{
    if (IsAnonymous(flags) && noAnonymousFiles.load()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    SwapIfArmed(path, flags, next);
    return next(path, flags, mode);
}

} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    static const OpenFunction next = Next("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open(path, flags, mode, next);
}

extern "C" int open64(const char* path, int flags, ...)
{
    static const OpenFunction next = Next("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return Open(path, flags, mode, next);
}

namespace faults {

void SwapInPipeAtOpen(const QByteArray& fileName)
{
    ResetPipeAtOpen();
    // At most 255 bytes are copied and the last byte stays zero, so the name is terminated before
    // isArmed is set.
    std::strncpy(armed, fileName.constData(), sizeof armed - 1);
    isArmed = true;
}

bool PipeSwappedIn()
{
    return swapped;
}

bool WaitedForWriter()
{
    return waited;
}

void ResetPipeAtOpen()
{
    isArmed = false;
    swapped = false;
    waited = false;
    if (writer >= 0)
        ::close(writer);
    writer = -1;
}

void RefuseAnonymousFiles(bool refuse)
{
    noAnonymousFiles = refuse;
}

} // namespace faults
