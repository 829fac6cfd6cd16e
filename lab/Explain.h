// Why a cell of the working plane holds its number: where it is (its band,
// level and place in the band, the block of source pixels it depends on),
// how the levels computed it from those pixels (each level's row pass and
// column pass over its block), the same value on the orthonormal scale with
// PyWavelets' name for it and its stored byte, what each cut did to it, and
// for a cell an inverse level rebuilt, the coefficients that came together
// to make it. No Qt: the lab's panel and vantorel-batch word the same
// Explanation (lab/ExplainText.h, lab/ExplainJson.h).
//
// Everything is read from the program's own planes and history
// (workbench/PlaneHistory.h). Where the explanation recomputes a value, it
// replays the history from the source pixels over the cells the value
// depends on, with the kernels' arithmetic (each pass's sum or difference
// rounded once to single precision, wavelet/Haar.h), and compares the end
// with the plane: `recomputed` and `agrees` say what it found.
#pragma once

#include "base/Basics.h"
#include "output/Bands.h"
#include "workbench/Workbench.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::lab {

// A block of cells: of the plane, or of the source picture.
struct CellRect {
    std::int32_t top = 0, left = 0, rows = 0, columns = 0;
    bool Empty() const { return rows <= 0 || columns <= 0; }
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// Blocks up to this many cells a side keep their values in a step; larger
// ones (a cell of level 7 and up) give the block and the value alone.
inline constexpr std::int32_t StepTableSide = 64;
// Source blocks up to this many pixels keep their gray levels.
inline constexpr std::int64_t SourcePixelLimit = 256 * 256;

// One forward level of the cell's derivation: the block of the plane it
// read (the source pixels for level 1, else the means of the level below),
// and that block after the row pass (each row's means, then its
// half-differences) and after the column pass (means above, differences
// below), row by row. The tables are empty when the block is larger than
// StepTableSide.
struct ExplainStep {
    std::int32_t level = 0;
    CellRect block;
    std::vector<float> input, rowsPass, columnsPass;
    bool HasTables() const { return !input.empty(); }
};

// A cut that reached the cell: the rule, and the value before and after.
struct ExplainCut {
    PlaneStep step;
    Band band;        // the cell's band when it was cut
    float before = 0, after = 0;
    // Its share of the mean squared error of the picture that undoing the
    // levels gives: 4^j (after - before)^2 / pixels for a band of level j
    // (exact where every level's block is even, by Parseval on the
    // orthonormal scale).
    double mseShare = 0;
};

// A coefficient an inverse level read: its cell, band and value then.
struct ExplainCoefficient {
    std::int32_t row = 0, column = 0;
    Band band;
    float value = 0;
    std::vector<ExplainCut> cuts; // the cuts that reached it before
};

// One inverse level that made the cell (or the mean an inverse above it
// read): L, the across (HL), down (LH) and diagonal (HH) coefficients of
// its pair of pairs; the column pass gives L +- LH and HL +- HH (+ for an
// even row, - for an odd one), the row pass their sum or difference (+ for
// an even column).
struct ExplainInverse {
    std::int32_t undid = 0; // the level it undid; 0: it undid no level
    CellRect block;         // the block it ran on
    std::int32_t row = 0, column = 0; // the cell it made
    bool zeroed = false; // an unpaired row or column of its block: set to 0, from nothing
    ExplainCoefficient mean, across, down, diagonal;
    float columnLow = 0, columnHigh = 0; // after the column pass
    float value = 0;
};

struct Explanation {
    std::int32_t row = 0, column = 0;
    std::int32_t height = 0, width = 0; // the picture's
    Band band;
    // The cell's place in its band (LL, HL, LH, HH); -1 for other cells.
    std::int32_t bandRow = -1, bandColumn = -1;
    float value = 0;    // the plane's
    double orthonormal = 0; // value x OrthonormalFactor(band)
    std::uint8_t byte = 0;  // the byte plane's
    std::optional<std::uint8_t> pixel; // the source picture's gray level at the cell
    // PyWavelets' band for the cell, "cA2", "cH1", "cV3", "cD1"; empty for
    // a cell outside the bands. wavedec2(x, "haar", level=levels) holds it
    // at [listIndex][tupleIndex][bandRow, bandColumn] ([0][bandRow,
    // bandColumn] for cA): the same number when the first level covered
    // the whole picture and each side is divisible by 2^levels (otherwise
    // PyWavelets pads where this program zeroes).
    std::string pywtName;
    std::int32_t levels = 0, listIndex = -1, tupleIndex = -1;
    bool pywtSameNumber = false;
    // The source pixels the value depends on; empty when it depends on
    // none (a zeroed row or column). `pixels` holds their gray levels, row
    // by row, when there are at most SourcePixelLimit of them.
    CellRect source;
    std::vector<std::uint8_t> pixels;
    std::vector<ExplainStep> steps;        // from level 1 to the level that made the value
    std::vector<ExplainCut> cuts;          // the cuts that reached the cell, first first
    std::vector<ExplainInverse> inverses;  // the inverses that rebuilt it, the deepest first
    // The replay's value (always there: the history goes back to the open,
    // which read the picture into a plane of zeros).
    std::optional<float> recomputed;
    bool agrees = false; // recomputed, and bit for bit the plane's value
    // The cell was set to 0 by a level's unpaired row or column rule.
    bool zeroed = false;
};

// The explanation of cell (row, column) of the plane as it stands, with the
// source picture it was read from. Refused, with nothing changed, before
// any picture and for a cell outside the picture.
Explanation Explain(const Workbench& bench, const ColourRows& source, std::int32_t row, std::int32_t column);

// The words of a cut's rule: "hard threshold 5", "soft threshold 2.5",
// "keep 5 % (hard threshold 3.25)", "drop HH1, HL2".
std::string CutRuleText(const PlaneStep& step);

} // namespace vantorel::lab
