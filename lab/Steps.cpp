#include "lab/Steps.h"

#include "lab/PlaneCells.h"

namespace vantorel {

namespace {

// The end of a click of the lab: a new generation of the plane, then as
// "HAAR" ends.
void EndLabStep(Workbench& bench, Base base, ListingSink& sink)
{
    ++bench.Generation;
    ConvertAndListCoefficients(bench, base, sink);
}

// A click of the lab: `change` cuts the details down, then the click ends.
// The details are required here, once: `change` does not ask again.
template <class Change>
DetailCounts LabStep(Workbench& bench, const SourcePicture& source, Base base, ListingSink& sink, Change change)
{
    RequireDetails(bench);
    RefreshSize(bench, source.Pixels());
    const DetailCounts counts = change();
    EndLabStep(bench, base, sink);
    return counts;
}

} // namespace

DetailCounts ThresholdStep(Workbench& bench, const SourcePicture& source, const Threshold& threshold, Base base,
                           ListingSink& sink)
{
    return LabStep(bench, source, base, sink, [&] {
        const DetailCounts counts = cells::ApplyThresholdToDetails(bench, threshold);
        const bool soft = threshold.rule == ThresholdRule::Soft, keep = threshold.rule == ThresholdRule::Keep;
        bench.History.push_back({soft ? PlaneStep::Kind::Soft : PlaneStep::Kind::Hard, 0, 0, counts.threshold, keep,
                                 keep ? threshold.amount.value : 0.0, {}});
        return counts;
    });
}

DetailCounts BandThresholdStep(Workbench& bench, const SourcePicture& source,
                               std::span<const BandThreshold> thresholds, bool soft, Base base, ListingSink& sink)
{
    return LabStep(bench, source, base, sink,
                   [&] { return cells::ApplyBandThresholdsToDetails(bench, thresholds, soft); });
}

DetailCounts DropStep(Workbench& bench, const SourcePicture& source, const BandSelection& selection, Base base,
                      ListingSink& sink)
{
    return LabStep(bench, source, base, sink, [&] {
        const DetailCounts counts = cells::ApplyDropToDetails(bench, selection);
        bench.History.push_back({PlaneStep::Kind::Drop, 0, 0, 0, false, 0, selection.bands});
        return counts;
    });
}

void QuantizeStep(Workbench& bench, const SourcePicture& source, const std::function<void(Workbench&)>& quantize,
                  Base base, ListingSink& sink)
{
    RequirePlanes(bench);
    RefreshSize(bench, source.Pixels());
    quantize(bench);
    EndLabStep(bench, base, sink);
}

} // namespace vantorel
