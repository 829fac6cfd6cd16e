/*
 * Computes what the lab shows for one plane: band statistics, a noise estimate, one band's
 * histogram and, given a reference of the right size, the error of the reconstruction.
 * ComputeLabFigures runs these in a fixed order, because the reconstruction may take over the
 * job's own plane and so has to come last. A job for the histogram alone returns before the rest.
 */
#include "lab/Figures.h"

#include "base/Basics.h"
#include "lab/EightBit.h"
#include "lab/Noise.h"
#include "lab/Scales.h"
#include "lab/Thresholds.h"

#include <new>
#include <utility>

namespace vantorel {

std::string DefaultHistogramBand(const std::vector<BandStatistics>& rows)
{
    const BandStatistics* best = nullptr;
    for (const BandStatistics& row : rows) {
        // The comparison is strict, so a later row of equal energy does not replace the first:
        // energies 5, 9, 9 pick the second row.
        if (lab::IsDetailBand(row.block.band) && row.block.band.level == 1 && (!best || row.energy > best->energy))
            best = &row;
    }
    if (best)
        return best->name;
    return rows.empty() ? std::string() : rows.front().name;
}

namespace {

// The values of every block of the band, as vantorel-batch's histogram=
// gathers them, in bins.
BandHistogram HistogramOfBlocks(const PlaneCopy& plane, const std::string& band, const std::vector<BandBlock>& blocks,
                                const std::optional<TypedNumber>& keepShare, ValueScale keepScale)
{
    BandHistogram h;
    h.band = band;
    std::vector<float> values;
    for (const BandBlock& b : blocks) {
        const std::vector<float> more = BandValues(plane, b);
        values.insert(values.end(), more.begin(), more.end());
    }
    h.bins = HistogramOf(values);
    h.keepShare = keepShare;
    h.keepScale = keepScale;
    // The threshold is taken over the whole plane, not over this band's values.
    if (keepShare)
        h.keepThreshold = KeepThresholdOf(plane, *keepShare, keepScale);
    // The first block stands for all, as blocks of one band share a level: at level 2 the factor
    // is 4 and this becomes 0.25.
    if (!blocks.empty() && lab::IsDetailBand(blocks.front().band))
        h.listedPerOrthonormal = 1 / lab::OrthonormalFactor(blocks.front().band);
    return h;
}

} // namespace

LabFigures ComputeLabFigures(LabJob job)
{
    LabFigures figures;
    figures.ticket = job.ticket;
    figures.histogramOnly = job.histogramOnly;
    figures.histogramTicket = job.histogramTicket;
    const PlaneCopy& plane = job.shared ? *job.shared : job.plane;
    // Copied out because job.plane may be moved from below, while the failure message still needs
    // the size.
    const std::int32_t height = plane.height, width = plane.width;
    try {
        if (job.histogramOnly) {
            figures.histogram = HistogramOfBlocks(plane, job.band, job.blocks, job.keepShare, job.keepScale);
            return figures;
        }
        figures.statistics = StatisticsOf(plane);
        // A refusal here costs only the estimate, and the other figures go on; a memory shortage
        // passes through to the outer handler.
        try {
            figures.sigma = lab::EstimatedSigma(plane);
        } catch (const Refusal& r) {
            figures.sigmaRefusal = r.what();
        }
        std::string band = job.band;
        std::vector<BandBlock> blocks;
        // The first pass looks for the band asked for; the second runs only if no row has that
        // name, and takes the default band.
        for (int pass = 0; pass < 2 && blocks.empty(); ++pass) {
            if (pass == 1)
                band = DefaultHistogramBand(figures.statistics);
            for (const BandStatistics& row : figures.statistics)
                if (row.name == band)
                    blocks.push_back(row.block);
        }
        if (!blocks.empty())
            figures.histogram = HistogramOfBlocks(plane, band, blocks, job.keepShare, job.keepScale);
        const std::size_t cells = std::size_t(height) * std::size_t(width);
        if (job.reference && job.reference->size() == cells) {
            // Moving job.plane leaves plane referring to an emptied object, so nothing after this
            // may read its cells.
            const std::vector<float> picture
                = job.shared ? Reconstruction(*job.shared) : Reconstruction(std::move(job.plane));
            figures.error = ErrorOf(picture, *job.reference);
            figures.eightBitError = lab::EightBitErrorOf(picture, *job.reference);
        }
    } catch (const std::bad_alloc&) {
        figures.statistics.clear();
        figures.error.reset();
        figures.eightBitError.reset();
        figures.histogram.reset();
        figures.failure = NotEnoughMemory("for the figures of this " + std::to_string(width) + " × "
                                          + std::to_string(height) + " picture.");
    }
    return figures;
}

} // namespace vantorel
