// The bands of the working plane: which levels its picture area holds since
// it last held the picture (the level stack), which band a cell belongs to,
// where each band lies, and its name.
//
// Names follow the usual two-letter convention, first letter the filter
// along each row (horizontal), second the filter along each column
// (vertical), L for the means (low-pass) and H for the half-differences
// (high-pass), the digit the level that made the band:
//
//   LL<n>  means of the last level n (top-left, what the next level splits)
//   HL<k>  left minus right of level k: high along the rows, low down the
//          columns (the top-right quarter of level k's region)
//   LH<k>  upper minus lower of level k (the bottom-left quarter)
//   HH<k>  diagonal of level k (the bottom-right quarter)
//
// Level k works on the block the stack holds for it. In a block with an odd
// number of rows (columns) the last row (column) belongs to no pair and the
// level sets it to 0: such a cell is "zeroed by level k" and in no band.
// The cells outside the first level's block still hold the picture: after a
// reset the region stays where the levels left it, so the first level of the
// new stack may be smaller than the picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

// The top-left rows x cols block of the working plane.
struct LevelBlock {
    std::int32_t rows = 0, cols = 0;
    // For a forward level: the weighted energy (output/Bands.h's weights: a
    // cell of level k's bands 4^k v^2, of the picture v^2) that its unpaired
    // last row, and its unpaired last column less that row's corner, held
    // inside the picture area before the level set them to 0. Zero on even
    // sizes. The statistics show it as "zeroed by level k", so that their
    // shares stay shares of the picture.
    double zeroedRowEnergy = 0, zeroedColumnEnergy = 0;
    friend bool operator==(const LevelBlock&, const LevelBlock&) = default;
};

// What the picture area of the working plane holds since the last open or
// reset read the picture into it.
struct LevelStack {
    // The forward levels in the plane, level 1 first: the block each one
    // transformed. "HAAR" pushes, "-HAAR" pops.
    std::vector<LevelBlock> levels;
    // Inverse levels that undid no level, first first: the block each one
    // ran on. There was no level left, or the region had come back short of
    // the last level's pairs (an odd level below it lost a row or column),
    // so the inverse mixed bands. A "HAAR" over the last one's block gives
    // the plane back as it was before it.
    std::vector<LevelBlock> pastInverses;
    // The blocks of first levels undone whose unpaired last row or column
    // the undo could not bring back: those cells stay 0.
    std::vector<LevelBlock> lostLines;
    // Whether the plane last read the picture at a reset (else at an open).
    bool sinceReset = false;
    // The energy the unpaired lines of levels undone since held (their
    // record, LevelBlock's), but for a first level's, which lostLines
    // keeps: what the picture lost that no block of the plane shows.
    double undoneZeroedEnergy = 0;

    std::int32_t Count() const { return std::int32_t(levels.size()); }
    // Whether the plane holds detail bands: a level, and no inverse that
    // undid no level (its block mixes bands). Then the lab has details to
    // cut and a curve to draw, and the last level undoes over its own pairs.
    bool HoldsDetails() const { return pastInverses.empty() && !levels.empty(); }
    friend bool operator==(const LevelStack&, const LevelStack&) = default;

    // The stack of a picture just opened and then given `count` forward
    // levels: the blocks halve from height x width, truncating, and a level
    // over an empty block is no level.
    static LevelStack Halving(std::int32_t height, std::int32_t width, std::int32_t count);
};

enum class BandKind {
    Means,       // LL
    Across,      // HL: left minus right
    Down,        // LH: upper minus lower
    Diagonal,    // HH
    Zeroed,      // the unpaired last row or column of a level's block (level 0: of a level since undone)
    Picture,     // outside the first level's block: the picture's gray level
    PastInverse, // inside an inverse level that undid no level: no band
    Outside,     // not a cell of the picture
};

struct Band {
    BandKind kind = BandKind::Outside;
    // The level that made the band (for LL: the levels applied; Picture,
    // PastInverse, Outside and Zeroed by an undone level: 0).
    std::int32_t level = 0;
    friend bool operator==(const Band&, const Band&) = default;
};

// The band of cell (row, column) of a height x width picture whose plane
// holds `stack`.
Band BandOfCell(std::int32_t height, std::int32_t width, const LevelStack& stack, std::int32_t row,
                std::int32_t column);

// "LL2", "HL1", "LH3", "HH1"; "zeroed by level 3", "zeroed by an undone
// level"; "picture"; "not a band: an inverse level that undid no level";
// "" for Outside.
std::string BandName(Band band);

// A band and the block of cells it holds.
struct BandBlock {
    Band band;
    std::int32_t top = 0, left = 0, rows = 0, columns = 0;
};

// Blocks that together hold every cell of the picture that is in a band, in
// the picture, or in an inverse level that undid no level, each cell once:
// level by level from level 1, its three detail bands and any of its means
// that the next level's block left out, the last level's means last; then
// the inverse's and the picture's blocks. Zeroed rows and columns are in none.
std::vector<BandBlock> BandLayout(std::int32_t height, std::int32_t width, const LevelStack& stack);

} // namespace vantorel
