// Files that replace their name in one step: the bytes go to a temporary
// file in the same folder, which is flushed to disk and then takes the name.
// Until then the previous file stays as it was, and a process that dies on
// the way leaves nothing behind.
#pragma once

#include "output/Listing.h"

#include <string>
#include <string_view>

namespace vantorel {

class AtomicFile {
public:
    // Starts the file that will replace `path` (bytes, as the system takes
    // them). Throws Failure naming the file and the reason.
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
// is also kept there, so that showing it needs no reading back.
void WriteListingAtomically(const std::string& path, const Listing& listing, std::string* text = nullptr);

// Where a temporary file has to have a name while it is written (a file
// system without anonymous temporary files), SIGINT, SIGTERM and SIGHUP
// remove it before the process ends as the signal would have ended it.
// Installed once by the programs at start-up.
void RemoveTemporaryFileOnSignals();

// For tests: every temporary file gets a name while it is written, as on a
// file system without anonymous temporary files.
void UseNamedTemporaryFiles(bool named);

} // namespace vantorel
