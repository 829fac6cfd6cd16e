// The wavelet course's figures at 4096 x 4096 without a window: the noise's
// sigma and the thresholds from it, the threshold sweep (hard points from
// sums over the details, soft points each a reconstruction), the best
// N-term curve, the click "Undo all levels" (the plane's work; its
// listing costs what BM_CoefListing says in bench_core), and the result
// viewer's painting "Reconstruction".
#include "base/Allocation.h"
#include "lab/Curve.h"
#include "lab/EightBit.h"
#include "lab/Noise.h"
#include "lab/Sweep.h"
#include "lab/Thresholds.h"
#include "workbench/Reconstruction.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A smooth ramp with Gaussian noise of sigma 20, rounded and clipped: the
// details a photograph and its noise give, not those of pure noise.
std::vector<std::uint8_t> Scene(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 20);
    std::vector<std::uint8_t> levels(std::size_t(n) * std::size_t(n));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const double v = 40 + 150.0 * (r + c) / (2.0 * n) + noise(rng);
            levels[std::size_t(r) * std::size_t(n) + std::size_t(c)] = std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
        }
    return levels;
}

struct Picture : vantorel::SourcePicture {
    std::vector<std::uint32_t> pixels;
    int n = 0;
    explicit Picture(const std::vector<std::uint8_t>& levels, int size) : n(size)
    {
        for (const std::uint8_t v : levels)
            pixels.push_back(vantorel::ColourOfGray(v));
    }
    vantorel::ColourRows Pixels() const override { return {pixels.data(), n, n, n}; }
    vantorel::ColourRows Load(const std::string&) override { return Pixels(); }
    void Adopt() override {}
};

struct NoListing : vantorel::ListingSink {
    void Take(const vantorel::Listing&) override {}
};

// The workbench after an open and `levels` HAAR of the scene.
struct Leveled {
    std::vector<std::uint8_t> levels;
    Picture picture;
    vantorel::Workbench bench;
    NoListing sink;
    Leveled(int n, int count) : levels(Scene(n, 1)), picture(levels, n)
    {
        vantorel::OpenPicture(bench, picture.Pixels());
        for (int i = 0; i < count; ++i)
            vantorel::ForwardStep(bench, picture, vantorel::Base::Decimal, sink);
    }
};

void BM_NoiseThresholds(benchmark::State& state)
{
    Leveled l(int(state.range(0)), 3);
    for (auto _ : state) {
        const vantorel::PlaneCopy plane = vantorel::CopyPlane(l.bench);
        const double sigma = vantorel::lab::EstimatedSigma(plane);
        benchmark::DoNotOptimize(vantorel::lab::NoiseRowsOf(plane, sigma));
    }
}

void BM_Sweep(benchmark::State& state)
{
    Leveled l(int(state.range(0)), 3);
    const std::vector<std::uint8_t> other = Scene(int(state.range(0)), 2);
    const bool againstOther = state.range(1) != 0;
    for (auto _ : state) {
        const vantorel::PlaneCopy plane = vantorel::CopyPlane(l.bench);
        const std::vector<double> t = vantorel::lab::SweepThresholds(vantorel::lab::EstimatedSigma(plane));
        benchmark::DoNotOptimize(vantorel::lab::ThresholdSweep(plane, againstOther ? other : l.levels, t));
    }
}

void BM_BestTermCurve(benchmark::State& state)
{
    Leveled l(int(state.range(0)), 3);
    const std::vector<std::string> keeps = vantorel::StandardKeeps();
    for (auto _ : state)
        benchmark::DoNotOptimize(vantorel::lab::CompressionCurve(vantorel::CopyPlane(l.bench), l.levels,
                                                                 keeps, vantorel::ValueScale::Orthonormal));
}

void BM_UndoAllLevels(benchmark::State& state)
{
    Leveled l(int(state.range(0)), 3);
    const vantorel::Workbench pristine = l.bench;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(pristine.CoefPlane.begin(), pristine.CoefPlane.end(), l.bench.CoefPlane.begin());
        l.bench.Stack = pristine.Stack;
        l.bench.RegionRows = pristine.RegionRows;
        l.bench.RegionCols = pristine.RegionCols;
        state.ResumeTiming();
        vantorel::UndoAllStep(l.bench, l.picture, vantorel::Base::Decimal, l.sink);
    }
}

// The result viewer's "Reconstruction": every level undone on a copy, the
// values rounded and clipped to 8 bits, painted as gray levels (as the
// viewer's canvas takes them).
void BM_ReconstructionPainting(benchmark::State& state)
{
    Leveled l(int(state.range(0)), 3);
    struct GrayTarget : vantorel::RenderTarget {
        std::vector<std::uint8_t> levels;
        std::vector<std::uint32_t> colours;
        std::uint32_t* Buffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& stride) override
        {
            colours.resize(std::size_t(height) * std::size_t(width));
            stride = width;
            return colours.data();
        }
        std::uint8_t* GrayBuffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& stride) override
        {
            levels.resize(std::size_t(height) * std::size_t(width));
            stride = width;
            return levels.data();
        }
    } target;
    for (auto _ : state)
        benchmark::DoNotOptimize(vantorel::ShowStep(l.bench, l.picture, target, {.reconstruction = true}, {},
                                                    vantorel::lab::EightBitPicture));
}

} // namespace

BENCHMARK(BM_NoiseThresholds)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sweep)->Args({512, 0})->Args({4096, 0})->Args({4096, 1})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BestTermCurve)->Arg(512)->Arg(4096)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UndoAllLevels)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReconstructionPainting)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // The programs' allocator policy: freed memory stays in the heap.
    vantorel::KeepFreedMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
