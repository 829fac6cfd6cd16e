// The memo alone with the coefficient listing of an n x n picture (decimal,
// 10 characters a cell): filling it from "1.txt" and painting it once, then
// painting it after a jump of the scroll bars, as a user drags them.
#include "BenchSupport.h"

#include "app/GetPixels.h"
#include "output/Listing.h"
#include "support/GuiTest.h"
#include "wavelet/Haar.h"
#include "workbench/Workbench.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<guitest::Windows> windows;
std::unique_ptr<QTemporaryDir> folder;

// "1.txt" of the coefficients after one level on random gray levels.
QString ListingOf(int n)
{
    static std::map<int, QString> made;
    if (auto it = made.find(n); it != made.end())
        return it->second;
    vantorel::Workbench bench;
    std::vector<std::uint32_t> pixels(std::size_t(n) * std::size_t(n));
    std::mt19937 rng(1);
    for (auto& p : pixels)
        p = vantorel::ColourOfGray(std::uint8_t(rng() & 0xFF));
    vantorel::OpenPicture(bench, {pixels.data(), n, n, n});
    vantorel::ForwardLevel(bench);
    const QString path = QDir(folder->path()).filePath(QStringLiteral("%1.txt").arg(n));
    vantorel::WriteFileAtomically(path.toStdString(),
                                  vantorel::FormatCoefListing(bench.CoefPlane.data(), bench.CoefPlane.size(), n, n,
                                                              vantorel::Base::Decimal));
    made.emplace(n, path);
    return path;
}

TMemo* Memo()
{
    if (!windows)
        windows = std::make_unique<guitest::Windows>();
    return Form1->Memo1;
}

void BM_MemoFill(benchmark::State& state)
{
    const QString path = ListingOf(int(state.range(0)));
    TMemo* memo = Memo();
    for (auto _ : state) {
        memo->Lines()->LoadFromFile(path);
        memo->repaint();
    }
    state.counters["rss_mib"] = benchsupport::ResidentMiB();
    state.counters["peak_mib"] = benchsupport::PeakResidentMiB();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * QFileInfo(path).size());
}

void BM_MemoScroll(benchmark::State& state)
{
    const QString path = ListingOf(int(state.range(0)));
    TMemo* memo = Memo();
    memo->Lines()->LoadFromFile(path);
    memo->repaint();
    std::mt19937 rng(2);
    for (auto _ : state) {
        QScrollBar* v = memo->verticalScrollBar();
        QScrollBar* h = memo->horizontalScrollBar();
        v->setValue(v->minimum() + int(rng() % std::uint32_t(v->maximum() - v->minimum() + 1)));
        h->setValue(h->minimum() + int(rng() % std::uint32_t(h->maximum() - h->minimum() + 1)));
        memo->viewport()->repaint();
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    b->Arg(512)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
}

} // namespace

BENCHMARK(BM_MemoFill)->Apply(Sizes);
BENCHMARK(BM_MemoScroll)->Apply(Sizes);

int main(int argc, char** argv)
{
    benchsupport::UseOffscreenPlatform();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("vantorel-bench-XXXXXX")));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    windows.reset();
    return 0;
}
