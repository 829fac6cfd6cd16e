#include "output/AtomicFile.h"

#include "base/Allocation.h"
#include "base/Basics.h"
#include "sys/Io.h"
#include "sys/Paths.h"
#include "sys/Prefault.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <random>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace vantorel {

namespace {

// The name of the temporary file being written, for the signal handler:
// set before the file is created, cleared once it is gone or renamed.
std::array<char, PATH_MAX + 1> pendingName{};
volatile std::sig_atomic_t pendingSet = 0;

void SetPending(const std::string& name)
{
    pendingSet = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (name.size() < pendingName.size()) {
        std::memcpy(pendingName.data(), name.c_str(), name.size() + 1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        pendingSet = 1;
    }
}

void ClearPending()
{
    pendingSet = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

void RemovePendingAndDie(int signal)
{
    if (pendingSet)
        ::unlink(pendingName.data());
    std::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The mark of a temporary file's name, between the target's name and the
// writer's process id: ".1.txt.vantorel-4242-Ab3dE9xQ".
constexpr std::string_view TemporaryMark = ".vantorel-";
constexpr int RandomLetters = 8;

// A hidden name beside the target that nothing else uses, carrying the
// writer's process id.
std::string TemporaryName(const std::string& path)
{
    static std::mt19937_64 rng{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const sys::PathParts parts = sys::SplitPath(path);
    std::string tail = std::string(TemporaryMark) + std::to_string(::getpid()) + "-";
    for (int i = 0; i < RandomLetters; ++i)
        tail += letters[rng() % (sizeof letters - 1)];
    // A long name is cut short, so that the hidden one fits NAME_MAX
    // wherever the name itself does; the tail alone is recognised.
    const std::size_t room = NAME_MAX - 1 - tail.size();
    return std::string(parts.folder) + "." + std::string(parts.name.substr(0, room)) + tail;
}

// The writer's process id in a name TemporaryName made, 0 for any other name.
pid_t WriterOf(std::string_view name)
{
    const auto isAlnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    if (name.size() < RandomLetters + 1 || name.front() != '.')
        return 0;
    const std::string_view letters = name.substr(name.size() - RandomLetters);
    if (!std::all_of(letters.begin(), letters.end(), isAlnum) || name[name.size() - RandomLetters - 1] != '-')
        return 0;
    name.remove_suffix(RandomLetters + 1);
    const std::size_t mark = name.rfind(TemporaryMark);
    if (mark == std::string_view::npos || mark == 0)
        return 0;
    const std::string_view digits = name.substr(mark + TemporaryMark.size());
    long long pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    return error == std::errc() && end == digits.data() + digits.size() && pid > 0 && pid <= INT_MAX ? pid_t(pid)
                                                                                                      : 0;
}

// Removes the temporary file `name` of `folder` if its writer is gone. Its
// lock free says that no process holds it open for writing (a writer of
// another process id space too); its writer's id not running says that it is
// not a writer between creating the file and locking it. Either alone would
// have a race; both together have none, since a live writer fails the
// second check and one of another id space holds the lock from before it
// writes (and makes its file again if a cleaner took it before that).
void RemoveIfOrphaned(int folder, const char* name, pid_t writer)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid()
        && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::kill(writer, 0) != 0 && errno == ESRCH
        && ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
        && named.st_ino == held.st_ino)
        ::unlinkat(folder, name, 0);
    ::close(fd);
}

// The temporary files of writers that are gone, in the folder of `path`:
// the ones a killed writer left. Only names TemporaryName makes, of regular
// files of this user, are looked at.
void RemoveOrphans(const std::string& path)
{
    DIR* dir = ::opendir(sys::FolderToOpen(path).c_str());
    if (!dir)
        return; // the write itself says why the folder cannot be written
    while (const dirent* entry = ::readdir(dir))
        if (const pid_t writer = WriterOf(entry->d_name))
            RemoveIfOrphaned(::dirfd(dir), entry->d_name, writer);
    ::closedir(dir);
}

// Takes the temporary file's lock, which tells a cleaner that its writer
// is at work. A cleaner holds it only for a moment, so waiting is short.
void Lock(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

bool SameFile(const struct stat& a, int fd)
{
    struct stat b {};
    return ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Connects to the socket at `path`, as a stream, for writing.
int ConnectTo(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool ProcFdAvailable()
{
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Starting the disk's writes every few megabytes lets the flush at the end
// wait for the tail alone.
constexpr unsigned long long FlushStep = 8ull << 20;

} // namespace

WriteFailure::Facts WriteFailure::Gather(const std::string& path, int error, const std::string& reason, bool inPlace)
{
    // A name ending in "/" is shown as typed, in the folder that holds it.
    std::string_view trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.remove_suffix(1);
    const bool slashed = trimmed.size() < path.size();
    Facts facts{std::string(sys::BareName(trimmed)) + (slashed ? "/" : ""), sys::FolderToOpen(trimmed), error, false,
                reason};
    // A relative folder is shown from the root: the user may not know which
    // folder is current (the open dialog chose it).
    if (facts.folder.front() != '/') {
        std::array<char, PATH_MAX + 1> cwd{};
        if (::getcwd(cwd.data(), cwd.size())) {
            const std::string current = cwd.data();
            facts.folder = facts.folder == "." ? current : (current == "/" ? "" : current) + "/" + facts.folder;
        } else if (facts.folder == ".") {
            facts.folder.clear();
        }
    }
    struct stat st {};
    facts.previousKept = !inPlace && ::lstat(path.c_str(), &st) == 0;
    return facts;
}

std::string WriteFailure::Text(const Facts& facts)
{
    std::string text = "Cannot write \"" + facts.name + "\" in ";
    text += facts.folder.empty() ? std::string("the current folder") : "the folder \"" + facts.folder + "\"";
    text += ": " + (facts.reason.empty() ? std::string(std::strerror(facts.error)) : facts.reason) + ".";
    if (facts.previousKept)
        text += " The \"" + facts.name + "\" already there is left as it was.";
    return text;
}

WriteFailure::WriteFailure(Facts facts)
    : Failure(Text(facts))
    , name_(std::move(facts.name))
    , folder_(std::move(facts.folder))
    , error_(facts.error)
    , previousKept_(facts.previousKept)
{
}

WriteFailure::WriteFailure(const std::string& path, int error, const std::string& reason, bool inPlace)
    : WriteFailure(Gather(path, error, reason, inPlace))
{
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path))
{
    if (OpenInPlace())
        return;
    RemoveOrphans(path_);
    // An anonymous file: a process that is killed while writing leaves nothing.
#ifdef O_TMPFILE
    if (ProcFdAvailable()) {
        fd_ = ::open(sys::FolderToOpen(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            anonymous_ = true;
            // Locked before it has a name, so that no cleaner ever sees it unlocked.
            Lock(fd_);
            return;
        }
        // No anonymous file here (an old kernel or file system, a folder that
        // is gone): a named one is tried, and its failure gives the reason.
    }
#endif
    OpenNamedTemporary();
}

namespace {

// What a name to write stands for.
enum class NameKind {
    File,     // a regular file, a link to one, a dangling link, or nothing yet
    Standard, // a link to this process's standard output or error
    Device,   // a character device or a named pipe, or a link to one
    Socket,   // a socket, or a link to one
    Folder,   // also a name ending in "/"
    Slashed,  // a name ending in "/" with no folder there
    Block,    // a block device
    Other,
};

// The kind of `path`; `standard` is then the descriptor a Standard one names.
NameKind KindOf(const std::string& path, int& standard)
{
    struct stat link {}, st {};
    if (path.size() > 1 && path.back() == '/')
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? NameKind::Folder : NameKind::Slashed;
    if (::lstat(path.c_str(), &link) != 0)
        return NameKind::File; // made afresh, or the temporary file's failure says why not
    st = link;
    const bool isLink = S_ISLNK(link.st_mode);
    if (isLink && ::stat(path.c_str(), &st) != 0)
        return NameKind::File; // a dangling link is replaced
    // A link to this process's own standard output or error (/dev/stdout)
    // writes there, even where that is a regular file: replacing the link
    // would take the system's /dev/stdout away.
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (isLink && SameFile(st, fd)) {
            standard = fd;
            return NameKind::Standard;
        }
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return NameKind::Device;
    if (S_ISSOCK(st.st_mode))
        return NameKind::Socket;
    // A link to anything else (a file, a folder, a disk) is replaced, not
    // followed, as a link at "1.txt" always was: its target is left whole.
    if (isLink || S_ISREG(st.st_mode))
        return NameKind::File;
    if (S_ISDIR(st.st_mode))
        return NameKind::Folder;
    return S_ISBLK(st.st_mode) ? NameKind::Block : NameKind::Other;
}

// The errno and the reason of a kind that takes no file, {0, ""} for the others.
std::pair<int, const char*> RefusalOf(NameKind kind)
{
    switch (kind) {
    case NameKind::Folder:
        return {EISDIR, ""};
    case NameKind::Slashed:
        return {EISDIR, "a name that ends in \"/\" is a folder's, not a file's"};
    case NameKind::Block:
        return {ENOTSUP, "it is a block device (a disk or a part of one), not a file"};
    case NameKind::Other:
        return {EINVAL, "it is neither a file nor a device, a named pipe or a socket"};
    default:
        return {0, ""};
    }
}

} // namespace

void CheckWritableName(const std::string& path)
{
    int standard = -1;
    const auto [error, reason] = RefusalOf(KindOf(path, standard));
    if (error)
        throw WriteFailure(path, error, reason);
}

// Whether `path_` is a device, a pipe or a socket (or a link to one), now
// open as it is; refuses a name that takes no file before anything is written.
bool AtomicFile::OpenInPlace()
{
    int standard = -1;
    const NameKind kind = KindOf(path_, standard);
    if (const auto [error, reason] = RefusalOf(kind); error)
        Fail(error, reason);
    if (kind == NameKind::File)
        return false;
    inPlace_ = true;
    if (kind == NameKind::Standard) {
        fd_ = ::fcntl(standard, F_DUPFD_CLOEXEC, 0);
    } else if (kind == NameKind::Socket) {
        fd_ = ConnectTo(path_);
    } else {
        // No O_CREAT, no O_TRUNC: if a regular file took the name meanwhile,
        // nothing of it is lost, and it is replaced as a file below.
        do
            fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        while (fd_ < 0 && errno == EINTR);
    }
    if (fd_ < 0)
        Fail(errno);
    struct stat opened {};
    if (kind != NameKind::Standard && ::fstat(fd_, &opened) == 0 && S_ISREG(opened.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        inPlace_ = false;
        return false;
    }
    return true;
}

void AtomicFile::OpenNamedTemporary()
{
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = TemporaryName(path_);
        SetPending(temp_);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            const int error = errno;
            ClearPending();
            temp_.clear();
            Fail(error);
        }
        if (fd_ < 0)
            continue;
        // A cleaner of another process id space may have taken the file
        // before it was locked: then it is made again.
        Lock(fd_);
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && st.st_nlink == 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    if (fd_ < 0) {
        ClearPending();
        temp_.clear();
        Fail(EEXIST);
    }
}

AtomicFile::~AtomicFile()
{
    Discard();
}

void AtomicFile::Discard() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        ClearPending();
        temp_.clear();
    }
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

void AtomicFile::Fail(int error, const std::string& reason)
{
    Discard();
    throw WriteFailure(path_, error, reason, inPlace_);
}

namespace {

// A pipe or socket whose reader went away fails the write with EPIPE and
// raises SIGPIPE, which would end a program that does not ignore it (the
// window does not): the signal is held back on this thread while it writes,
// and the one the write raised is taken, so that the failure is reported.
sys::IoResult WriteWithoutSigpipe(int fd, std::string_view bytes)
{
    sigset_t pipe{}, old{}, pending{};
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigpending(&pending);
    const bool already = sigismember(&pending, SIGPIPE) == 1; // someone else's: left pending
    pthread_sigmask(SIG_BLOCK, &pipe, &old);
    const sys::IoResult wrote = sys::WriteAll(fd, bytes);
    if (wrote.error == EPIPE && !already) {
        const timespec now{};
        while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return wrote;
}

} // namespace

void AtomicFile::Write(std::string_view bytes)
{
    const sys::IoResult wrote = inPlace_ ? WriteWithoutSigpipe(fd_, bytes) : sys::WriteAll(fd_, bytes);
    written_ += wrote.bytes;
    if (wrote.error)
        Fail(wrote.error);
#ifdef SYNC_FILE_RANGE_WRITE
    if (!inPlace_ && written_ - flushedUpTo_ >= FlushStep) {
        ::sync_file_range(fd_, off64_t(flushedUpTo_), off64_t(written_ - flushedUpTo_), SYNC_FILE_RANGE_WRITE);
        flushedUpTo_ = written_;
    }
#endif
}

// An anonymous file gets a hidden name first: linkat cannot replace a file.
void AtomicFile::NameAnonymous()
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = TemporaryName(path_);
        SetPending(temp_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return;
        const int error = errno;
        ClearPending();
        temp_.clear();
        if (error != EEXIST)
            Fail(error);
    }
    Fail(EEXIST);
}

void AtomicFile::Commit()
{
    if (inPlace_) {
        // A device, pipe or socket has no file to flush; its close reports
        // what the last writes did.
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0)
            Fail(errno);
        return;
    }
    // Some file systems cannot flush (EINVAL) or are read-only for it (EROFS)
    // while the write itself went through.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        Fail(errno);
    if (anonymous_)
        NameAnonymous();
    // A second descriptor keeps the lock from the close to the rename, so
    // that the file is locked for as long as it has its hidden name.
    lock_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (::close(fd_) != 0) {
        fd_ = -1;
        Fail(errno);
    }
    fd_ = -1;
    // rename() replaces the name itself: a symbolic link there is replaced, not followed.
    if (::rename(temp_.c_str(), path_.c_str()) != 0)
        Fail(errno);
    ClearPending();
    temp_.clear();
    if (lock_ >= 0)
        ::close(lock_);
    lock_ = -1;
}

void WriteFileAtomically(const std::string& path, std::string_view text)
{
    AtomicFile file(path);
    file.Write(text);
    file.Commit();
}

void WriteListingAtomically(const std::string& path, const Listing& listing, std::string* text)
{
    AtomicFile file(path);
    std::string kept;
    try {
        // Its size unless a field widens.
        const std::size_t bytes = text ? std::size_t(listing.Rows()) * listing.LineBytes() : 0;
        if (text) {
            // The caller's memory is used where it fits and is not far too
            // large; new memory is advised before its first touch.
            kept.swap(*text);
            ReserveText(kept, bytes);
        }
        // The text's fresh pages are made ready from its end on another core
        // while it is filled from its start.
        const sys::Prefault ready(kept.data(), bytes);
        FormatListingInPieces(listing, [&](std::string_view piece) {
            file.Write(piece);
            if (text)
                kept.append(piece);
        });
    } catch (const std::bad_alloc&) {
        // Neither the file nor its folder is to blame: the message says so.
        throw WriteFailure(path, ENOMEM,
                           NotEnoughMemory("to list the " + std::to_string(listing.Columns()) + " x "
                                           + std::to_string(listing.Rows()) + " picture"));
    }
    file.Commit();
    if (text)
        *text = std::move(kept);
}

void RemoveTemporaryFileOnSignals()
{
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = RemovePendingAndDie;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        // A signal the parent chose to ignore stays ignored.
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(s, &action, nullptr);
    }
}

} // namespace vantorel
