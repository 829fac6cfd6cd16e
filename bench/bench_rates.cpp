// What the lab's rates cost at 4096 x 4096: the rate of the plane as it
// stands (three Haar levels, every band's symbols and the error of the
// reconstruction), the quantize click (the plane's values requantized, the
// bytes and the listing's rows made; the listing is not written), and the
// comparison of the four transforms (every step of each curve). The picture
// is smooth with a little noise, as a photograph is; run the comparison
// under `taskset -c 0,1` for the figure on two cores: it takes as many
// threads as the CPUs it may use.
#include "base/Allocation.h"
#include "lab/Compare.h"
#include "lab/Quantizer.h"
#include "lab/RateDistortion.h"
#include "lab/Workers.h"
#include "lab/Steps.h"
#include "workbench/Reconstruction.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int Side = 4096;

std::vector<std::uint8_t> Photograph(int n)
{
    std::mt19937 rng(7);
    std::vector<std::uint8_t> levels(std::size_t(n) * std::size_t(n));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            levels[std::size_t(r) * std::size_t(n) + std::size_t(c)] = std::uint8_t(std::clamp(
                128.0 + 90 * std::sin(r * 0.013) * std::cos(c * 0.009) + 20 * std::sin(r * 0.21 + c * 0.17)
                    + double(rng() % 7) - 3.0,
                0.0, 255.0));
    return levels;
}

class Picture : public vantorel::SourcePicture {
public:
    explicit Picture(int n) : levels(Photograph(n)), n_(n)
    {
        for (const std::uint8_t v : levels)
            colours_.push_back(vantorel::ColourOfGray(v));
    }
    vantorel::ColourRows Pixels() const override { return {colours_.data(), n_, n_, n_}; }
    vantorel::ColourRows Load(const std::string&) override { return Pixels(); }
    void Adopt() override {}
    std::vector<std::uint8_t> levels;

private:
    std::vector<std::uint32_t> colours_;
    int n_;
};

// The listing made, as a sink of the window would take it, and dropped.
class Dropped : public vantorel::ListingSink {
public:
    void Take(const vantorel::Listing& listing) override { benchmark::DoNotOptimize(&listing); }
};

vantorel::Workbench ThreeLevels(const Picture& picture)
{
    vantorel::Workbench bench;
    vantorel::OpenPicture(bench, picture.Pixels());
    for (int i = 0, side = Side; i < 3; ++i, side /= 2) {
        vantorel::ForwardRegion(bench, side, side);
        vantorel::NoteForwardLevel(bench.Stack, side, side);
    }
    return bench;
}

void BM_RateOfPlane(benchmark::State& state)
{
    const Picture picture(Side);
    const vantorel::Workbench bench = ThreeLevels(picture);
    for (auto _ : state) {
        const vantorel::PlaneCopy copy = vantorel::CopyPlane(bench);
        benchmark::DoNotOptimize(vantorel::lab::RateOfPlane(copy, 16, picture.levels, picture.levels));
    }
}

void BM_QuantizeClick(benchmark::State& state)
{
    const Picture picture(Side);
    const vantorel::Workbench pristine = ThreeLevels(picture);
    vantorel::Workbench bench = ThreeLevels(picture);
    Dropped sink;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(pristine.CoefPlane.begin(), pristine.CoefPlane.end(), bench.CoefPlane.begin());
        state.ResumeTiming();
        vantorel::QuantizeStep(bench, picture, vantorel::lab::PlaneQuantizer(16), vantorel::Base::Decimal, sink);
    }
}

void BM_CompareFourTransforms(benchmark::State& state)
{
    const std::vector<std::uint8_t> levels = Photograph(Side);
    const std::vector<vantorel::lab::Transform> all = vantorel::lab::AllTransforms();
    for (auto _ : state)
        benchmark::DoNotOptimize(vantorel::lab::CompareTransforms(levels, Side, Side, levels, all, 3));
    state.counters["threads"] = vantorel::lab::CurveThreads();
}

} // namespace

BENCHMARK(BM_RateOfPlane)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuantizeClick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompareFourTransforms)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// As the programs run: freed memory kept for the next buffer.
int main(int argc, char** argv)
{
    vantorel::KeepFreedMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
