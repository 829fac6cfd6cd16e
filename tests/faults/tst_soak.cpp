// A soak: thousands of random clicks on the offscreen program (open a
// picture of a random size, HAAR, -HAAR, reset, show, switch the base),
// through the real handlers. No click may end in an error box, the workbench
// keeps its shape after every click, and resident memory stays flat; under
// LeakSanitizer the run must also end without a leak.
//
// VANTOREL_SOAK_CLICKS sets the number of clicks (default 10,000; fewer in
// the sanitizer build, where every click costs several times as much).
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "faults/FaultSupport.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <unistd.h>

#ifndef VANTOREL_SOAK_DEFAULT_CLICKS
#define VANTOREL_SOAK_DEFAULT_CLICKS 10000
#endif

namespace {

// Resident set size in bytes, from /proc/self/statm.
long ResidentBytes()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

double MiB(long bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}

int Clicks()
{
    if (const char* s = std::getenv("VANTOREL_SOAK_CLICKS"))
        return std::atoi(s);
    return VANTOREL_SOAK_DEFAULT_CLICKS;
}

} // namespace

class tst_Soak : public QObject {
    Q_OBJECT
private slots:
    void randomClicks();
};

void tst_Soak::randomClicks()
{
    const int clicks = Clicks();
    QVERIFY(clicks > 0);
    std::mt19937 rng(20240611);
    QTemporaryDir dir;
    // Every listing ends with an fsync, which on a disk costs milliseconds a
    // click: the run works in memory where it can, to measure the program.
    faults::TmpfsMount inMemory(dir.path(), 256L * 1024 * 1024);
    if (!inMemory.whyNot().isEmpty())
        std::printf("soak: working on disk (%s)\n", qPrintable(inMemory.whyNot()));
    QStringList pictures;
    for (int k = 0; k < 16; ++k) {
        const int width = int(rng() % 200) + 1, height = int(rng() % 200) + 1;
        pictures << testpics::SaveBmp(testpics::RandomGray(width, height, std::uint32_t(k)),
                                      dir.filePath(QStringLiteral("p%1.bmp").arg(k)));
    }

    guitest::Windows w;
    const long atStart = ResidentBytes();
    // The first tenth warms up: fonts, the dialog, the largest planes and memo.
    const int warmUp = clicks / 10;
    long afterWarmUp = atStart;
    int opens = 0, levels = 0, inverses = 0, refusals = 0;
    for (int i = 0; i < clicks; ++i) {
        if (i == warmUp)
            afterWarmUp = ResidentBytes();
        // Opens cost the most (a file dialog each): one click in eight.
        switch (rng() % 16) {
        case 0:
        case 1:
            w.Open(pictures[int(rng() % std::uint32_t(pictures.size()))]);
            ++opens;
            break;
        case 2:
        case 3:
        case 4:
        case 5:
            Form1->HAAR->click();
            ++levels;
            break;
        case 6:
        case 7:
        case 8:
            Form1->_HAAR->click();
            ++inverses;
            break;
        case 9:
        case 10:
            Form1->reset->click();
            break;
        case 11:
        case 12:
        case 13:
            Form1->show->click();
            break;
        default:
            (rng() % 2 ? Form1->Radio1 : Form1->Radio2)->click();
            break;
        }
        // Refusals (nothing to undo, no picture yet) are information boxes;
        // an error box means a click failed.
        for (const guitest::Box& box : w.TakeBoxes()) {
            QVERIFY2(!box.error, qPrintable(QStringLiteral("click %1: %2").arg(i).arg(box.text)));
            ++refusals;
        }
        if (Bench.HasPlanes()) {
            const std::size_t h = std::size_t(Bench.ImageHeight), wd = std::size_t(Bench.ImageWidth);
            QCOMPARE(Bench.CoefPlane.size(), 4 * h * wd);
            QVERIFY(Bench.GrayPlane.size() >= h * wd);
            QVERIFY(Bench.RegionRows >= 0 && std::size_t(Bench.RegionRows) <= 2 * h);
            QVERIFY(Bench.RegionCols >= 0 && std::size_t(Bench.RegionCols) <= 2 * wd);
        }
    }
    // The memo shows the file the last listing wrote.
    if (Bench.HasPlanes())
        QCOMPARE(QString::fromLatin1(testpics::ReadFile(QStringLiteral("1.txt"))).remove(QLatin1Char('\r')),
                 Form1->Memo1->Lines()->Text());
    const long atEnd = ResidentBytes();
    // Printed directly: QtTest stops showing messages after the offscreen
    // platform's thousands of warnings.
    std::printf("soak: %d clicks (%d opens, %d HAAR, %d -HAAR, %d refusals): resident memory %.1f MiB at start, "
                "%.1f MiB after %d warm-up clicks, %.1f MiB at the end\n",
                clicks, opens, levels, inverses, refusals, MiB(atStart), MiB(afterWarmUp), warmUp, MiB(atEnd));
    std::fflush(stdout);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory in quarantine (256 MiB), so resident
    // memory says little here; LeakSanitizer checks at exit instead.
#else
    QVERIFY2(atEnd < afterWarmUp + 64L * 1024 * 1024,
             qPrintable(QStringLiteral("resident memory grew from %1 to %2 MiB").arg(MiB(afterWarmUp)).arg(MiB(atEnd))));
#endif
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
