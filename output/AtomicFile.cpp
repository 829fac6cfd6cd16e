#include "output/AtomicFile.h"

#include "base/Basics.h"
#include "base/Memory.h"
#include "sys/Io.h"
#include "sys/Paths.h"
#include "sys/Prefault.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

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

// A hidden name beside the target that nothing else uses.
std::string TemporaryName(const std::string& path)
{
    static std::mt19937_64 rng{std::random_device{}()};
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const sys::PathParts parts = sys::SplitPath(path);
    std::string name = std::string(parts.folder) + "." + std::string(parts.name) + ".";
    for (int i = 0; i < 8; ++i)
        name += letters[rng() % (sizeof letters - 1)];
    return name;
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

WriteFailure::Facts WriteFailure::Gather(const std::string& path, int error, const std::string& reason)
{
    Facts facts{std::string(sys::BareName(path)), sys::FolderToOpen(path), error, false, reason};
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
    facts.previousKept = ::lstat(path.c_str(), &st) == 0;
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

WriteFailure::WriteFailure(const std::string& path, int error, const std::string& reason)
    : WriteFailure(Gather(path, error, reason))
{
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path))
{
    // An anonymous file: a process that is killed while writing leaves nothing.
#ifdef O_TMPFILE
    if (ProcFdAvailable()) {
        fd_ = ::open(sys::FolderToOpen(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            anonymous_ = true;
            return;
        }
        // No anonymous file here (an old kernel or file system, a folder that
        // is gone): a named one is tried, and its failure gives the reason.
    }
#endif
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
}

void AtomicFile::Fail(int error)
{
    Discard();
    throw WriteFailure(path_, error);
}

void AtomicFile::Write(std::string_view bytes)
{
    const sys::IoResult wrote = sys::WriteAll(fd_, bytes);
    written_ += wrote.bytes;
    if (wrote.error)
        Fail(wrote.error);
#ifdef SYNC_FILE_RANGE_WRITE
    if (written_ - flushedUpTo_ >= FlushStep) {
        ::sync_file_range(fd_, off64_t(flushedUpTo_), off64_t(written_ - flushedUpTo_), SYNC_FILE_RANGE_WRITE);
        flushedUpTo_ = written_;
    }
#endif
}

void AtomicFile::Commit()
{
    // Some file systems cannot flush (EINVAL) or are read-only for it (EROFS)
    // while the write itself went through.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS)
        Fail(errno);
    if (anonymous_) {
        // An anonymous file gets a hidden name first: linkat cannot replace a file.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            temp_ = TemporaryName(path_);
            SetPending(temp_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0)
                break;
            const int error = errno;
            ClearPending();
            temp_.clear();
            if (error != EEXIST)
                Fail(error);
        }
        if (temp_.empty())
            Fail(EEXIST);
    }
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
