/*
 * Maps the cells of a picture to wavelet bands, in two ways that follow the same precedence.
 * BandOfCell answers for a single cell by walking down the level blocks, while BandLayout turns
 * the whole picture into disjoint rectangles by clipping them and subtracting holes. In both, the
 * block of the last unmatched inverse wins over the levels, and the levels win over lost lines and
 * plain picture. Both read a LevelStack without changing it, and all blocks share the plane's
 * top-left corner, so coordinates need no shifting between levels.
 */
#include "output/Bands.h"

#include <algorithm>

namespace vantorel {

namespace {

// Tests the upper bounds only, so row and column must already be non-negative; BandOfCell turns
// negative ones away first.
bool Inside(LevelBlock block, std::int32_t row, std::int32_t column)
{
    return row < block.rows && column < block.cols;
}

// Whether the cell is the unpaired last row or column of `block` (a level
// sets those to 0).
bool OnUnpairedLine(LevelBlock block, std::int32_t row, std::int32_t column)
{
    // The test on the other coordinate keeps the line within the block: for a 5 x 4 block only row
    // 4, columns 0 to 3, matches.
    return (block.rows % 2 != 0 && row == block.rows - 1 && column < block.cols)
           || (block.cols % 2 != 0 && column == block.cols - 1 && row < block.rows);
}

// The band of a cell inside the first level's block.
Band BandInLevels(const std::vector<LevelBlock>& levels, std::int32_t row, std::int32_t column)
{
    const std::int32_t n = std::int32_t(levels.size());
    for (std::int32_t k = 1; k <= n; ++k) {
        const LevelBlock block = levels[std::size_t(k - 1)];
        const std::int32_t halfRows = block.rows / 2, halfCols = block.cols / 2;
        // Must come before the quarter test, which would take an odd last row for a high half.
        // With blocks 5 x 6 and 2 x 3, cell (1, 2) is in level 1's means, then at level 2 has
        // column 2 >= 2 * 1, so it is zeroed by level 2.
        if (row >= 2 * halfRows || column >= 2 * halfCols)
            return {BandKind::Zeroed, k};
        const bool lowRow = row < halfRows, lowCol = column < halfCols;
        if (!lowRow || !lowCol)
            return {lowRow ? BandKind::Across : lowCol ? BandKind::Down : BandKind::Diagonal, k};
        // The means of level k are the block of level k + 1, when there is one.
        if (k < n && !Inside(levels[std::size_t(k)], row, column))
            return {BandKind::Means, k};
    }
    return {BandKind::Means, n};
}

struct Rect {
    std::int32_t top = 0, left = 0, rows = 0, cols = 0;
    bool Empty() const { return rows <= 0 || cols <= 0; }
};

// The far edges are taken before top and left move, so cutting off a negative start also shortens
// the size. A rectangle wholly outside ends with a size of 0, not a negative one.
Rect Clipped(Rect r, std::int32_t height, std::int32_t width)
{
    const std::int32_t bottom = std::min(r.top + r.rows, height), right = std::min(r.left + r.cols, width);
    r.top = std::max(r.top, 0);
    r.left = std::max(r.left, 0);
    r.rows = std::max(bottom - r.top, 0);
    r.cols = std::max(right - r.left, 0);
    return r;
}

// The rectangles less `hole`: each one that meets it splits into what lies
// above, below, left and right of it.
std::vector<Rect> Subtract(const std::vector<Rect>& rects, Rect hole)
{
    std::vector<Rect> out;
    for (const Rect& r : rects) {
        const std::int32_t top = std::max(r.top, hole.top), bottom = std::min(r.top + r.rows, hole.top + hole.rows);
        const std::int32_t left = std::max(r.left, hole.left), right = std::min(r.left + r.cols, hole.left + hole.cols);
        if (hole.Empty() || top >= bottom || left >= right) {
            out.push_back(r);
            continue;
        }
        // Above and below take the full width, left and right only the shared rows, so no cell
        // lands in two pieces. A 4 x 6 rectangle less a 2 x 3 hole at its top-left corner leaves 2
        // x 6 below and 2 x 3 to the right: 24 - 6 = 18 cells.
        const Rect pieces[] = {
            {r.top, r.left, top - r.top, r.cols},                     // above
            {bottom, r.left, r.top + r.rows - bottom, r.cols},        // below
            {top, r.left, bottom - top, left - r.left},               // left
            {top, right, bottom - top, r.left + r.cols - right},      // right
        };
        for (const Rect& p : pieces)
            if (!p.Empty())
                out.push_back(p);
    }
    return out;
}

} // namespace

LevelStack LevelStack::Halving(std::int32_t height, std::int32_t width, std::int32_t count)
{
    LevelStack stack;
    std::int32_t rows = height, cols = width;
    // May stop before `count`: 5 x 7 with count 5 gives 5 x 7, 2 x 3 and 1 x 1, then 0 x 0 ends
    // it.
    for (std::int32_t k = 0; k < count && rows > 0 && cols > 0; ++k) {
        stack.levels.push_back({rows, cols});
        rows /= 2;
        cols /= 2;
    }
    return stack;
}

Band BandOfCell(std::int32_t height, std::int32_t width, const LevelStack& stack, std::int32_t row,
                std::int32_t column)
{
    if (row < 0 || column < 0 || row >= height || column >= width)
        return {BandKind::Outside, 0};
    if (!stack.pastInverses.empty() && Inside(stack.pastInverses.back(), row, column))
        return {BandKind::PastInverse, 0};
    if (!stack.levels.empty() && Inside(stack.levels.front(), row, column))
        return BandInLevels(stack.levels, row, column);
    // Reached only outside the present first level's block, since a level there decides the band
    // of its own cells.
    for (const LevelBlock& lost : stack.lostLines)
        if (OnUnpairedLine(lost, row, column))
            return {BandKind::Zeroed, 0};
    return {BandKind::Picture, 0};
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
        return band.level > 0 ? "zeroed by level " + k : "zeroed by an undone level";
    case BandKind::Picture:
        return "picture";
    case BandKind::PastInverse:
        return "not a band: an inverse level that undid no level";
    case BandKind::Outside:
        break;
    }
    return {};
}

std::vector<BandBlock> BandLayout(std::int32_t height, std::int32_t width, const LevelStack& stack)
{
    std::vector<BandBlock> blocks;
    if (height <= 0 || width <= 0)
        return blocks;
    // The last inverse that undid no level covers whatever lay in its block.
    Rect inverse;
    if (!stack.pastInverses.empty())
        inverse = Clipped({0, 0, stack.pastInverses.back().rows, stack.pastInverses.back().cols}, height, width);
    const auto add = [&](Band band, Rect r, const std::vector<Rect>& holes) {
        std::vector<Rect> pieces{Clipped(r, height, width)};
        for (const Rect& hole : holes)
            pieces = Subtract(pieces, hole);
        for (const Rect& p : pieces)
            if (!p.Empty())
                blocks.push_back({band, p.top, p.left, p.rows, p.cols});
    };
    Rect levels;
    if (!stack.levels.empty()) {
        levels = {0, 0, stack.levels.front().rows, stack.levels.front().cols};
        std::int32_t k = 0;
        for (const LevelBlock& b : stack.levels) {
            ++k;
            const std::int32_t halfRows = b.rows / 2, halfCols = b.cols / 2;
            // Each quarter is sized by the truncated halves, so an odd last line falls in none: 5
            // rows give rows 0-1 and 2-3, and row 4 is left out.
            add({BandKind::Across, k}, {0, halfCols, halfRows, halfCols}, {inverse});
            add({BandKind::Down, k}, {halfRows, 0, halfRows, halfCols}, {inverse});
            add({BandKind::Diagonal, k}, {halfRows, halfCols, halfRows, halfCols}, {inverse});
            // Means that the next level's block leaves out (it came back
            // short of them) stay means of this level.
            if (k < stack.Count()) {
                // k is already incremented, so index k is the block of level k + 1.
                const LevelBlock next = stack.levels[std::size_t(k)];
                add({BandKind::Means, k}, {0, 0, halfRows, halfCols}, {inverse, {0, 0, next.rows, next.cols}});
            } else {
                add({BandKind::Means, k}, {0, 0, halfRows, halfCols}, {inverse});
            }
        }
    }
    add({BandKind::PastInverse, 0}, inverse, {});
    // The first level's whole block is a hole, its unpaired lines included, so zeroed cells are
    // not reported as picture.
    std::vector<Rect> holes{inverse, levels};
    for (const LevelBlock& lost : stack.lostLines) {
        if (lost.rows % 2 != 0)
            holes.push_back({lost.rows - 1, 0, 1, lost.cols});
        if (lost.cols % 2 != 0)
            holes.push_back({0, lost.cols - 1, lost.rows, 1});
    }
    add({BandKind::Picture, 0}, {0, 0, height, width}, holes);
    return blocks;
}

} // namespace vantorel
