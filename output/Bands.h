// The bands of the working plane after some Haar levels: which band a cell
// of the picture area belongs to, where each band lies, and its name.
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
// The regions halve as the forward level halves them, truncating: level k
// works on the top-left (H >> (k-1)) x (W >> (k-1)) block of an H x W
// picture. In a region with an odd number of rows (columns) the last row
// (column) belongs to no pair and the level sets it to 0: such a cell is
// "zeroed by level k" and in no band.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel {

enum class BandKind {
    Means,     // LL
    Across,    // HL: left minus right
    Down,      // LH: upper minus lower
    Diagonal,  // HH
    Zeroed,    // the unpaired last row or column of a level's region
    Unleveled, // a negative level count: the plane holds no bands
    Outside,   // not a cell of the picture
};

struct Band {
    BandKind kind = BandKind::Outside;
    // The level that made the band (for LL: the levels applied; Unleveled
    // and Outside: 0).
    std::int32_t level = 0;
    friend bool operator==(const Band&, const Band&) = default;
};

// The band of cell (row, column) of a height x width picture after `levels`
// forward levels (0: the picture itself, LL0). Negative levels, as after
// "-HAAR" on a picture that had none, give Unleveled.
Band BandOfCell(std::int32_t height, std::int32_t width, std::int32_t levels, std::int32_t row, std::int32_t column);

// "LL2", "HL1", "LH3", "HH1"; "zeroed by level 3"; "" for Unleveled and Outside.
std::string BandName(Band band);

// A band and the block of cells it holds.
struct BandBlock {
    Band band;
    std::int32_t top = 0, left = 0, rows = 0, columns = 0;
};

// Every band after `levels` forward levels, the detail bands of level 1
// first and the means last; empty bands are left out. The zeroed rows and
// columns are not listed. Unleveled (levels < 0) gives the whole picture as
// one block.
std::vector<BandBlock> BandLayout(std::int32_t height, std::int32_t width, std::int32_t levels);

} // namespace vantorel
