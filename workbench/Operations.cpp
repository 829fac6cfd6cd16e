#include "workbench/Operations.h"

#include "output/Render.h"
#include "wavelet/Haar.h"
#include "workbench/FileNames.h"
#include "workbench/Reconstruction.h"

#include <algorithm>
#include <new>

namespace vantorel {

void ListGray(Workbench& bench, const SourcePicture& source, std::span<const std::uint8_t> plane, Base base,
              ListingSink& sink)
{
    RefreshSize(bench, source.Pixels());
    sink.Take(Listing::Gray(plane, bench.ImageHeight, bench.ImageWidth, base));
}

OpenOutcome OpenStep(Workbench& bench, const std::optional<std::string>& chosenPath, SourcePicture& source,
                     Base base, ListingSink& sink)
{
    OpenOutcome outcome = OpenOutcome::Cancelled;
    if (chosenPath) {
        bench.ImagePath = *chosenPath;
        if (HasBmpExtension(OpenNameOf(*chosenPath))) {
            // The picture is read aside and the planes are replaced only once
            // they are filled, so a failure leaves the workbench as it was.
            const ColourRows picture = source.Load(*chosenPath);
            try {
                OpenPicture(bench, picture);
            } catch (const std::bad_alloc&) {
                // The file is not to blame: the message names it and its size.
                const std::uint64_t cells = std::uint64_t(picture.height) * std::uint64_t(picture.width);
                const std::uint64_t floor = std::uint64_t(std::max(bench.GrayPlaneRows, 0))
                                            * std::uint64_t(std::max(bench.GrayPlaneCols, 0));
                const std::uint64_t mib = (std::max(cells, floor) + 16 * cells + (1 << 20) - 1) >> 20;
                throw OutOfMemory("Cannot open \"" + OpenNameOf(*chosenPath) + "\": ",
                                  "for the planes of its " + std::to_string(picture.width) + " x "
                                      + std::to_string(picture.height) + " pixels (" + std::to_string(mib) + " MiB).");
            }
            source.Adopt();
            outcome = OpenOutcome::Opened;
        } else {
            outcome = OpenOutcome::NotBmp;
        }
    }
    if (bench.HasPlanes())
        ListGray(bench, source, bench.GrayPlane, base, sink);
    return outcome;
}

void ConvertAndListCoefficients(Workbench& bench, Base base, ListingSink& sink)
{
    CoefPlaneToGray(bench);
    sink.Take(Listing::Coef(bench.CoefPlane, bench.CoefStride(), bench.ImageHeight, bench.ImageWidth, base));
}

void ForwardStep(Workbench& bench, const SourcePicture& source, Base base, ListingSink& sink)
{
    RequirePlanes(bench);
    RefreshSize(bench, source.Pixels());
    // In place: no block of scratch cells to fault in.
    const std::int32_t rows = bench.RegionRows, cols = bench.RegionCols;
    const LevelBlock lost = UnpairedLineEnergy(bench, rows, cols);
    ForwardRegion(bench, rows, cols);
    // A listing that fails leaves the transformed values and the region as it was.
    ConvertAndListCoefficients(bench, base, sink);
    bench.RegionRows /= 2;
    bench.RegionCols /= 2;
    NoteForwardLevel(bench.Stack, rows, cols, lost);
}

void InverseStep(Workbench& bench, const SourcePicture& source, Base base, ListingSink& sink)
{
    RequirePlanes(bench);
    RefreshSize(bench, source.Pixels());
    const std::int64_t rows = 2 * std::int64_t(bench.RegionRows), cols = 2 * std::int64_t(bench.RegionCols);
    if (rows > 2 * std::int64_t(bench.ImageHeight) || cols > 2 * std::int64_t(bench.ImageWidth))
        throw Refusal("Nothing is left to undo: the region is already " + std::to_string(bench.RegionRows)
                      + " rows × " + std::to_string(bench.RegionCols)
                      + " columns, and doubling it would make it larger than this "
                      + std::to_string(bench.ImageWidth) + " × " + std::to_string(bench.ImageHeight)
                      + " picture allows. \"reset\" reads the picture again.");
    // The level allocates its few rows of scratch before it changes a cell:
    // running out of memory leaves the region and the plane as they were.
    InverseRegion(bench, std::int32_t(rows), std::int32_t(cols));
    bench.RegionRows = std::int32_t(rows);
    bench.RegionCols = std::int32_t(cols);
    NoteInverseLevel(bench.Stack, bench.RegionRows, bench.RegionCols);
    ConvertAndListCoefficients(bench, base, sink);
}

void UndoAllStep(Workbench& bench, const SourcePicture& source, Base base, ListingSink& sink)
{
    RequirePlanes(bench);
    if (bench.Stack.levels.empty())
        throw Refusal("There is no level to undo: the plane holds no Haar level. \"Undo all levels\" undoes the "
                      "levels that \"HAAR\" made.");
    RefreshSize(bench, source.Pixels());
    // The order of Reconstruction: the inverses that undid no level first,
    // then each level over its own pairs from the last to the first.
    LevelStack& stack = bench.Stack;
    while (!stack.pastInverses.empty()) {
        const LevelBlock b = stack.pastInverses.back();
        ForwardRegion(bench, b.rows, b.cols);
        NoteForwardLevel(stack, b.rows, b.cols);
    }
    while (!stack.levels.empty()) {
        const LevelBlock b = stack.levels.back();
        // A block of one row or one column has no pairs: its level zeroed it
        // whole, no inverse changes a cell, and the level is undone as it is
        // (an inverse over an empty block would note nothing, for ever).
        if (b.rows / 2 * 2 > 0 && b.cols / 2 * 2 > 0) {
            InverseRegion(bench, b.rows / 2 * 2, b.cols / 2 * 2);
            NoteInverseLevel(stack, b.rows / 2 * 2, b.cols / 2 * 2);
        } else {
            NoteLevelUndone(stack);
        }
    }
    bench.RegionRows = bench.ImageHeight;
    bench.RegionCols = bench.ImageWidth;
    ConvertAndListCoefficients(bench, base, sink);
}

bool NextInverseUndoesLastLevel(const Workbench& bench)
{
    if (!bench.Stack.HoldsDetails())
        return false;
    const LevelBlock last = bench.Stack.levels.back();
    return 2 * std::int64_t(bench.RegionRows) == last.rows / 2 * 2
           && 2 * std::int64_t(bench.RegionCols) == last.cols / 2 * 2;
}

void ResetStep(Workbench& bench, const SourcePicture& source, Base base, ListingSink& sink)
{
    ResetPlanes(bench, source.Pixels());
    sink.Take(Listing::Gray(bench.GrayPlane, bench.ImageHeight, bench.ImageWidth, base));
}

void ShowStep(Workbench& bench, const SourcePicture& source, RenderTarget& target)
{
    ShowStep(bench, source, target, Painting{});
}

ShownPainting ShowStep(Workbench& bench, const SourcePicture& source, RenderTarget& target, Painting painting,
                       std::span<const std::uint8_t> reference, const EightBitMaker& eightBit)
{
    RequirePlanes(bench);
    RefreshSize(bench, source.Pixels());
    ShownPainting shown;
    if (bench.ImageHeight <= 0 || bench.ImageWidth <= 0)
        return shown;
    // Refused before the target is touched: the viewer keeps what it shows.
    if (painting.difference
        && reference.size() != std::size_t(bench.ImageHeight) * std::size_t(bench.ImageWidth))
        throw Refusal("The difference picture needs a reference picture of the opened picture's size.");
    std::ptrdiff_t stride = 0;
    if (painting.difference) {
        // The reconstruction is worked out before the buffer is asked for,
        // and its cells become the errors the readout shows.
        shown.errors = Reconstruction(CopyPlane(bench));
        std::uint32_t* out = target.Buffer(bench.ImageHeight, bench.ImageWidth, stride);
        shown.differenceMagnitude = RenderDifference(shown.errors.data(), reference.data(), bench.ImageHeight,
                                                     bench.ImageWidth, out, stride);
        for (std::size_t i = 0; i < shown.errors.size(); ++i)
            shown.errors[i] = float(double(shown.errors[i]) - double(reference[i]));
        if (painting.outlines)
            DrawBandMarks(out, stride, bench.ImageHeight, bench.ImageWidth, bench.Stack,
                          {.outlines = true, .labels = true});
        return shown;
    }
    if (painting.reconstruction) {
        if (!eightBit)
            throw Failure("The reconstruction was asked for without its rounding to 8-bit gray levels.");
        // The levels are made before the buffer is asked for; the values
        // stay for the readout.
        shown.reconstruction = Reconstruction(CopyPlane(bench));
        const std::vector<std::uint8_t> levels = eightBit(shown.reconstruction);
        if (!painting.outlines) {
            if (std::uint8_t* gray = target.GrayBuffer(bench.ImageHeight, bench.ImageWidth, stride)) {
                RenderGrayLevels(levels.data(), levels.size(), bench.ImageHeight, bench.ImageWidth, gray, stride);
                return shown;
            }
        }
        std::uint32_t* out = target.Buffer(bench.ImageHeight, bench.ImageWidth, stride);
        RenderGray(levels.data(), levels.size(), bench.ImageHeight, bench.ImageWidth, out, stride);
        if (painting.outlines)
            DrawBandMarks(out, stride, bench.ImageHeight, bench.ImageWidth, bench.Stack,
                          {.outlines = true, .labels = true});
        return shown;
    }
    // The stored bytes alone stay exactly the byte plane.
    const bool grayOnly = !painting.forTheEye && !painting.outlines;
    if (grayOnly) {
        if (std::uint8_t* levels = target.GrayBuffer(bench.ImageHeight, bench.ImageWidth, stride)) {
            RenderGrayLevels(bench.GrayPlane.data(), bench.GrayPlane.size(), bench.ImageHeight, bench.ImageWidth, levels,
                             stride);
            return shown;
        }
    }
    std::uint32_t* out = target.Buffer(bench.ImageHeight, bench.ImageWidth, stride);
    if (painting.forTheEye)
        shown.scales = RenderBandsForTheEye(bench.CoefPlane.data(), bench.CoefPlane.size(), bench.CoefStride(),
                                            bench.ImageHeight, bench.ImageWidth, bench.Stack, out, stride);
    else
        RenderGray(bench.GrayPlane.data(), bench.GrayPlane.size(), bench.ImageHeight, bench.ImageWidth, out, stride);
    if (grayOnly)
        return shown;
    BandMarks marks;
    marks.outlines = painting.outlines;
    marks.labels = true;
    if (painting.forTheEye) {
        marks.regionRows = bench.RegionRows;
        marks.regionCols = bench.RegionCols;
    }
    DrawBandMarks(out, stride, bench.ImageHeight, bench.ImageWidth, bench.Stack, marks);
    return shown;
}

} // namespace vantorel
