// vantorel-batch and the window under hostile conditions: no thread can be
// started, the address space is nearly used up, or a signal comes while
// "1.txt" is written. Each runs in a child process (vantorel-batch, or this
// program again driving the windows) that must end by itself: with its
// result, with one message naming the file and the reason, or by the signal,
// and never leaving a temporary file or a torn "1.txt" behind.
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "app/Startup.h"
#include "app/lab/LabForm.h"
#include "faults/OpenFault.h"
#include "output/AtomicFile.h"
#include "picture/QtWorkarounds.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

// Exit codes of a child that could not be set up as asked.
constexpr int CannotDrop = 120;       // no unprivileged user to run as
constexpr int ThreadsStillStart = 121; // the process limit does not stop threads
constexpr int CannotExec = 122;

constexpr uid_t Nobody = 65534;

#if defined(__SANITIZE_THREAD__)
// A child forked from this process, which has threads, checks that no thread
// can start by trying one before its exec: ThreadSanitizer ends it there.
constexpr const char* NoThreadCheckUnderTsan
    = "ThreadSanitizer ends a child forked from a process with threads when it tries a thread before its exec";
#endif

struct Conditions {
    bool noThreads = false;
    rlim_t addressSpace = 0; // bytes, 0: no limit
    QList<QByteArray> environment; // NAME=VALUE added
    bool ignoreHangUp = false;     // started with SIGHUP ignored, as nohup starts a program
};

struct Ended {
    bool finished = false; // false: it hung and was killed
    bool signalled = false;
    int code = 0; // exit code, or the signal
    QByteArray out, err;
};

void* Nothing(void*)
{
    return nullptr;
}

// From now on no thread can be started: a process limit of 1, which binds
// root only once it has become nobody. Exits with the set-up failure when it
// cannot be arranged.
void NoMoreThreads()
{
    const rlimit one{1, 1};
    if (::setrlimit(RLIMIT_NPROC, &one) != 0)
        ::_exit(CannotDrop);
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
        ::_exit(CannotDrop);
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, Nothing, nullptr) == 0)
        ::_exit(ThreadsStillStart);
}

// Starts `argv` in `workDir` under `conditions`, its output in `outputs`.
// With no threads, root runs it as nobody, whom the process limit binds.
pid_t Start(const QList<QByteArray>& argv, const QString& workDir, const QString& outputs, const Conditions& conditions)
{
    const QByteArray out = QFile::encodeName(outputs + QStringLiteral("/out")),
                     err = QFile::encodeName(outputs + QStringLiteral("/err")), dir = QFile::encodeName(workDir);
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    const pid_t child = ::fork();
    if (child != 0)
        return child;
    const int o = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || ::dup2(o, STDOUT_FILENO) < 0 || ::dup2(e, STDERR_FILENO) < 0 || ::chdir(dir.constData()) != 0)
        ::_exit(CannotExec);
    for (const QByteArray& variable : conditions.environment)
        ::putenv(const_cast<char*>(variable.constData()));
    if (conditions.ignoreHangUp)
        ::signal(SIGHUP, SIG_IGN);
    if (conditions.noThreads)
        NoMoreThreads();
    if (conditions.addressSpace) {
        const rlimit limit{conditions.addressSpace, conditions.addressSpace};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(CannotExec);
    }
    ::execv(args[0], args.data());
    ::_exit(CannotExec);
}

// Waits for the child; `watch` runs while it lives. A child that does not end
// within `patience` seconds hangs: it is killed.
Ended Wait(pid_t child, const QString& outputs, const std::function<void()>& watch = {}, int patience = 120)
{
    Ended ended;
    int status = 0;
    for (int waited = 0;; ++waited) {
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child)
            break;
        if (waited >= patience * 1000) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return ended;
        }
        if (watch)
            watch();
        ::usleep(1000);
    }
    ended.finished = true;
    ended.signalled = WIFSIGNALED(status);
    ended.code = ended.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    ended.out = testpics::ReadFile(outputs + QStringLiteral("/out"));
    ended.err = testpics::ReadFile(outputs + QStringLiteral("/err"));
    return ended;
}

// Why a child could not be set up, for QSKIP; empty when it was.
QString SetUpFailure(const Ended& e)
{
    if (!e.finished || e.signalled)
        return {};
    switch (e.code) {
    case CannotDrop:
        return QStringLiteral("the process limit cannot be set, or root cannot become nobody, here");
    case ThreadsStillStart:
        return QStringLiteral("threads still start under a process limit of 1 here (another process of the same user?)");
    case CannotExec:
        return QStringLiteral("the child cannot run the program under these conditions");
    default:
        return {};
    }
}

// The environment of a child: sanitizers that need no thread of their own,
// and with `folder`, the temporary and run-time folders of Qt in it, which
// a child ended by a signal cannot remove itself.
QList<QByteArray> ChildEnvironment(const QString& folder = {})
{
    QList<QByteArray> environment{QByteArrayLiteral("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"),
                                  QByteArrayLiteral("LSAN_OPTIONS=detect_leaks=0")};
    if (!folder.isEmpty())
        environment << "TMPDIR=" + QFile::encodeName(folder)
                    << "XDG_RUNTIME_DIR=" + QFile::encodeName(folder + QStringLiteral("/runtime"));
    return environment;
}

// A folder anyone may use: the child may run as nobody.
void OpenToAll(const QString& folder)
{
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Whether the process has a file open whose path starts with `prefix`.
bool HoldsOpen(pid_t pid, const QString& prefix)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd).startsWith(prefix))
            return true;
    return false;
}

// Whether the process has a file open in `folder` that has no name: an
// anonymous temporary file (O_TMPFILE) being written.
bool WritesAnonymously(pid_t pid, const QString& folder)
{
    return HoldsOpen(pid, folder + QStringLiteral("/#"));
}

bool WritesNamed(const QString& folder)
{
    return !QDir(folder).entryList({QStringLiteral(".1.txt.*")}, QDir::Files | QDir::Hidden | QDir::System).isEmpty();
}

// Whether the process has a named temporary file of the listing open in
// `folder`: it writes under a name. (An anonymous file keeps showing as
// "#inode" even once it has been given its hidden name.)
bool HoldsNamedTemporary(pid_t pid, const QString& folder)
{
    return HoldsOpen(pid, folder + QStringLiteral("/.1.txt."));
}

// Stops the process and waits until it is stopped, so that what it has open
// and what is in its folder can be looked at together. False when it has
// ended.
bool Halt(pid_t pid)
{
    if (::kill(pid, SIGSTOP) != 0)
        return false;
    for (int i = 0; i < 100000; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype state = line.lastIndexOf(')') + 2;
        if (state < 2 || state >= line.size() || line[state] == 'Z' || line[state] == 'X')
            return false;
        if (line[state] == 'T' || line[state] == 't')
            return true;
        ::usleep(100);
    }
    return false;
}

QByteArray SelfPath()
{
    return QFile::encodeName(QCoreApplication::applicationFilePath());
}

const QByteArray Batch = QByteArrayLiteral(VANTOREL_BATCH);

// --- the children of this program ---------------------------------------------

// Drives the windows as a user would: open PICTURE, then HAAR, show, -HAAR and
// reset, painting the windows after each click; with "--lab", then the
// wavelet lab: HAAR and a threshold, its figures written to "lab.txt" in
// the picture's folder; with "--loop", HAAR
// for ever (to be stopped by a signal). "--named": temporary files with a
// name. "--no-more-threads": no thread can be started once the program's
// main() has prepared itself, before any window is drawn. Set up as main()
// sets itself up.
int WindowChild(int argc, char** argv)
{
    QString picture;
    bool loop = false, noMoreThreads = false, lab = false;
    for (int i = 2; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--loop")
            loop = true;
        else if (arg == "--named")
            faults::RefuseAnonymousFiles(true);
        else if (arg == "--no-more-threads")
            noMoreThreads = true;
        else if (arg == "--lab")
            lab = true;
        else
            picture = QFile::decodeName(arg);
    }
    vantorel::RemoveTemporaryFileOnSignals();
    vantorel::QuietQtMessages();
    if (!vantorel::KeepQtPoolThreads().empty())
        return CannotExec;
    if (noMoreThreads)
        NoMoreThreads();
    QApplication app(argc, argv);
    guitest::Windows w;
    const auto fail = [&](const char* step) {
        const auto boxes = w.TakeBoxes();
        if (boxes.isEmpty())
            return false;
        std::fprintf(stderr, "%s: %s\n", step, qPrintable(boxes.first().text));
        return true;
    };
    const auto paint = [] {
        for (QWidget* form : {static_cast<QWidget*>(Form1), static_cast<QWidget*>(Form2), static_cast<QWidget*>(ShowPho),
                              static_cast<QWidget*>(LabForm)})
            if (form->isVisible())
                (void)form->grab();
    };
    w.Open(picture);
    paint();
    if (fail("open"))
        return 2;
    if (loop)
        for (;;)
            Form1->HAAR->click();
    for (TButton* button : {Form1->HAAR, Form1->show, Form1->_HAAR, Form1->reset}) {
        button->click();
        paint();
        if (fail(qPrintable(button->text())))
            return 2;
    }
    if (!lab)
        return 0;
    // The lab's figures come from a thread of their own, or where none can
    // start, from the window's thread.
    LabForm->ShowInFront();
    Form1->HAAR->click();
    LabForm->Amount->setText(QStringLiteral("10"));
    LabForm->Apply->click();
    // A minute at most, by the clock: counting passes of processEvents, which
    // return at once when nothing is pending, bounded nothing on a busy machine.
    const QDeadlineTimer minute(60000);
    while (LabForm->Computing() && !minute.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    paint();
    if (fail("Apply"))
        return 2;
    if (LabForm->Computing()) {
        std::fprintf(stderr, "Apply: the lab's figures did not come within a minute\n");
        return 2;
    }
    QFile figures(QStringLiteral("lab.txt"));
    if (!figures.open(QIODevice::WriteOnly))
        return 2;
    figures.write(QByteArray::fromStdString(LabForm->CopyText()) + LabForm->Counts->text().toUtf8() + '\n'
              + LabForm->ErrorLine->text().toUtf8() + '\n');
    return 0;
}

// Writes a listing of a 1024 x 1024 plane to PATH over and over, with named
// temporary files, until a signal ends it.
int WriterChild(const char* path)
{
    vantorel::RemoveTemporaryFileOnSignals();
    faults::RefuseAnonymousFiles(true);
    const std::vector<float> plane(2048 * 2048, -1234.5f);
    for (;;)
        vantorel::WriteListingAtomically(path,
                                         vantorel::Listing::Coef(plane, 2048, 1024, 1024, vantorel::Base::Decimal));
}

} // namespace

class tst_Hostile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void batchWithoutThreads_data();
    void batchWithoutThreads();
    void windowWithoutThreads();
    void programWithoutThreads();
    void batchWithLittleAddressSpace();
    void interruptedBatch_data();
    void interruptedBatch();
    void interruptedNamedWrite_data();
    void interruptedNamedWrite();
    void interruptedWindow();
    void killedWindowLeavesOnlyTheListing();
    void hangUpIgnored_data();
    void hangUpIgnored();

private:
    QTemporaryDir pictures_;
    QString large_; // 4096 x 4096, 8 bits
};

void tst_Hostile::initTestCase()
{
    QVERIFY(pictures_.isValid());
    OpenToAll(pictures_.path());
    large_ = testpics::SaveBmp(testpics::RandomGray(4096, 4096, 40), pictures_.filePath(QStringLiteral("large.bmp")));
    QFile::setPermissions(large_, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

void tst_Hostile::batchWithoutThreads_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("512 x 512") << 512 << 512;
    QTest::newRow("2048 x 1024") << 2048 << 1024;
    QTest::newRow("16 x 4096") << 16 << 4096;
}

// Every step of a run, and the pictures of show=, without a thread to spare:
// the same listing and pictures as with threads, and nothing on standard error.
void tst_Hostile::batchWithoutThreads()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP(NoThreadCheckUnderTsan);
#endif
    QFETCH(int, width);
    QFETCH(int, height);
    QTemporaryDir free, limited;
    for (const QTemporaryDir* d : {&free, &limited})
        OpenToAll(d->path());
    const auto run = [&](const QTemporaryDir& dir, bool noThreads) {
        const QString picture = testpics::SaveBmp(testpics::RandomGray(width, height, 9), dir.filePath("p.bmp"));
        QFile::setPermissions(picture, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        Conditions c;
        c.noThreads = noThreads;
        c.environment = ChildEnvironment();
        const QList<QByteArray> argv{Batch, "p.bmp", "haar", "show=a.png", "haar", "unhaar", "show=b.bmp", "reset"};
        return Wait(Start(argv, dir.path(), dir.path(), c), dir.path());
    };
    const Ended withThreads = run(free, false);
    QCOMPARE(withThreads.code, 0);
    const Ended without = run(limited, true);
    if (const QString why = SetUpFailure(without); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY2(without.finished, "vantorel-batch hung without threads");
    QCOMPARE(without.signalled, false);
    QCOMPARE(without.err, QByteArray());
    QCOMPARE(without.code, 0);
    for (const char* file : {"1.txt", "a.png", "b.bmp"})
        QVERIFY2(testpics::ReadFile(limited.filePath(file)) == testpics::ReadFile(free.filePath(file)), file);
}

// The windows once no thread can be started any more (the process limit
// reached, the address space used up): the open dialog, every click and
// painting the windows end, with the same listing as with threads, and the
// wavelet lab shows the same figures.
void tst_Hostile::windowWithoutThreads()
{
    QTemporaryDir free, limited;
    QString listings[2], labs[2];
    for (int i = 0; i < 2; ++i) {
        const QTemporaryDir& dir = i ? limited : free;
        OpenToAll(dir.path());
        const QString picture = testpics::SaveBmp(testpics::RandomGray(600, 500, 4), dir.filePath("p.bmp"));
        QFile::setPermissions(picture, QFileDevice::ReadOwner | QFileDevice::ReadOther);
        QList<QByteArray> argv{SelfPath(), "--window", "--lab", QFile::encodeName(picture)};
        if (i == 1)
            argv << "--no-more-threads";
        const Ended e = Wait(Start(argv, dir.path(), dir.path(), {false, 0, ChildEnvironment(dir.path())}), dir.path());
        if (const QString why = SetUpFailure(e); !why.isEmpty())
            QSKIP(qPrintable(why));
        QVERIFY2(e.finished, "the window hung without threads");
        QVERIFY2(!e.signalled && e.code == 0, e.err.constData());
        QCOMPARE(e.err, QByteArray());
        listings[i] = QString::fromLatin1(testpics::ReadFile(dir.filePath("1.txt")));
        labs[i] = QString::fromUtf8(testpics::ReadFile(dir.filePath("lab.txt")));
    }
    QVERIFY(!listings[0].isEmpty());
    QCOMPARE(listings[1], listings[0]);
    QVERIFY(labs[0].contains(QStringLiteral("Hard threshold T = 10 in listed values: kept ")));
    QVERIFY(labs[0].contains(QStringLiteral("Error of the reconstruction against the opened picture \"p.bmp\": MSE ")));
    QCOMPARE(labs[1], labs[0]);
}

// Started where no thread can start at all, the program cannot draw its
// windows: it says so in one line and ends, instead of hanging.
void tst_Hostile::programWithoutThreads()
{
#if defined(__SANITIZE_THREAD__)
    QSKIP(NoThreadCheckUnderTsan);
#endif
    QTemporaryDir dir;
    OpenToAll(dir.path());
    Conditions c;
    c.noThreads = true;
    c.environment = ChildEnvironment(dir.path());
    const Ended e = Wait(Start({QByteArrayLiteral(VANTOREL_PROGRAM)}, dir.path(), dir.path(), c), dir.path());
    if (const QString why = SetUpFailure(e); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY2(e.finished, "the program hung");
    QVERIFY(!e.signalled);
    QCOMPARE(e.code, 1);
    QCOMPARE(QString::fromUtf8(e.err),
             QStringLiteral("vantorel: cannot start: no thread can be started (Resource temporarily unavailable), and "
                            "Qt needs them to draw the windows.\n"));
}

// With less and less address space, a run on a 4096 x 4096 picture either
// lists it right or ends with one line that blames the memory, names the
// file and its size; it never hangs or crashes.
void tst_Hostile::batchWithLittleAddressSpace()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than any limit here leaves");
#elif defined(__SANITIZE_THREAD__)
    QSKIP("ThreadSanitizer reserves more address space for its shadow memory than any limit here leaves");
#endif
    QTemporaryDir full;
    const QString outputs = full.path();
    Ended reference;
    {
        reference = Wait(Start({Batch, "--out", QFile::encodeName(outputs), QFile::encodeName(large_)},
                               pictures_.path(), outputs, {}), outputs);
        QCOMPARE(reference.code, 0);
    }
    const QByteArray listing = testpics::ReadFile(full.filePath("1.txt"));
    QVERIFY(!listing.isEmpty());
    const QString loadFailed = QStringLiteral("vantorel-batch: Cannot load \"%1\": there is not enough memory to read it "
                                              "(the file is %2 bytes")
                                   .arg(large_)
                                   .arg(QFileInfo(large_).size());
    const QString planesFailed = QStringLiteral("vantorel-batch: Cannot open \"large.bmp\": there is not enough memory "
                                                "for the planes of its 4096 x 4096 pixels (272 MiB).\n");
    // The least address space in which the program starts at all.
    rlim_t floor = 16;
    for (;; floor += 16) {
        QTemporaryDir out;
        Conditions c;
        c.addressSpace = floor << 20;
        if (Wait(Start({Batch, "--version"}, out.path(), out.path(), c), out.path()).code == 0)
            break;
        QVERIFY2(floor < 1024, "vantorel-batch does not start with 1 GiB of address space");
    }
    int refused = 0;
    for (rlim_t mib = floor; mib <= floor + 480; mib += 32) {
        QTemporaryDir out;
        Conditions c;
        c.addressSpace = mib << 20;
        const Ended e = Wait(Start({Batch, "--out", QFile::encodeName(out.path()), QFile::encodeName(large_)},
                                   pictures_.path(), out.path(), c),
                             out.path());
        const QString at = QStringLiteral("with %1 MiB: ").arg(mib);
        QVERIFY2(e.finished, qPrintable(at + QStringLiteral("hung")));
        QVERIFY2(!e.signalled, qPrintable(at + QStringLiteral("ended by signal %1").arg(e.code)));
        if (e.code == 0) {
            QVERIFY2(testpics::ReadFile(out.filePath("1.txt")) == listing, qPrintable(at + "a wrong listing"));
            continue;
        }
        const QString err = QString::fromUtf8(e.err);
        // No earlier "1.txt" in the folder: the line speaks of none.
        const QString listFailed = QStringLiteral("vantorel-batch: Cannot write \"1.txt\" in the folder \"%1\": there "
                                                  "is not enough memory to list the 4096 x 4096 picture.\n")
                                       .arg(out.path());
        QVERIFY2(e.code == 1 && err.count(QLatin1Char('\n')) == 1 && !err.contains(QStringLiteral("Unable to read"))
                     && (err.startsWith(loadFailed) || err == planesFailed || err == listFailed),
                 qPrintable(at + err));
        const QStringList onlyOutputs{QStringLiteral("err"), QStringLiteral("out")};
        QCOMPARE(EntriesOf(out.path()), onlyOutputs);
        ++refused;
    }
    QVERIFY2(refused > 0, "no limit was low enough to refuse the picture");
}

void tst_Hostile::interruptedBatch_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

// A signal while vantorel-batch writes a 4096 x 4096 listing: the run ends
// by the signal, and the folder holds no temporary file, and "1.txt" only if
// it is a whole listing.
void tst_Hostile::interruptedBatch()
{
    QFETCH(int, signal);
    QTemporaryDir out;
    const QString folder = QFileInfo(out.path()).canonicalFilePath();
    bool sent = false, named = false;
    pid_t child = -1;
    const auto watch = [&] {
        if (sent)
            return;
        // A file system without O_TMPFILE gets a named temporary file.
        named = WritesNamed(folder);
        if (named || WritesAnonymously(child, folder)) {
            ::kill(child, signal);
            sent = true;
        }
    };
    child = Start({Batch, "--out", QFile::encodeName(folder), QFile::encodeName(large_), "haar", "unhaar", "haar"},
                  pictures_.path(), out.path(), {});
    const Ended e = Wait(child, out.path(), watch);
    QVERIFY(e.finished);
    QVERIFY2(sent, "the run ended before a listing was being written");
    QVERIFY(e.signalled);
    QCOMPARE(e.code, signal);
    if (named && signal == SIGKILL) {
        // SIGKILL cannot be caught: the named temporary file stays until the
        // next write into the folder, which finds its writer gone.
        QVERIFY(WritesNamed(folder));
        const pid_t again = Start({Batch, "--out", QFile::encodeName(folder), QFile::encodeName(large_), "haar"},
                                  pictures_.path(), out.path(), {});
        const Ended ended = Wait(again, out.path(), [] {});
        QVERIFY(ended.finished && !ended.signalled);
        QCOMPARE(ended.code, 0);
        QVERIFY2(!WritesNamed(folder), "the killed run's temporary file was not removed by the next write");
    }
    QStringList entries = EntriesOf(folder);
    entries.removeAll(QStringLiteral("out"));
    entries.removeAll(QStringLiteral("err"));
    QVERIFY2(entries.isEmpty() || entries == QStringList{QStringLiteral("1.txt")}, qPrintable(entries.join(' ')));
    if (!entries.isEmpty()) {
        // Whole: the gray levels of the open, or the coefficients of a level.
        const qint64 size = QFileInfo(out.filePath("1.txt")).size();
        QVERIFY2(size == 4096LL * (6 * 4096 + 2) || size == 4096LL * (10 * 4096 + 2), qPrintable(QString::number(size)));
    }
}

void tst_Hostile::interruptedNamedWrite_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGKILL: the next write removes it") << int(SIGKILL);
}

// Where the temporary file has a name while it is written, SIGINT, SIGTERM
// and SIGHUP remove it before the process ends by the signal. SIGKILL
// cannot be caught: the next write into the folder removes it.
void tst_Hostile::interruptedNamedWrite()
{
    QFETCH(int, signal);
    QTemporaryDir out;
    const QString folder = out.path();
    bool sent = false;
    pid_t child = -1;
    const auto watch = [&] {
        if (!sent && WritesNamed(folder)) {
            ::kill(child, signal);
            sent = true;
        }
    };
    child = Start({SelfPath(), "--writer", QFile::encodeName(folder + QStringLiteral("/1.txt"))}, folder, folder, {});
    const Ended e = Wait(child, folder, watch);
    QVERIFY(e.finished && sent);
    QVERIFY(e.signalled);
    QCOMPARE(e.code, signal);
    if (signal == SIGKILL) {
        QVERIFY2(WritesNamed(folder), "SIGKILL left no temporary file: was it written under a name?");
        vantorel::WriteFileAtomically(QFile::encodeName(folder + QStringLiteral("/next.csv")).toStdString(), "x\n");
    }
    QVERIFY2(!WritesNamed(folder), "the temporary file was left behind");
}

// The window gets SIGTERM while it lists a 4096 x 4096 picture, with named
// temporary files: the signal ends it, and the temporary file goes.
void tst_Hostile::interruptedWindow()
{
    QTemporaryDir work;
    const QString folder = QFileInfo(work.path()).canonicalFilePath();
    const QString picture = folder + QStringLiteral("/large.bmp");
    QVERIFY(QFile::copy(large_, picture));
    bool sent = false;
    pid_t child = -1;
    const auto watch = [&] {
        // A temporary file once "1.txt" is there: a HAAR is listing.
        if (!sent && WritesNamed(folder) && QFile::exists(folder + QStringLiteral("/1.txt"))) {
            ::kill(child, SIGTERM);
            sent = true;
        }
    };
    child = Start({SelfPath(), "--window", "--loop", "--named", QFile::encodeName(picture)}, folder, folder,
                  {false, 0, ChildEnvironment(folder)});
    const Ended e = Wait(child, folder, watch);
    QVERIFY(e.finished && sent);
    QVERIFY2(e.signalled && e.code == SIGTERM, e.err.constData());
    QVERIFY2(!WritesNamed(folder), "the temporary file was left behind");
    const qint64 size = QFileInfo(folder + QStringLiteral("/1.txt")).size();
    QVERIFY2(size == 4096LL * (6 * 4096 + 2) || size == 4096LL * (10 * 4096 + 2), qPrintable(QString::number(size)));
}

// The window writes "1.txt" by its bare name, in the folder the open dialog
// made current, into an anonymous temporary file: nothing named appears in
// the folder while it writes, and SIGKILL in the middle of a write leaves
// the picture and a whole "1.txt", nothing else.
void tst_Hostile::killedWindowLeavesOnlyTheListing()
{
    QTemporaryDir work, aside;
    const QString folder = QFileInfo(work.path()).canonicalFilePath();
    const QString picture = testpics::SaveBmp(testpics::RandomGray(1024, 1024, 12), folder + QStringLiteral("/p.bmp"));
    enum class Seen { Nothing, AnonymousWrite, NamedWrite } seen = Seen::Nothing;
    pid_t child = -1;
    const auto watch = [&] {
        // Once a listing is there, the next write is caught in its middle.
        if (seen != Seen::Nothing || !QFile::exists(folder + QStringLiteral("/1.txt"))
            || !(WritesAnonymously(child, folder) || WritesNamed(folder)) || !Halt(child))
            return;
        if (HoldsNamedTemporary(child, folder))
            seen = Seen::NamedWrite;
        else if (WritesAnonymously(child, folder) && !WritesNamed(folder))
            seen = Seen::AnonymousWrite;
        // Otherwise the file is being given its name: caught in the next write.
        ::kill(child, seen == Seen::Nothing ? SIGCONT : SIGKILL);
    };
    child = Start({SelfPath(), "--window", "--loop", QFile::encodeName(picture)}, folder, aside.path(),
                  {false, 0, ChildEnvironment(aside.path())});
    const Ended e = Wait(child, aside.path(), watch);
    QVERIFY(e.finished);
    QVERIFY2(seen != Seen::NamedWrite, "the listing was written under a name");
    QVERIFY2(seen == Seen::AnonymousWrite, "no write was seen");
    QVERIFY2(e.signalled && e.code == SIGKILL, e.err.constData());
    QCOMPARE(EntriesOf(folder), (QStringList{QStringLiteral("1.txt"), QStringLiteral("p.bmp")}));
    const qint64 size = QFileInfo(folder + QStringLiteral("/1.txt")).size();
    QVERIFY2(size == 1024LL * (6 * 1024 + 2) || size == 1024LL * (10 * 1024 + 2), qPrintable(QString::number(size)));
}

void tst_Hostile::hangUpIgnored_data()
{
    QTest::addColumn<QString>("program"); // "window", "window, named" or "batch"
    QTest::newRow("window") << "window";
    QTest::newRow("window, named temporary files") << "window, named";
    QTest::newRow("vantorel-batch") << "batch";
}

// Started with SIGHUP ignored (as under nohup), the programs stay deaf to it
// while they write "1.txt": the run goes on to its end.
void tst_Hostile::hangUpIgnored()
{
    QFETCH(QString, program);
    QTemporaryDir work, aside;
    const QString folder = QFileInfo(work.path()).canonicalFilePath();
    const QString picture = testpics::SaveBmp(testpics::RandomGray(2048, 2048, 14), folder + QStringLiteral("/p.bmp"));
    QList<QByteArray> argv;
    qint64 last = 2048LL * (6 * 2048 + 2); // the window ends with reset: the gray levels
    if (program == QLatin1String("batch")) {
        argv = {Batch, "p.bmp", "haar", "unhaar", "haar"};
        last = 2048LL * (10 * 2048 + 2);
    } else {
        argv = {SelfPath(), "--window", QFile::encodeName(picture)};
        if (program.endsWith(QLatin1String("named")))
            argv.insert(2, "--named");
    }
    bool sent = false;
    pid_t child = -1;
    const auto watch = [&] {
        if (!sent && (WritesNamed(folder) || WritesAnonymously(child, folder))) {
            ::kill(child, SIGHUP);
            sent = true;
        }
    };
    Conditions conditions;
    conditions.environment = ChildEnvironment(aside.path());
    conditions.ignoreHangUp = true;
    child = Start(argv, folder, aside.path(), conditions);
    const Ended e = Wait(child, aside.path(), watch);
    QVERIFY(e.finished);
    QVERIFY2(sent, "the run ended before a listing was being written");
    QVERIFY2(!e.signalled, qPrintable(QStringLiteral("ended by signal %1").arg(e.code)));
    QVERIFY2(e.code == 0, e.err.constData());
    QCOMPARE(EntriesOf(folder), (QStringList{QStringLiteral("1.txt"), QStringLiteral("p.bmp")}));
    QCOMPARE(QFileInfo(folder + QStringLiteral("/1.txt")).size(), last);
}

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--window") == 0)
        return WindowChild(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--writer") == 0)
        return WriterChild(argv[2]);
    QCoreApplication app(argc, argv);
    tst_Hostile test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hostile.moc"
