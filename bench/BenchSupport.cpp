/*
 * Prepares and runs benchmarks that click through the real main window. WindowBenchmarksMain sets
 * the process up and brackets the run with the caller's two hooks; in between, benchmarks fetch
 * pictures from PicturePath and call Settle after a click. The memory figures come from the
 * kernel's status text for this process.
 */
#include "BenchSupport.h"

#include "app/MainWindow.h"
#include "base/Allocation.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace benchsupport {

void UseOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString PicturePath(int n)
{
    static std::unique_ptr<QTemporaryDir> folder;
    static std::map<int, QString> made;
    if (!folder)
        folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("vantorel-bench-XXXXXX")));
    auto it = made.find(n);
    if (it != made.end())
        return it->second;
    QDir sub(folder->path());
    const QString name = QStringLiteral("p%1").arg(n);
    // Each size has its own folder, so the file name stays the same: 512 gives p512/pic.bmp.
    sub.mkdir(name);
    const QString path = testpics::SaveBmp(testpics::RandomGray(n, n), sub.filePath(name + QStringLiteral("/pic.bmp")));
    made.emplace(n, path);
    return path;
}

namespace {

double StatusMiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    // The colon in the prefix rules out longer keys. "VmRSS: 20480 kB" leaves "20480 kB", whose
    // first field over 1024 gives 20 MiB.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

} // namespace

double PeakResidentMiB()
{
    return StatusMiB("VmHWM");
}

double ResidentMiB()
{
    return StatusMiB("VmRSS");
}

void Settle()
{
    // Needs a live Form1; repaint() paints at once, whereas update() would only queue it.
    Form1->Memo1->repaint();
    QCoreApplication::processEvents();
}

int WindowBenchmarksMain(int argc, char** argv, const std::function<void()>& ready, const std::function<void()>& done)
{
    // The program's own allocator policy, so that clicks cost what they cost there.
    vantorel::KeepFreedMemory();
    UseOffscreenPlatform();
    // Qt sees the program name alone, leaving the benchmark flags for Initialize. QApplication
    // keeps a reference to this count, so it must outlive app.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    if (ready)
        ready();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Widgets must be destroyed while the QApplication still exists.
    if (done)
        done();
    return 0;
}

} // namespace benchsupport
