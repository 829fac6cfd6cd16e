// Files that replace their name in one step: the bytes go to a temporary
// file in the same folder, which is flushed to disk and then takes the name.
// Until then the previous file stays as it was. A process that dies on the
// way leaves nothing behind where the temporary file is anonymous; where the
// file system has no anonymous files it has a name, which SIGINT, SIGTERM
// and SIGHUP remove (RemoveTemporaryFileOnSignals) and SIGKILL leaves.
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
    WriteFailure(const std::string& path, int error, const std::string& reason = {});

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
    static Facts Gather(const std::string& path, int error, const std::string& reason);
    static std::string Text(const Facts& facts);
    explicit WriteFailure(Facts facts);

    std::string name_, folder_;
    int error_;
    bool previousKept_;
};

class AtomicFile {
public:
    // Starts the file that will replace `path` (bytes, as the system takes
    // them). Every member throws WriteFailure when the system refuses.
    explicit AtomicFile(std::string path);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // A file that was not committed vanishes.
    ~AtomicFile();

    void Write(std::string_view bytes);
    // Flushes the file to disk and gives it its name; a symbolic link at the
    // name is replaced, not followed.
    void Commit();

private:
    [[noreturn]] void Fail(int error);
    void Discard() noexcept;

    std::string path_;
    std::string temp_; // the temporary's name, when it has one before Commit
    int fd_ = -1;
    bool anonymous_ = false; // made with O_TMPFILE: no name until Commit
    unsigned long long written_ = 0, flushedUpTo_ = 0;
};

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
