#include "output/Bands.h"

namespace vantorel {

Band BandOfCell(std::int32_t height, std::int32_t width, std::int32_t levels, std::int32_t row, std::int32_t column)
{
    if (row < 0 || column < 0 || row >= height || column >= width)
        return {BandKind::Outside, 0};
    if (levels < 0)
        return {BandKind::Unleveled, 0};
    // The cell lies in the region of level k (rows x cols) until a level
    // puts it into one of its details; the region then stops holding it.
    std::int32_t rows = height, cols = width;
    for (std::int32_t k = 1; k <= levels; ++k) {
        const std::int32_t halfRows = rows / 2, halfCols = cols / 2;
        if (row >= 2 * halfRows || column >= 2 * halfCols)
            return {BandKind::Zeroed, k};
        const bool lowRow = row < halfRows, lowCol = column < halfCols;
        if (!lowRow || !lowCol)
            return {lowRow ? BandKind::Across : lowCol ? BandKind::Down : BandKind::Diagonal, k};
        rows = halfRows;
        cols = halfCols;
    }
    return {BandKind::Means, levels};
}

std::string BandName(Band band)
{
    const std::string k = std::to_string(band.level);
    switch (band.kind) {
    case BandKind::Means:
        return "LL" + k;
    case BandKind::Across:
        return "HL" + k;
    case BandKind::Down:
        return "LH" + k;
    case BandKind::Diagonal:
        return "HH" + k;
    case BandKind::Zeroed:
        return "zeroed by level " + k;
    case BandKind::Unleveled:
    case BandKind::Outside:
        break;
    }
    return {};
}

std::vector<BandBlock> BandLayout(std::int32_t height, std::int32_t width, std::int32_t levels)
{
    std::vector<BandBlock> blocks;
    if (height <= 0 || width <= 0)
        return blocks;
    if (levels < 0) {
        blocks.push_back({{BandKind::Unleveled, 0}, 0, 0, height, width});
        return blocks;
    }
    std::int32_t rows = height, cols = width;
    const auto add = [&blocks](BandKind kind, std::int32_t k, std::int32_t top, std::int32_t left, std::int32_t r,
                               std::int32_t c) {
        if (r > 0 && c > 0)
            blocks.push_back({{kind, k}, top, left, r, c});
    };
    for (std::int32_t k = 1; k <= levels && rows > 0 && cols > 0; ++k) {
        const std::int32_t halfRows = rows / 2, halfCols = cols / 2;
        add(BandKind::Across, k, 0, halfCols, halfRows, halfCols);
        add(BandKind::Down, k, halfRows, 0, halfRows, halfCols);
        add(BandKind::Diagonal, k, halfRows, halfCols, halfRows, halfCols);
        rows = halfRows;
        cols = halfCols;
    }
    add(BandKind::Means, levels, 0, 0, rows, cols);
    return blocks;
}

} // namespace vantorel
