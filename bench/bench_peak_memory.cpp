// Peak resident memory of the whole program through one session on an
// n x n picture: open, 3 x HAAR, 3 x -HAAR, reset, show, each click followed
// by the memo's paint, then HAAR again, Ctrl+A, Ctrl+C of its listing in
// the memo with the clipboard's text read back, and Ctrl+A, Delete, Ctrl+Z
// with the whole listing back in the memo. Prints the peak (VmHWM)
// after every step, in MiB.
// Usage: bench_peak_memory [n]   (default 4096)
#include "BenchSupport.h"
#include "base/Allocation.h"

#include "app/MainWindow.h"
#include "support/GuiTest.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // The program's own allocator policy, so that clicks cost what they cost there.
    vantorel::KeepFreedMemory();
    benchsupport::UseOffscreenPlatform();
    const int n = argc > 1 ? std::atoi(argv[1]) : 4096;
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    // The picture is made before the program's own work starts; the peak
    // below still counts it, as it counts everything of the process.
    const QString path = benchsupport::PicturePath(n);
    int failures = 0;
    {
        guitest::Windows w;
        benchsupport::Settle();
        std::printf("started          peak %8.1f MiB  resident %8.1f MiB\n", benchsupport::PeakResidentMiB(),
                    benchsupport::ResidentMiB());
        const auto step = [&](const char* name, auto&& click) {
            click();
            benchsupport::Settle();
            std::printf("%-16s peak %8.1f MiB  resident %8.1f MiB\n", name, benchsupport::PeakResidentMiB(),
                        benchsupport::ResidentMiB());
            std::fflush(stdout);
        };
        step("open", [&] { w.Open(path); });
        for (int i = 0; i < 3; ++i)
            step("HAAR", [] { Form1->HAAR->click(); });
        for (int i = 0; i < 3; ++i)
            step("-HAAR", [] { Form1->_HAAR->click(); });
        step("reset", [] { Form1->reset->click(); });
        step("show", [] { Form1->show->click(); });
        step("HAAR", [] { Form1->HAAR->click(); });
        step("Ctrl+A, Ctrl+C", [&] {
            Form1->Memo1->setFocus();
            QTest::keyClick(Form1->Memo1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(Form1->Memo1, Qt::Key_C, Qt::ControlModifier);
            if (QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")).isEmpty())
                ++failures;
        });
        const qsizetype characters = Form1->Memo1->Content().CharacterCount();
        step("Ctrl+A, Delete", [&] {
            QTest::keyClick(Form1->Memo1, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(Form1->Memo1, Qt::Key_Delete);
            Form1->Memo1->repaint();
        });
        step("Ctrl+Z", [&] {
            QTest::keyClick(Form1->Memo1, Qt::Key_Z, Qt::ControlModifier);
            Form1->Memo1->repaint();
            if (Form1->Memo1->Content().CharacterCount() != characters)
                ++failures;
        });
        failures += int(w.TakeBoxes().size());
    }
    std::printf("session %dx%d: peak resident %.1f MiB%s\n", n, n, benchsupport::PeakResidentMiB(),
                failures ? " (a step failed or a message box came up)" : "");
    return failures ? 1 : 0;
}
