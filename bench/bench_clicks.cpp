// Every click of the main window end to end through its real handlers, as a
// user makes it: the open dialog answered, the planes changed, "1.txt"
// written, the memo filled and painted once, the viewers painted. The
// windows run on Qt's offscreen platform; times are wall-clock.
#include "BenchSupport.h"

#include "app/MainWindow.h"
#include "support/GuiTest.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One program for the whole run, as a user has it; a picture of the size in
// question is opened before a benchmark starts timing.
std::unique_ptr<guitest::Windows> windows;

guitest::Windows& WindowsWith(int n)
{
    static int opened = -1;
    if (!windows)
        windows = std::make_unique<guitest::Windows>();
    if (opened != n) {
        // Reopening the same picture resets the workbench, and the region, too.
        windows->Open(benchsupport::PicturePath(n));
        benchsupport::Settle();
        opened = n;
    }
    return *windows;
}

void Click(TButton* button)
{
    button->click();
    benchsupport::Settle();
}

void BM_Open(benchmark::State& state)
{
    const int n = int(state.range(0));
    guitest::Windows& w = WindowsWith(n);
    const QString path = benchsupport::PicturePath(n);
    for (auto _ : state) {
        w.Open(path);
        benchsupport::Settle();
    }
    if (!w.TakeBoxes().isEmpty())
        state.SkipWithError("a message box came up");
}

void BM_Haar(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)));
    for (auto _ : state) {
        Click(Form1->HAAR);
        // Back to the full region so that every timed click does the same work.
        state.PauseTiming();
        Click(Form1->_HAAR);
        state.ResumeTiming();
    }
    if (!w.TakeBoxes().isEmpty())
        state.SkipWithError("a message box came up");
}

void BM_InverseHaar(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        Click(Form1->HAAR);
        state.ResumeTiming();
        Click(Form1->_HAAR);
    }
    if (!w.TakeBoxes().isEmpty())
        state.SkipWithError("a message box came up");
}

void BM_Reset(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)));
    for (auto _ : state)
        Click(Form1->reset);
    if (!w.TakeBoxes().isEmpty())
        state.SkipWithError("a message box came up");
}

void BM_Show(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)));
    for (auto _ : state)
        Click(Form1->show);
    if (!w.TakeBoxes().isEmpty())
        state.SkipWithError("a message box came up");
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(512)->Arg(1024)->Arg(2048)->Arg(4096);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(3)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_Open)->Apply(Sizes);
BENCHMARK(BM_Haar)->Apply(Sizes);
BENCHMARK(BM_InverseHaar)->Apply(Sizes);
BENCHMARK(BM_Reset)->Apply(Sizes);
BENCHMARK(BM_Show)->Apply(Sizes);

int main(int argc, char** argv)
{
    return benchsupport::WindowBenchmarksMain(argc, argv, {}, [] { windows.reset(); });
}
