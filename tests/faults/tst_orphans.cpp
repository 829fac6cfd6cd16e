// The temporary files that a writer killed outright leaves (SIGKILL cannot
// be caught): a named one while it is written, where the file system has no
// anonymous files, and with either kind the hidden name it has between its
// link and its rename. A child is killed at a chosen point of the write;
// the next write into that folder removes what it left, and leaves alone the
// temporary file of a writer that still runs, one still locked, and any
// other file. This program's own rename() stands in front of the C
// library's, to stop the child at the rename.
#include "faults/OpenFault.h"
#include "output/AtomicFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The signal the child sends itself in rename(), 0 for none.
volatile std::sig_atomic_t signalAtRename = 0;

} // namespace

extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    static const Rename next = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (signalAtRename)
        ::raise(signalAtRename);
    return next(from, to);
}

namespace {

QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList TemporariesOf(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".1.txt.vantorel-*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

std::string Path(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// A process id that no process has: a child that has ended and been reaped.
pid_t GoneProcessId()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

} // namespace

class tst_Orphans : public QObject {
    Q_OBJECT

private slots:
    void killedWriter_data();
    void killedWriter();
    void othersAreLeftAlone();
};

void tst_Orphans::killedWriter_data()
{
    QTest::addColumn<bool>("named");   // no anonymous temporary files here
    QTest::addColumn<QString>("point"); // "writing": after half of it; "rename": at the rename
    QTest::addColumn<int>("signal");    // SIGKILL; SIGSTOP: the writer still runs
    QTest::addColumn<bool>("leaves");   // a temporary file is left
    QTest::newRow("named, killed while writing") << true << "writing" << int(SIGKILL) << true;
    QTest::newRow("named, killed at the rename") << true << "rename" << int(SIGKILL) << true;
    QTest::newRow("named, stopped at the rename") << true << "rename" << int(SIGSTOP) << true;
    QTest::newRow("named, stopped while writing") << true << "writing" << int(SIGSTOP) << true;
    QTest::newRow("anonymous, killed while writing: nothing") << false << "writing" << int(SIGKILL) << false;
    QTest::newRow("anonymous, killed at the rename") << false << "rename" << int(SIGKILL) << true;
    QTest::newRow("anonymous, stopped at the rename") << false << "rename" << int(SIGSTOP) << true;
}

// What the child left is removed by the next write into the folder, once the
// child is gone and not before; the earlier "1.txt" is untouched throughout.
void tst_Orphans::killedWriter()
{
    QFETCH(bool, named);
    QFETCH(QString, point);
    QFETCH(int, signal);
    QFETCH(bool, leaves);
    QTemporaryDir tmp;
    const QString listing = tmp.filePath(QStringLiteral("1.txt"));
    vantorel::WriteFileAtomically(Path(listing), "earlier\r\n");

    const pid_t child = ::fork();
    if (child == 0) {
        faults::RefuseAnonymousFiles(named);
        if (point == QLatin1String("rename")) {
            signalAtRename = signal;
            vantorel::WriteFileAtomically(Path(listing), "whole\r\n");
        } else {
            vantorel::AtomicFile file(Path(listing));
            file.Write("half");
            ::raise(signal);
        }
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, WUNTRACED), child);
    QVERIFY(signal == SIGKILL ? WIFSIGNALED(status) : WIFSTOPPED(status));

    QCOMPARE(TemporariesOf(tmp.path()).size(), leaves ? 1 : 0);
    if (leaves)
        QVERIFY2(TemporariesOf(tmp.path()).front().contains(QStringLiteral(".vantorel-%1-").arg(child)),
                 qPrintable(TemporariesOf(tmp.path()).front()));
    // A write of another file in the folder.
    vantorel::WriteFileAtomically(Path(tmp.filePath(QStringLiteral("stats.csv"))), "band\n");
    if (signal == SIGSTOP) {
        // Its writer still runs: the file stays, until the writer is gone.
        QCOMPARE(TemporariesOf(tmp.path()).size(), 1);
        QCOMPARE(::kill(child, SIGKILL), 0);
        QCOMPARE(::waitpid(child, &status, 0), child);
        vantorel::WriteFileAtomically(Path(tmp.filePath(QStringLiteral("stats.csv"))), "band\n");
    }
    QCOMPARE(TemporariesOf(tmp.path()), QStringList());
    QCOMPARE(EntriesOf(tmp.path()), (QStringList{QStringLiteral("1.txt"), QStringLiteral("stats.csv")}));
    QFile kept(listing);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("earlier\r\n"));
}

// Only a regular file of a gone writer, unlocked, under a name the write
// makes, is removed; a writer of another process id space holds its lock,
// and one between making its file and locking it still runs.
void tst_Orphans::othersAreLeftAlone()
{
    QTemporaryDir tmp;
    const pid_t gone = GoneProcessId();
    const QString orphan = QStringLiteral(".a.csv.vantorel-%1-Ab3dE9xQ").arg(gone);
    const QString locked = QStringLiteral(".b.csv.vantorel-%1-Zz9yY8xX").arg(gone);
    const QString running = QStringLiteral(".c.csv.vantorel-%1-Qq1wW2eE").arg(::getpid());
    const QStringList others{QStringLiteral(".d.csv.vantorel-%1-short").arg(gone),           // not 8 letters
                             QStringLiteral("e.csv.vantorel-%1-Ab3dE9xQ").arg(gone),          // not hidden
                             QStringLiteral(".f.csv.vantorel-%1x-Ab3dE9xQ").arg(gone),        // not a number
                             QStringLiteral(".g.csv.vantorel-%1-Ab3dE9xQ.keep").arg(gone)};   // more after it
    const QString folderNamedSo = QStringLiteral(".h.csv.vantorel-%1-Ab3dE9xQ").arg(gone);
    for (const QString& name : QStringList{orphan, locked, running} + others) {
        QFile f(tmp.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(tmp.path()).mkdir(folderNamedSo));
    const int lock = ::open(QFile::encodeName(tmp.filePath(locked)).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(lock >= 0);
    QCOMPARE(::flock(lock, LOCK_EX), 0);

    vantorel::WriteFileAtomically(Path(tmp.filePath(QStringLiteral("new.csv"))), "x\n");
    QStringList want = QStringList{locked, running, folderNamedSo, QStringLiteral("new.csv")} + others;
    want.sort();
    QCOMPARE(EntriesOf(tmp.path()), want);

    // Its lock let go, the locked one goes too.
    ::close(lock);
    vantorel::WriteFileAtomically(Path(tmp.filePath(QStringLiteral("new.csv"))), "y\n");
    want.removeAll(locked);
    QCOMPARE(EntriesOf(tmp.path()), want);
}

QTEST_APPLESS_MAIN(tst_Orphans)
#include "tst_orphans.moc"
