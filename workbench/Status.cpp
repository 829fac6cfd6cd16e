#include "workbench/Status.h"

#include "output/Bands.h"
#include "output/CellText.h"

namespace vantorel {

std::string PictureStatus(const Workbench& bench)
{
    const auto n = [](std::int32_t v) { return std::to_string(v); };
    return "Picture " + n(bench.ImageWidth) + " × " + n(bench.ImageHeight) + " · region " + n(bench.RegionRows)
           + " rows × " + n(bench.RegionCols) + " columns · " + n(bench.Levels)
           + (bench.Levels == 1 ? " level" : " levels");
}

std::optional<CellReadout> ReadCell(const Workbench& bench, std::int32_t row, std::int32_t column)
{
    if (!bench.HasPlanes() || row < 0 || column < 0 || row >= bench.ImageHeight || column >= bench.ImageWidth)
        return std::nullopt;
    const std::size_t gray = std::size_t(row) * std::size_t(bench.ImageWidth) + std::size_t(column);
    const std::size_t coef = std::size_t(row) * bench.CoefStride() + std::size_t(column);
    if (gray >= bench.GrayPlane.size() || coef >= bench.CoefPlane.size())
        return std::nullopt;
    return CellReadout{bench.GrayPlane[gray], CoefDecimalText(bench.CoefPlane[coef]),
                       BandName(BandOfCell(bench.ImageHeight, bench.ImageWidth, bench.Levels, row, column))};
}

} // namespace vantorel
