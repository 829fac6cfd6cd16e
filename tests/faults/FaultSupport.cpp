/*
 * Sets up real file-system failures for tests and undoes them when the objects go out of scope: a
 * read-only folder, a full tmpfs, a file-size limit, root bound by permission bits, and a change
 * made just after a file dialog's choice. Both mounting classes first go through PrivateMounts, so
 * that their mounts stay in a namespace of their own. Where a set-up step can fail with a reason,
 * it is kept as text in whyNot_, and destructors undo only what a flag records as done.
 */
#include "faults/FaultSupport.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace faults {

namespace {

QString Errno(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
}

// Whether a new file can be made in `folder`: 0, or the errno that refuses it.
int CreateError(const QString& folder)
{
    // The probe is removed again on success, so a writable folder is left as it was found.
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.probe"));
    const int fd = ::open(probe.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(probe.constData());
    return 0;
}

} // namespace

bool IsRoot()
{
    return ::geteuid() == 0;
}

QString PrivateMounts()
{
    // The static runs the steps once per process and keeps their result; an empty string means
    // success. The unshare must come first, or the change of propagation would hit the mounts of
    // the whole system. Without that change, shared mounts would still pass later ones back to the
    // parent namespace.
    static const QString whyNot = [] {
        // CLONE_NEWNS also unshares the thread's file-system attributes, which
        // a thread of a running program may do; only this thread moves.
        if (::unshare(CLONE_NEWNS) != 0)
            return Errno("unshare(CLONE_NEWNS)", errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return Errno("making the mounts private (mount --make-rprivate /)", errno);
        return QString();
    }();
    return whyNot;
}

ReadOnlyFolder::ReadOnlyFolder(const QString& folder) : folder_(folder)
{
    // Without root whyNot_ stays empty and mounted_ false, which sends MakeReadOnly to chmod.
    if (!IsRoot())
        return;
    whyNot_ = PrivateMounts();
    if (!whyNot_.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(folder);
    // Binding the folder onto itself makes it a mount point, so it can turn read-only without
    // touching the rest of its file system.
    if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0) {
        whyNot_ = Errno("bind mount", errno);
        return;
    }
    mounted_ = true;
}

QString ReadOnlyFolder::MakeReadOnly()
{
    if (!whyNot_.isEmpty())
        return whyNot_;
    const QByteArray path = QFile::encodeName(folder_);
    if (mounted_) {
        if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return whyNot_ = Errno("remounting read-only", errno);
    } else {
        if (::chmod(path.constData(), 0555) != 0)
            return whyNot_ = Errno("chmod 0555", errno);
        chmodded_ = true;
    }
    // Success of the calls above is not enough: creating a file must fail with exactly the errno
    // error() gives. A result of 0 means the probe was created.
    const int e = CreateError(folder_);
    if (e != error())
        whyNot_ = QStringLiteral("the folder still takes a new file (%1)").arg(e ? QString::fromLocal8Bit(std::strerror(e)) : QStringLiteral("created"));
    return whyNot_;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    const QByteArray path = QFile::encodeName(folder_);
    if (mounted_)
        ::umount2(path.constData(), MNT_DETACH);
    // Owner write permission has to come back before the folder's contents can be deleted.
    if (chmodded_)
        ::chmod(path.constData(), 0700);
}

TmpfsMount::TmpfsMount(const QString& folder, long bytes) : folder_(folder)
{
    if (!IsRoot()) {
        whyNot_ = QStringLiteral("mounting a tmpfs needs root");
        return;
    }
    whyNot_ = PrivateMounts();
    if (!whyNot_.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(folder);
    // For 65536 bytes this gives "size=65536,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(qlonglong(bytes)) + ",mode=0700";
    if (::mount("vantorel-faults", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        whyNot_ = Errno("mounting a tmpfs", errno);
        return;
    }
    mounted_ = true;
}

bool TmpfsMount::FillUp()
{
    const QByteArray path = QFile::encodeName(folder_ + QStringLiteral("/filler"));
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    static const char block[4096] = {};
    bool full = false;
    // At most 65536 blocks of 4096 bytes, 256 MiB, are tried; a larger tmpfs, or an error other
    // than ENOSPC, gives false.
    for (int i = 0; i < (1 << 16) && !full; ++i)
        full = ::write(fd, block, sizeof block) < 0 && errno == ENOSPC;
    // Single bytes for whatever a block did not fit into.
    while (full && ::write(fd, block, 1) == 1) {
    }
    ::close(fd);
    return full;
}

TmpfsMount::~TmpfsMount()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0)
        return;
    rlimit lower = saved_;
    // Only the soft limit drops. The hard one stays, so the destructor can raise the soft limit
    // again without privilege. It applies to the whole process.
    lower.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (set_)
        ::setrlimit(RLIMIT_FSIZE, &saved_);
}

namespace {

bool Capabilities(bool set, __user_cap_data_struct (&data)[2])
{
    // Pid 0 means the calling thread, so dropping and restoring must happen on the same thread.
    // Version 3 splits the sets into two 32-bit halves, hence two data elements.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

constexpr unsigned DacBits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

PermissionBitsBindRoot::PermissionBitsBindRoot()
{
    if (!IsRoot())
        return;
    __user_cap_data_struct data[2]{};
    if (!Capabilities(false, data)) {
        whyNot_ = Errno("capget", errno);
        return;
    }
    saved_[0] = data[0].effective;
    saved_[1] = data[1].effective;
    // Both bits are below 32, so they sit in the first half. The permitted set keeps them, which
    // lets the destructor make them effective again.
    data[0].effective &= ~DacBits;
    if (!Capabilities(true, data)) {
        whyNot_ = Errno("capset (dropping CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH)", errno);
        return;
    }
    dropped_ = true;
}

PermissionBitsBindRoot::~PermissionBitsBindRoot()
{
    if (!dropped_)
        return;
    __user_cap_data_struct data[2]{};
    if (Capabilities(false, data)) {
        data[0].effective = saved_[0];
        data[1].effective = saved_[1];
        Capabilities(true, data);
    }
}

AfterChoosing::AfterChoosing(std::function<void(const QString&)> change) : change_(std::move(change))
{
    qApp->installEventFilter(this);
}

AfterChoosing::~AfterChoosing()
{
    qApp->removeEventFilter(this);
}

bool AfterChoosing::eventFilter(QObject* watched, QEvent* event)
{
    // Show comes before any answer can reach the dialog.
    if (event->type() == QEvent::Show) {
        // The property keeps a dialog that is shown twice from being connected twice, which would
        // run change_ twice for one choice.
        if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && !dialog->property("faultHooked").toBool()) {
            dialog->setProperty("faultHooked", true);
            connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& path) { change_(path); });
        }
    }
    // False lets every event go on to its receiver.
    return false;
}

QStringList LeftoverTemporaries(const QString& folder)
{
    // Names with a leading dot are listed only with QDir::Hidden. The pattern matches ".1.txt"
    // itself as well as ".1.txt.abc".
    return QDir(folder).entryList({QStringLiteral(".1.txt*")}, QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace faults
