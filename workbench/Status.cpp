/*
 * Turns the state of the workbench into short texts without changing it. LevelWords supplies the
 * tail of PictureStatus, and StatusLine puts InverseWarning in front when there is one. Both
 * LevelWords and InverseWarning let an inverse that matched no level take precedence over what the
 * region would say. Before there are planes, callers get a fixed phrase, an empty string or no
 * value, not an error.
 */
#include "workbench/Status.h"

#include "output/Bands.h"
#include "output/CellText.h"
#include "workbench/Operations.h"

namespace vantorel {

namespace {

// What the stack says of the plane: the levels since the last read of the
// picture, or the inverse levels that had nothing to undo.
std::string LevelWords(const Workbench& bench)
{
    const LevelStack& stack = bench.Stack;
    const std::int32_t n = stack.Count();
    std::string words = std::to_string(n) + (n == 1 ? " level" : " levels")
                        + (stack.sinceReset ? " since reset" : " since open");
    // This case returns early, so the region hints below are not added; with n at 0 the level
    // count is dropped too.
    if (!stack.pastInverses.empty()) {
        const LevelBlock last = stack.pastInverses.back();
        // One side over is enough: in a 640 × 480 picture, a block of 960 rows by 640 columns is
        // past it.
        const bool past = last.rows > bench.ImageHeight || last.cols > bench.ImageWidth;
        const std::size_t m = stack.pastInverses.size();
        const std::string count = m == 1 ? "an inverse level" : std::to_string(m) + " inverse levels";
        if (n > 0)
            return words + " · " + count + (m == 1 ? " that matched no level: HAAR undoes it" : " that matched no level: each HAAR undoes one");
        return past ? count + " past the picture: reset re-reads it"
                    : count + " with no level to undo: reset re-reads the picture";
    }
    const std::int32_t rows = bench.RegionRows, cols = bench.RegionCols;
    // The order matters: tested later, a 0 x 1 region would be called one column and a 1 x 1
    // region one row.
    if (rows <= 0 || cols <= 0)
        words += n > 0 ? " · nothing left to undo: reset re-reads the picture"
                       : " · the region is empty: open the picture again to start over";
    else if (rows == 1 && cols == 1)
        words += " · the next HAAR zeroes the mean";
    else if (rows == 1)
        words += " · the next HAAR zeroes the region's one row";
    else if (cols == 1)
        words += " · the next HAAR zeroes the region's one column";
    return words;
}

} // namespace

std::string PictureStatus(const Workbench& bench)
{
    if (!bench.HasPlanes())
        return "No picture open";
    const auto n = [](std::int32_t v) { return std::to_string(v); };
    return "Picture " + n(bench.ImageWidth) + " × " + n(bench.ImageHeight) + " · region " + n(bench.RegionRows)
           + " rows × " + n(bench.RegionCols) + " columns · " + LevelWords(bench);
}

std::string InverseWarning(const Workbench& bench)
{
    if (!bench.HasPlanes())
        return "";
    const LevelStack& stack = bench.Stack;
    // An inverse that has already gone wrong outranks what the next one would do, so this is
    // tested first.
    if (!stack.pastInverses.empty()) {
        if (!stack.levels.empty())
            return "that -HAAR did not give the picture back: Undo all levels does";
        // An inverse right after an open spreads the picture past itself, as
        // the guide tells; one inside the picture came after a reset.
        const LevelBlock first = stack.pastInverses.front();
        // Both sides must fit: in a 640 × 480 picture, a first block of 480 rows by 1280 columns
        // gives no warning.
        return first.rows <= bench.ImageHeight && first.cols <= bench.ImageWidth
                   ? "that -HAAR did not give the picture back: reset re-reads it"
                   : "";
    }
    if (!stack.levels.empty())
        return NextInverseUndoesLastLevel(bench) ? ""
                                                 : "the next -HAAR will not give the picture back: Undo all levels does";
    // One shorter side is enough: a region of 240 rows by 640 columns in a 640 × 480 picture
    // warns, while the full region does not.
    const bool smaller = bench.RegionRows < bench.ImageHeight || bench.RegionCols < bench.ImageWidth;
    return bench.RegionRows > 0 && bench.RegionCols > 0 && smaller
               ? "the next -HAAR undoes no level and will not give the picture back: the plane holds it now"
               : "";
}

std::string StatusLine(const Workbench& bench)
{
    std::string warning = InverseWarning(bench);
    // Returning here also ensures that the warning has a first letter to change below.
    if (warning.empty())
        return PictureStatus(bench);
    // The warnings start with a lower-case ASCII letter.
    warning[0] = char(warning[0] - 'a' + 'A');
    return warning + " · " + PictureStatus(bench);
}

std::string ColourNotice(const Workbench& bench)
{
    // 65793 is 65536 + 256 + 1, so red, green and blue all at 128 make 8421504, which divides back
    // to 128.
    return bench.HasPlanes() && bench.ColourPicture ? "colour picture: gray = colour value / 65793" : "";
}

std::optional<CellReadout> ReadCell(const Workbench& bench, std::int32_t row, std::int32_t column)
{
    // Negative positions must stop here, since the casts below would turn them into huge indices.
    if (!bench.HasPlanes() || row < 0 || column < 0 || row >= bench.ImageHeight || column >= bench.ImageWidth)
        return std::nullopt;
    const std::size_t gray = std::size_t(row) * std::size_t(bench.ImageWidth) + std::size_t(column);
    // The gray plane is indexed by the picture's width and the coefficient plane by its own
    // stride, so the two indices can differ for one cell.
    const std::size_t coef = std::size_t(row) * bench.CoefStride() + std::size_t(column);
    if (gray >= bench.GrayPlane.size() || coef >= bench.CoefPlane.size())
        return std::nullopt;
    const Band band = BandOfCell(bench.ImageHeight, bench.ImageWidth, bench.Stack, row, column);
    // The plane holds the picture's own gray level there, which the byte
    // and the value already give: named, not repeated.
    std::string name = band.kind == BandKind::Picture ? "the picture's gray level" : BandName(band);
    return CellReadout{bench.GrayPlane[gray], CoefDecimalText(bench.CoefPlane[coef]), std::move(name)};
}

} // namespace vantorel
