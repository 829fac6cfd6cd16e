/*
 * Works out where each band's coefficients lie in a plane, as strided blocks; no coefficient is
 * read or moved. The wavelet layout comes from halvings that round up, the 64 block frequencies
 * from a stride of 8. Nothing here holds `levels` to the maximum for the size, so that is up to
 * the caller.
 */
#include "lab/Subbands.h"

#include <algorithm>

namespace vantorel::lab {

namespace {

// "HL" and 2 make "HL2". (Built by appending: GCC 12 warns of a false
// overlap in operator+ of a literal and a temporary string here.)
std::string Named(const char* kind, std::int32_t level)
{
    std::string name(kind);
    name.append(std::to_string(level));
    return name;
}

} // namespace

std::int32_t LowSideAfter(std::int32_t side, std::int32_t levels)
{
    // A side of 5 goes 3, 2, 1 and then stays at 1, since 1 / 2 is 0.
    for (std::int32_t i = 0; i < levels; ++i)
        side = side - side / 2;
    return side;
}

std::vector<DyadicBand> DyadicBands(std::int32_t height, std::int32_t width, std::int32_t levels)
{
    std::vector<DyadicBand> bands;
    const auto add = [&bands](std::string name, std::int32_t level, Half h, Half v, StridedBlock b) {
        if (b.Count() > 0)
            bands.push_back({std::move(name), level, h, v, b});
    };
    add(Named("LL", levels), levels, Half::Low, Half::Low,
        {0, 0, LowSideAfter(height, levels), LowSideAfter(width, levels), 1});
    for (std::int32_t level = levels; level >= 1; --level) {
        // The block this level split is what `level - 1` halvings left. For 5 x 5 at level 1,
        // lowRows and lowCols are 3, so HL1 is 3 rows by 2 columns starting at column 3.
        const std::int32_t rows = LowSideAfter(height, level - 1), cols = LowSideAfter(width, level - 1);
        const std::int32_t lowRows = rows - rows / 2, lowCols = cols - cols / 2;
        add(Named("HL", level), level, Half::High, Half::Low, {0, lowCols, lowRows, cols / 2, 1});
        add(Named("LH", level), level, Half::Low, Half::High, {lowRows, 0, rows / 2, lowCols, 1});
        add(Named("HH", level), level, Half::High, Half::High, {lowRows, lowCols, rows / 2, cols / 2, 1});
    }
    return bands;
}

std::int32_t MaxDyadicLevels(std::int32_t height, std::int32_t width)
{
    std::int32_t side = std::min(height, width), levels = 0;
    // Rounding up, 5 goes 3, 2, 1: three levels, where MaxHaarLevels goes 2, 1 and counts two.
    for (; side >= 2; side = side - side / 2)
        ++levels;
    return levels;
}

std::int32_t MaxHaarLevels(std::int32_t height, std::int32_t width)
{
    std::int32_t side = std::min(height, width), levels = 0;
    for (; side >= 2; side /= 2)
        ++levels;
    return levels;
}

std::vector<DyadicBand> BlockFrequencyBands(std::int32_t blockRows, std::int32_t blockCols)
{
    std::vector<DyadicBand> bands;
    // (v, u) is the first cell, and step 8 reaches the same place in the next block. All 64
    // entries are returned, even for zero blocks.
    for (std::int32_t v = 0; v < 8; ++v)
        for (std::int32_t u = 0; u < 8; ++u)
            bands.push_back({std::string{'F', char('0' + v), char('0' + u)}, 0, u == 0 ? Half::Low : Half::High,
                             v == 0 ? Half::Low : Half::High, {v, u, blockRows, blockCols, 8}});
    return bands;
}

} // namespace vantorel::lab
