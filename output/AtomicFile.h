// Files that replace their name in one step: the bytes go to a temporary
// file in the same folder, which is flushed to disk and then takes the name.
// Until then the previous file stays as it was. A process that dies on the
// way leaves nothing behind where the temporary file is anonymous; where the
// file system has no anonymous files it has a name, which SIGINT, SIGTERM
// and SIGHUP remove (RemoveTemporaryFileOnSignals). SIGKILL (or a power
// cut) leaves it, and also an anonymous file in the moment between its
// hidden name and the rename: such a file is named ".NAME.vantorel-PID-XXXXXXXX"
// after its writer's process id and is locked (flock) while it is written,
// so that the next write into that folder removes it once its writer is gone.
//
// A name that is not a regular file is no file to replace: a character
// device, a named pipe or a socket there (or at the end of a symbolic link
// there) is written as it is, never renamed over ("/dev/null" stays the
// system's, "/dev/stdout" writes to standard output, even where that is a
// regular file); a folder, a block device or anything else is refused before
// anything is written. Any other symbolic link is replaced, not followed.
#pragma once

#include "base/Basics.h"
#include "output/Listing.h"

#include <string>
#include <string_view>

namespace vantorel {

// A file that could not be written. Its text names the file, the folder it
// was to go in and the reason, and tells of a file already at the name only
// when there is one (it is then left as it was); the fields say the same to
// a caller that adds its own advice.
class WriteFailure : public Failure {
public:
    // `error` is the errno; `reason` replaces its text when given.
    // `inPlace`: a device, pipe or socket written as it is, so nothing at
    // the name was kept aside.
    WriteFailure(const std::string& path, int error, const std::string& reason = {}, bool inPlace = false);

    // The bare name, and its folder: absolute where the current folder is
    // known, "" for a current folder that cannot be named (removed).
    const std::string& Name() const { return name_; }
    const std::string& Folder() const { return folder_; }
    int Error() const { return error_; }
    // Something was at the name before, and is still there, unchanged.
    bool PreviousKept() const { return previousKept_; }

private:
    struct Facts {
        std::string name, folder;
        int error;
        bool previousKept;
        std::string reason;
    };
    static Facts Gather(const std::string& path, int error, const std::string& reason, bool inPlace);
    static std::string Text(const Facts& facts);
    explicit WriteFailure(Facts facts);

    std::string name_, folder_;
    int error_;
    bool previousKept_;
};

class AtomicFile {
public:
    // Starts the file that will replace `path` (bytes, as the system takes
    // them), or opens the device, pipe or socket there (a named pipe waits
    // for its reader, as a shell's redirection does). Removes the orphaned
    // temporary files of the folder first. Every member throws WriteFailure
    // when the system refuses, and the constructor when the name is a
    // folder, a block device or another thing that is not a file.
    explicit AtomicFile(std::string path);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // A file that was not committed vanishes.
    ~AtomicFile();

    void Write(std::string_view bytes);
    // Flushes the file to disk and gives it its name; a symbolic link at the
    // name is replaced, not followed. A device, pipe or socket is closed.
    void Commit();

private:
    [[noreturn]] void Fail(int error, const std::string& reason = {});
    void Discard() noexcept;
    bool OpenInPlace();
    void OpenNamedTemporary();
    void NameAnonymous();

    std::string path_;
    std::string temp_; // the temporary's name, when it has one before Commit
    int fd_ = -1;
    int lock_ = -1; // holds the temporary's lock from the close to the rename
    bool anonymous_ = false; // made with O_TMPFILE: no name until Commit
    bool inPlace_ = false;   // a device, pipe or socket, written as it is
    unsigned long long written_ = 0, flushedUpTo_ = 0;
};

// Throws the WriteFailure that writing `path` would give for a name that
// takes no file (a folder, a name ending in "/", a block device, ...), so
// that a caller can refuse it before it writes anything else.
void CheckWritableName(const std::string& path);

// `text` as the whole new content of `path`.
void WriteFileAtomically(const std::string& path, std::string_view text);

// A listing as the new content of `path`: formatted in pieces on all cores,
// each piece written as soon as it is ready. With `text`, the listing's text
// is also kept there, so that showing it needs no reading back; what `text`
// held is dropped, but its memory is reused when it fits. No memory to list
// it is a WriteFailure with ENOMEM.
void WriteListingAtomically(const std::string& path, const Listing& listing, std::string* text = nullptr);

// Where a temporary file has to have a name while it is written (a file
// system without anonymous temporary files), SIGINT, SIGTERM and SIGHUP
// remove it before the process ends as the signal would have ended it.
// Installed once by the programs at start-up.
void RemoveTemporaryFileOnSignals();

} // namespace vantorel
