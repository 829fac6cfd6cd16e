// Explaining a cell at 4096 x 4096, the largest picture that opens, with the
// text the panel shows and vantorel-batch's JSON: the mean of all twelve
// levels (its source block is the whole picture), a detail of level 1 and of
// level 6 (the largest block whose tables are kept), and a pixel rebuilt by
// undoing twelve levels after a keep of 5 %, whose inverses read
// coefficients of every level. The explanation is to answer within 50 ms
// for any cell. Times are wall-clock; compare ratios within one run.
#include "lab/Explain.h"
#include "lab/ExplainJson.h"
#include "lab/ExplainText.h"
#include "lab/Steps.h"
#include "support/Session.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Side = 4096;

// The picture with twelve levels, or with them undone after a keep of 5 %.
session::Session& Plane(bool undone)
{
    static std::unique_ptr<session::Session> levels, rebuilt;
    auto& s = undone ? rebuilt : levels;
    if (!s) {
        s = std::make_unique<session::Session>(session::RandomPicture(Side, Side, 4096));
        s->Click("HHHHHHHHHHHH");
        if (undone) {
            ThresholdStep(s->bench, s->source, vantorel::Threshold::Parse(vantorel::ThresholdRule::Keep, "5"),
                          vantorel::Base::Decimal, s->listings);
            s->Click("UUUUUUUUUUUU");
        }
        s->listings.texts.clear();
    }
    return *s;
}

void Explain(benchmark::State& state, bool undone, int row, int column, bool words)
{
    session::Session& s = Plane(undone);
    for (auto _ : state) {
        const vantorel::lab::Explanation e = vantorel::lab::Explain(s.bench, s.source.Pixels(), row, column);
        if (words) {
            benchmark::DoNotOptimize(vantorel::lab::ExplainText(e));
            benchmark::DoNotOptimize(vantorel::lab::ExplainJson(e));
        }
        if (!e.agrees)
            state.SkipWithError("the explanation disagrees with the plane");
        benchmark::DoNotOptimize(e);
    }
}

} // namespace

BENCHMARK_CAPTURE(Explain, LL12_whole_picture, false, 0, 0, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Explain, LL12_derivation_alone, false, 0, 0, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Explain, HL1, false, 1000, 3000, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Explain, HH6, false, 100, 100, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Explain, pixel_after_undoing_12_levels, true, 1234, 2345, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
