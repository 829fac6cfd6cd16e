#include "vcl/Application.h"

#include "vcl/Private.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProxyStyle>
#include <QSettings>
#include <QStyleOption>
#include <QTemporaryDir>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TApplication* Application = nullptr;

QFont vcl::WindowFont()
{
    // "MS Sans Serif", 8 pt at 96 dpi: the desktop's sans-serif, 11 pixels.
    // Its narrow letters are approached by the condensed face, so that the
    // captions fit the controls they were drawn for.
    QFont f(QStringLiteral("Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    f.setStretch(QFont::SemiCondensed);
    return f;
}

namespace {

// Buttons of the layouts are drawn for captions with a narrow margin
// ("Open image(O)" in 75 pixels); keep the text inside them.
class TightButtonStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ButtonMargin)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        if (element == SE_PushButtonContents)
            return option->rect.adjusted(1, 1, -1, -1);
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

} // namespace

namespace {

// The process id in a run folder's name "<name>-<pid>-XXXXXX", or 0 when
// the name is not one.
pid_t RunFolderPid(const char* entry, const std::string& prefix)
{
    if (std::strncmp(entry, prefix.c_str(), prefix.size()) != 0)
        return 0;
    const char* p = entry + prefix.size();
    long pid = 0;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p)) && p - digits < 9)
        pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p != '-')
        return 0;
    ++p;
    // QTemporaryDir's six letters and digits.
    for (int i = 0; i < 6; ++i)
        if (!std::isalnum(static_cast<unsigned char>(p[i])))
            return 0;
    return p[6] == '\0' ? pid_t(pid) : 0;
}

// A process that is gone: no process has the id (EPERM means one of
// another user's does).
bool Ended(pid_t pid)
{
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) == -1 && errno == ESRCH;
}

// Removes the files that the folder `name` of `parent` holds, then the
// folder, if it is a real folder of this user; false when it stays.
bool RemoveRunFolder(int parent, const char* name)
{
    // O_NOFOLLOW: a link named like a run folder is never followed.
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return false;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (const dirent* e = ::readdir(dir)) {
        struct stat file {};
        if (::fstatat(fd, e->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode))
            ::unlinkat(fd, e->d_name, 0);
    }
    ::closedir(dir);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

} // namespace

int TApplication::RemoveRunFoldersOfEndedRuns(const QString& folder, const QString& name)
{
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    const std::string prefix = QFile::encodeName(name).toStdString() + '-';
    int removed = 0;
    while (const dirent* e = ::readdir(dir))
        if (Ended(RunFolderPid(e->d_name, prefix)) && RemoveRunFolder(::dirfd(dir), e->d_name))
            ++removed;
    ::closedir(dir);
    return removed;
}

TApplication::TApplication()
{
    Application = this;
}

TApplication::~TApplication()
{
    DestroyForms();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    QApplication::setQuitOnLastWindowClosed(false);
    if (!settings_) {
        const QString name = QCoreApplication::applicationName();
        RemoveRunFoldersOfEndedRuns(QDir::tempPath(), name);
        settings_ = std::make_unique<QTemporaryDir>(
            QDir::temp().filePath(QStringLiteral("%1-%2-XXXXXX").arg(name).arg(QCoreApplication::applicationPid())));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
    }
    QApplication::setFont(vcl::WindowFont());
    if (!dynamic_cast<TightButtonStyle*>(QApplication::style()))
        QApplication::setStyle(new TightButtonStyle(QApplication::style()->name()));
}

void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    forms_.push_back(std::move(form));
}

void TApplication::DestroyForms()
{
    // Last created first: the viewers go before the main window.
    while (!forms_.empty())
        forms_.pop_back();
}

void TApplication::Run()
{
    if (TForm* main = MainForm()) {
        main->ShowInFront();
        QApplication::exec();
    }
}

void TApplication::ShowException(const std::exception& e)
{
    QString text = QString::fromStdString(e.what());
    if (dynamic_cast<const std::bad_alloc*>(&e))
        text = QStringLiteral("Out of memory: there is not enough memory for this operation.");
    vcl::ShowErrorBox(text);
}

void TApplication::Dispatch(const std::function<void()>& handler)
{
    struct BusyCursor {
        BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    };
    const auto report = [this](const std::exception& e) {
        if (OnException)
            OnException(this, e);
        else
            ShowException(e);
    };
    try {
        BusyCursor busy;
        handler();
    } catch (const std::exception& e) {
        report(e);
    } catch (...) {
        report(Exception(QString()));
    }
}
