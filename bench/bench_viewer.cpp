// The viewers with a picture larger than their client area: a jump of both
// scroll bars to a random place and the repaint of what comes into view, as
// a user drags the bars. The source viewer at several zooms, the result
// viewer at 1:1 after "show". Random gray pictures of n x n pixels. Then
// the pointer moving over the source viewer: the cell under it found and
// told to the program, and whatever that repaints; the same over the result
// viewer after a level (its status line reads the planes); the memo's caret
// moved to a random field of a coefficient listing (the field found, both
// viewers' marks moved, the main status line written); and the averaging of
// a whole picture for a reduced view.
#include "BenchSupport.h"

#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "support/GuiTest.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>

namespace {

std::unique_ptr<guitest::Windows> windows;
int opened = 0;

// The windows with an n x n picture opened and shown.
void Prepare(int n)
{
    if (!windows)
        windows = std::make_unique<guitest::Windows>();
    if (opened != n) {
        windows->Open(benchsupport::PicturePath(n));
        Form1->show->click();
        QApplication::processEvents();
        opened = n;
    }
}

void Scroll(benchmark::State& state, TScrollBox* box)
{
    std::mt19937 rng(3);
    QScrollBar* h = box->horizontalScrollBar();
    QScrollBar* v = box->verticalScrollBar();
    for (auto _ : state) {
        box->ScrollTo({int(rng() % std::uint32_t(h->maximum() + 1)), int(rng() % std::uint32_t(v->maximum() + 1))});
        box->viewport()->repaint();
    }
    state.counters["viewport_px"] = double(box->viewport()->width()) * box->viewport()->height();
}

// zoomStep: -3 is 1/8, 0 is 1:1, 4 is 16:1.
void BM_SourceViewerScroll(benchmark::State& state, int zoomStep)
{
    Prepare(int(state.range(0)));
    TScrollBox* box = Form2->ScrollBox1;
    box->SetZoomStep(zoomStep);
    QApplication::processEvents();
    Scroll(state, box);
    box->SetZoomStep(0);
}

void BM_ResultViewerScroll(benchmark::State& state)
{
    Prepare(int(state.range(0)));
    Scroll(state, ShowPho->ScrollBox2);
}

// Each iteration moves the pointer to a random point of the viewport and
// handles the events the move leaves behind.
void MovePointer(benchmark::State& state, TScrollBox* box, TImage* image, unsigned seed)
{
    std::mt19937 rng(seed);
    const QSize view = box->viewport()->size();
    for (auto _ : state) {
        const QPoint at(int(rng() % std::uint32_t(view.width())), int(rng() % std::uint32_t(view.height())));
        const QPoint local = image->mapFrom(box->viewport(), at);
        QMouseEvent move(QEvent::MouseMove, local, image->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(image, &move);
        QApplication::processEvents();
    }
}

// One move of the pointer to a random point of the viewport, a new cell
// each time, and the events it leaves behind (the status line's repaint).
void BM_SourceViewerPointer(benchmark::State& state, int zoomStep)
{
    Prepare(int(state.range(0)));
    TScrollBox* box = Form2->ScrollBox1;
    TImage* image = Form2->Image1;
    box->SetZoomStep(zoomStep);
    QApplication::processEvents();
    // The program's own handler when it has one; otherwise a count.
    std::int64_t cells = 0;
    const auto programs = image->OnPointerCell;
    if (!programs)
        image->OnPointerCell = [&cells](std::optional<QPoint> c) { cells += c.has_value(); };
    MovePointer(state, box, image, 5);
    benchmark::DoNotOptimize(cells);
    image->OnPointerCell = programs;
    box->SetZoomStep(0);
}

// One move of the pointer over the result viewer after "HAAR" and "show":
// the cell's byte, working value and band read for the status line.
void BM_ResultViewerPointer(benchmark::State& state)
{
    const int n = int(state.range(0));
    Prepare(n);
    Form1->HAAR->click();
    Form1->show->click();
    QApplication::processEvents();
    TScrollBox* box = ShowPho->ScrollBox2;
    TImage* image = ShowPho->Image2;
    MovePointer(state, box, image, 7);
    // The next benchmark finds the gray levels again.
    Form1->_HAAR->click();
    opened = 0;
}

// The memo's caret put on a random field of the coefficient listing of an
// n x n picture (lines of 10 n characters), as the arrow keys and clicks
// put it, and the events that leaves behind.
void BM_CaretToCell(benchmark::State& state)
{
    const int n = int(state.range(0));
    Prepare(n);
    Form1->HAAR->click();
    QApplication::processEvents();
    std::mt19937 rng(9);
    std::int64_t marked = 0;
    for (auto _ : state) {
        Form1->Memo1->SetCaret({qsizetype(rng() % std::uint32_t(n)), qsizetype(rng() % std::uint32_t(10 * n))});
        QApplication::processEvents();
        marked += Form2->Image1->MarkedCell().has_value();
    }
    benchmark::DoNotOptimize(marked);
    Form1->_HAAR->click();
    opened = 0;
}

// The first repaint of a reduced view after its picture changed (a "show",
// an open) or its zoom did: the whole picture averaged down once, then the
// viewport drawn from that.
void BM_SourceViewerReduce(benchmark::State& state, int zoomStep)
{
    Prepare(int(state.range(0)));
    TScrollBox* box = Form2->ScrollBox1;
    box->SetZoomStep(zoomStep);
    QApplication::processEvents();
    for (auto _ : state) {
        // Touching the pixels makes the picture a new one to the viewer.
        Form2->Image1->Picture()->Image().scanLine(0);
        box->viewport()->repaint();
    }
    box->SetZoomStep(0);
}

void Settings(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5)->Repetitions(3)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK_CAPTURE(BM_SourceViewerScroll, eighth, -3)->Arg(2048)->Arg(4096)->Apply(Settings)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SourceViewerScroll, one, 0)->Arg(2048)->Arg(4096)->Apply(Settings)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SourceViewerScroll, sixteen, 4)->Arg(2048)->Arg(4096)->Apply(Settings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultViewerScroll)->Arg(2048)->Arg(4096)->Apply(Settings)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SourceViewerReduce, half, -1)->Arg(4096)->Apply(Settings);
BENCHMARK_CAPTURE(BM_SourceViewerReduce, eighth, -3)->Arg(4096)->Apply(Settings);
BENCHMARK_CAPTURE(BM_SourceViewerPointer, eighth, -3)->Arg(4096)->Apply(Settings)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SourceViewerPointer, one, 0)->Arg(4096)->Apply(Settings)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SourceViewerPointer, sixteen, 4)->Arg(4096)->Apply(Settings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResultViewerPointer)->Arg(4096)->Apply(Settings)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CaretToCell)->Arg(4096)->Apply(Settings)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return benchsupport::WindowBenchmarksMain(argc, argv, {}, [] { windows.reset(); });
}
