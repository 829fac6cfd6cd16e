// The wavelet lab's window end to end through its real handlers, on Qt's
// offscreen platform, beside "HAAR" in the same run: the lab's "Apply" (a
// hard threshold over one level) until the click returns and the windows
// have painted, and until its figures (the band statistics and the error)
// are shown; the same with the figures computed on the window's thread, as
// where no thread can start; "HAAR" with the lab closed and with it open
// (which adds the copy of the plane on the window's thread). Then the
// figures' parts alone: the copy, the statistics, the reconstruction with
// its error. The curve of quality against coefficients kept: "HAAR" and
// "Apply" clicked while it is being computed (until the click returns and
// the windows have painted), Apply until the new curve is shown, and the
// curve's computation alone for the lab's keeps and for vantorel-batch's.
// How many bits: "Quantize" until the click returns and the windows have
// painted, and until the rate of the plane it leaves is shown; the rate
// alone at a step typed, until shown; the comparison of the four
// transforms, from the window's opening until its result is shown.
// The thresholds from the noise: "Universal", "BayesShrink" and "Apply per
// band" until the click returns and the windows have painted, and the
// window's threshold sweep (ComputeSweep: the sweep and its four points).
// Times are wall-clock; compare ratios within one run.
#include "BenchSupport.h"

#include "app/MainWindow.h"
#include "app/SourceViewer.h"
#include "app/lab/CompareWindow.h"
#include "app/lab/LabCurve.h"
#include "app/lab/LabForm.h"
#include "app/lab/LabPlots.h"
#include "app/lab/LabSweep.h"
#include "app/lab/LabWorker.h"
#include "app/lab/RatePanel.h"
#include "picture/PictureFile.h"
#include "support/GuiTest.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

namespace {

std::unique_ptr<guitest::Windows> windows;

// The picture of size n opened with one level, the lab open or closed.
guitest::Windows& WindowsWith(int n, bool labShown)
{
    static int opened = -1;
    if (!windows)
        windows = std::make_unique<guitest::Windows>();
    if (opened != n) {
        windows->Open(benchsupport::PicturePath(n));
        Form1->HAAR->click();
        benchsupport::Settle();
        opened = n;
    }
    if (labShown && !LabForm->isVisible())
        LabForm->ShowInFront();
    if (!labShown)
        LabForm->hide();
    LabForm->Worker().RefuseThreads(false);
    LabForm->Amount->setText(QStringLiteral("12"));
    while (LabForm->Computing())
        QCoreApplication::processEvents();
    benchsupport::Settle();
    return *windows;
}

void WaitForFigures()
{
    while (LabForm->Computing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void WaitForCurve()
{
    while (LabForm->Computing() || LabForm->LabPlots->CurveComputing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Until the curve's thread has done its first point: a curve is then
// being computed, as when a click comes in the middle of one.
void WaitForCurveUnderWay()
{
    while (LabForm->LabPlots->CurveComputing() && LabForm->LabPlots->CurveProgress->value() < 1)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Report(benchmark::State& state, guitest::Windows& w)
{
    if (!w.TakeBoxes().isEmpty())
        state.SkipWithError("a message box came up");
}

// Apply until the click returns and the windows have painted: what the
// window makes its user wait for.
void BM_ApplyClick(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), true);
    for (auto _ : state) {
        LabForm->Apply->click();
        benchsupport::Settle();
        state.PauseTiming();
        WaitForFigures();
        state.ResumeTiming();
    }
    Report(state, w);
}

// Apply until its figures are shown.
void BM_ApplyUntilFigures(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), true);
    for (auto _ : state) {
        LabForm->Apply->click();
        benchsupport::Settle();
        WaitForFigures();
    }
    Report(state, w);
}

// Apply with the figures computed on the window's thread.
void BM_ApplyWithoutWorker(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), true);
    LabForm->Worker().RefuseThreads(true);
    for (auto _ : state) {
        LabForm->Apply->click();
        benchsupport::Settle();
    }
    LabForm->Worker().RefuseThreads(false);
    Report(state, w);
}

// "HAAR" over the second level's region, undone untimed.
void HaarClicks(benchmark::State& state, bool labShown)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), labShown);
    for (auto _ : state) {
        Form1->HAAR->click();
        benchsupport::Settle();
        state.PauseTiming();
        WaitForFigures();
        Form1->_HAAR->click();
        benchsupport::Settle();
        WaitForFigures();
        state.ResumeTiming();
    }
    Report(state, w);
}

void BM_HaarLabClosed(benchmark::State& state)
{
    HaarClicks(state, false);
}

void BM_HaarLabOpen(benchmark::State& state)
{
    HaarClicks(state, true);
}

// A click while the curve of the plane before it is being computed: the
// click stops it and starts the curve of its own plane.
void ClickWhileCurve(benchmark::State& state, TButton* (*which)(), bool undo)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), true);
    TButton* button = which();
    std::uint64_t shown = 0;
    LabForm->LabPlots->OnCurveShown = [&shown] { ++shown; };
    const auto reference = std::make_shared<const std::vector<std::uint8_t>>(
        vantorel::GrayLevelsOf(vantorel::ColourRowsOf(Form2->Image1->Picture()->Image())));
    for (auto _ : state) {
        state.PauseTiming();
        // The curve of the plane as it is, under way (at 1024 x 1024 the
        // click's own may be done already).
        if (!LabForm->LabPlots->CurveComputing())
            LabForm->LabPlots->StartCurve(
                std::make_shared<const vantorel::PlaneCopy>(vantorel::CopyPlane(Bench)), reference);
        WaitForCurveUnderWay();
        state.ResumeTiming();
        button->click();
        benchsupport::Settle();
        state.PauseTiming();
        if (undo) {
            WaitForFigures();
            Form1->_HAAR->click();
            benchsupport::Settle();
        }
        state.ResumeTiming();
    }
    WaitForCurve();
    LabForm->LabPlots->OnCurveShown = nullptr;
    // No curve is shown but the last: each click stopped the one before.
    state.counters["curves_shown"] = double(shown);
    Report(state, w);
}

void BM_HaarWhileCurve(benchmark::State& state)
{
    ClickWhileCurve(state, [] { return Form1->HAAR; }, true);
}

void BM_ApplyWhileCurve(benchmark::State& state)
{
    ClickWhileCurve(state, [] { return LabForm->Apply; }, false);
}

// Apply until the curve of the plane it leaves is shown.
void BM_ApplyUntilCurve(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), true);
    for (auto _ : state) {
        LabForm->Apply->click();
        benchsupport::Settle();
        WaitForCurve();
    }
    Report(state, w);
}

// The curve's computation alone, on this thread.
void CurveAlone(benchmark::State& state, const std::vector<std::string>& keeps)
{
    WindowsWith(int(state.range(0)), false);
    const vantorel::PlaneCopy plane = vantorel::CopyPlane(Bench);
    const auto reference = vantorel::GrayLevelsOf(vantorel::ColourRowsOf(Form2->Image1->Picture()->Image()));
    for (auto _ : state)
        benchmark::DoNotOptimize(vantorel::ReconstructedCurve(plane, reference, keeps));
    state.counters["points"] = double(keeps.size());
}

void BM_CurveLabKeeps(benchmark::State& state)
{
    CurveAlone(state, vantorel::CurveKeeps());
}

void BM_CurveStandardKeeps(benchmark::State& state)
{
    CurveAlone(state, vantorel::StandardKeeps());
}

void BM_CopyPlane(benchmark::State& state)
{
    WindowsWith(int(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(vantorel::CopyPlane(Bench));
}

void BM_Statistics(benchmark::State& state)
{
    WindowsWith(int(state.range(0)), false);
    const vantorel::PlaneCopy plane = vantorel::CopyPlane(Bench);
    for (auto _ : state)
        benchmark::DoNotOptimize(vantorel::StatisticsOf(plane));
}

void BM_ReconstructionError(benchmark::State& state)
{
    WindowsWith(int(state.range(0)), false);
    const vantorel::PlaneCopy plane = vantorel::CopyPlane(Bench);
    const auto reference = vantorel::GrayLevelsOf(vantorel::ColourRowsOf(Form2->Image1->Picture()->Image()));
    for (auto _ : state)
        benchmark::DoNotOptimize(vantorel::ErrorOf(vantorel::Reconstruction(plane), reference));
}

// The figures of a job, on this thread and on another one.
void FiguresOn(benchmark::State& state, bool otherThread)
{
    WindowsWith(int(state.range(0)), false);
    vantorel::LabJob job;
    job.plane = vantorel::CopyPlane(Bench);
    job.reference = std::make_shared<const std::vector<std::uint8_t>>(
        vantorel::GrayLevelsOf(vantorel::ColourRowsOf(Form2->Image1->Picture()->Image())));
    for (auto _ : state) {
        // The copy is the window's, made on its thread before the job goes.
        state.PauseTiming();
        vantorel::LabJob copy = job;
        state.ResumeTiming();
        if (otherThread) {
            std::thread t([&copy] { benchmark::DoNotOptimize(vantorel::ComputeLabFigures(std::move(copy))); });
            t.join();
        } else {
            benchmark::DoNotOptimize(vantorel::ComputeLabFigures(std::move(copy)));
        }
    }
}

void BM_FiguresHere(benchmark::State& state)
{
    FiguresOn(state, false);
}

void BM_FiguresOnAThread(benchmark::State& state)
{
    FiguresOn(state, true);
}

void WaitForRate()
{
    while (LabForm->Rates->Computing() || LabForm->Computing())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// "Quantize" at step 16 (a second click at the same step leaves the same
// values: each is the middle of its cell) until the click returns and the
// windows have painted; the rate and the figures it asks for untimed.
void BM_QuantizeClick(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), true);
    LabForm->Rates->Step->setText(QStringLiteral("16"));
    WaitForRate();
    for (auto _ : state) {
        LabForm->Rates->Quantize->click();
        benchsupport::Settle();
        state.PauseTiming();
        WaitForRate();
        state.ResumeTiming();
    }
    Report(state, w);
}

// "Quantize" until the rate of the plane it leaves is shown.
void BM_QuantizeUntilRate(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), true);
    LabForm->Rates->Step->setText(QStringLiteral("16"));
    WaitForRate();
    for (auto _ : state) {
        LabForm->Rates->Quantize->click();
        benchsupport::Settle();
        while (LabForm->Rates->Computing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    Report(state, w);
}

// A step typed (16 and 17 in turn) until its rate is shown.
void BM_RateUntilShown(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), true);
    WaitForRate();
    for (auto _ : state) {
        // Another step than the one shown: the same text would ask nothing.
        const bool sixteen = LabForm->Rates->Step->text() == QStringLiteral("16");
        LabForm->Rates->Step->setText(sixteen ? QStringLiteral("17") : QStringLiteral("16"));
        while (LabForm->Rates->Computing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    Report(state, w);
}

// "Compare transforms…" until the four curves, the table and the pictures
// are shown; the window closed again untimed.
void BM_CompareUntilShown(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), true);
    bool odd = false;
    for (auto _ : state) {
        LabForm->Rates->CompareButton->click();
        while (LabForm->Compare->Computing() || LabForm->Compare->Shown().curves.empty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        LabForm->Compare->hide();
        // Hidden with its result, the window would show it again at once:
        // 2 and 1 levels in turn start it again.
        odd = !odd;
        LabForm->Compare->Levels->setText(odd ? QStringLiteral("2") : QStringLiteral("1"));
        LabForm->Compare->CompareNow->click();
        state.ResumeTiming();
    }
    Report(state, w);
}

// The picture of size n opened again with one level, its figures shown.
void FreshLevel(guitest::Windows& w, int n)
{
    WaitForFigures();
    w.Open(benchsupport::PicturePath(n));
    Form1->HAAR->click();
    benchsupport::Settle();
    WaitForFigures();
}

// One of the noise's clicks until it returns and the windows have painted.
void NoiseClick(benchmark::State& state, TButton* TLabForm::*button)
{
    const int n = int(state.range(0));
    guitest::Windows& w = WindowsWith(n, true);
    LabForm->PerBand->setText(QStringLiteral("HH1=40, HL1=20, LH1=20"));
    for (auto _ : state) {
        // A fresh level each time: the universal T zeroes a noise picture's
        // HH1, from which the next σ̂ could not be estimated.
        state.PauseTiming();
        FreshLevel(w, n);
        state.ResumeTiming();
        (LabForm->*button)->click();
        benchsupport::Settle();
    }
    // The next benchmark starts from the picture of one level, as the others do.
    FreshLevel(w, n);
    Report(state, w);
}

void BM_UniversalClick(benchmark::State& state)
{
    NoiseClick(state, &TLabForm::Universal);
}

void BM_BayesClick(benchmark::State& state)
{
    NoiseClick(state, &TLabForm::Bayes);
}

void BM_PerBandClick(benchmark::State& state)
{
    NoiseClick(state, &TLabForm::ApplyPerBand);
}

// The window's sweep of the plane of one level, σ̂ estimated.
void BM_WindowSweep(benchmark::State& state)
{
    guitest::Windows& w = WindowsWith(int(state.range(0)), false);
    FreshLevel(w, int(state.range(0)));
    vantorel::SweepJob job;
    job.plane = std::make_shared<const vantorel::PlaneCopy>(vantorel::CopyPlane(Bench));
    job.reference = std::make_shared<const std::vector<std::uint8_t>>(
        vantorel::GrayLevelsOf(vantorel::ColourRowsOf(Form2->Image1->Picture()->Image())));
    for (auto _ : state) {
        const vantorel::SweepResult r = vantorel::ComputeSweep(job);
        if (!r.failure.empty())
            state.SkipWithError(r.failure.c_str());
        benchmark::DoNotOptimize(r);
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1024)->Arg(4096);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(3)->ReportAggregatesOnly(true);
}

// The curve takes seconds at 4096 x 4096: a few runs of each.
void CurveSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(1024)->Arg(4096);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_HaarLabClosed)->Apply(Sizes);
BENCHMARK(BM_HaarLabOpen)->Apply(Sizes);
BENCHMARK(BM_ApplyClick)->Apply(Sizes);
BENCHMARK(BM_ApplyUntilFigures)->Apply(Sizes);
BENCHMARK(BM_ApplyWithoutWorker)->Apply(Sizes);
BENCHMARK(BM_CopyPlane)->Apply(Sizes);
BENCHMARK(BM_Statistics)->Apply(Sizes);
BENCHMARK(BM_ReconstructionError)->Apply(Sizes);
BENCHMARK(BM_FiguresHere)->Apply(Sizes);
BENCHMARK(BM_FiguresOnAThread)->Apply(Sizes);
BENCHMARK(BM_HaarWhileCurve)->Apply(CurveSizes);
BENCHMARK(BM_ApplyWhileCurve)->Apply(CurveSizes);
BENCHMARK(BM_ApplyUntilCurve)->Apply(CurveSizes);
BENCHMARK(BM_CurveLabKeeps)->Apply(CurveSizes);
BENCHMARK(BM_CurveStandardKeeps)->Apply(CurveSizes);
BENCHMARK(BM_QuantizeClick)->Apply(Sizes);
BENCHMARK(BM_QuantizeUntilRate)->Apply(Sizes);
BENCHMARK(BM_RateUntilShown)->Apply(Sizes);
BENCHMARK(BM_CompareUntilShown)->Apply(CurveSizes);
BENCHMARK(BM_UniversalClick)->Apply(Sizes);
BENCHMARK(BM_BayesClick)->Apply(Sizes);
BENCHMARK(BM_PerBandClick)->Apply(Sizes);
BENCHMARK(BM_WindowSweep)->Apply(CurveSizes);

int main(int argc, char** argv)
{
    return benchsupport::WindowBenchmarksMain(argc, argv, {}, [] { windows.reset(); });
}
