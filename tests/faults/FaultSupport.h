// Ways to make the file system refuse what the program asks of it, for root
// too: permission bits do not stop root, so a refused write comes from a
// read-only mount, a full file system or a file-size limit, and a refused
// read from dropping the capabilities that let root read any file.
// Every fault is undone when its guard goes out of scope.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>
#include <sys/resource.h>

namespace faults {

bool IsRoot();

// Moves the calling thread into a mount namespace of its own (once), with
// every mount private, so that mounts made by the tests are seen by no other
// process. Returns an empty string, or why it cannot be done here.
QString PrivateMounts();

// A folder that turns read-only while the program works in it. For root it
// is first bind-mounted onto itself (in the private mount namespace), and
// MakeReadOnly() remounts that very mount read-only, so that a current
// folder already inside it is affected too. For other users MakeReadOnly()
// sets the permission bits to 0555.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder);
    ~ReadOnlyFolder();
    // Empty once the folder refuses a new file; otherwise why it does not.
    QString MakeReadOnly();
    QString whyNot() const { return whyNot_; }
    // What a write into the folder fails with: EROFS or EACCES.
    int error() const { return mounted_ ? EROFS : EACCES; }

private:
    QString folder_, whyNot_;
    bool mounted_ = false, chmodded_ = false;
};

// A tmpfs of `bytes` mounted at `folder` (in the private mount namespace);
// it goes away with the process, whatever happens.
class TmpfsMount {
public:
    TmpfsMount(const QString& folder, long bytes);
    ~TmpfsMount();
    QString whyNot() const { return whyNot_; }
    // Fills what is left with one file, so that the next write fails with ENOSPC.
    bool FillUp();

private:
    QString folder_, whyNot_;
    bool mounted_ = false;
};

// RLIMIT_FSIZE lowered to `bytes` for the process (the window tests ignore
// SIGXFSZ, so a write past it fails with EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();

private:
    rlimit saved_{};
    bool set_ = false;
};

// The calling thread loses CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from its
// effective set, so that root is bound by permission bits like anyone; they
// come back at the end. Nothing to do for other users.
class PermissionBitsBindRoot {
public:
    PermissionBitsBindRoot();
    ~PermissionBitsBindRoot();
    QString whyNot() const { return whyNot_; }

private:
    QString whyNot_;
    bool dropped_ = false;
    unsigned saved_[2] = {0, 0};
};

// Runs `change` with the chosen path at the moment an open dialog is
// confirmed: after the dialog has seen the file, before the program loads it.
class AfterChoosing : public QObject {
public:
    explicit AfterChoosing(std::function<void(const QString&)> change);
    ~AfterChoosing() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void(const QString&)> change_;
};

// Temporary files of the atomic write (".1.txt.XXXXXX") left in `folder`.
QStringList LeftoverTemporaries(const QString& folder);

} // namespace faults
