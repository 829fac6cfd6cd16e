// The detail coefficients of the working plane, and the bands a student
// chooses among them to drop. No GUI.
//
// The detail coefficients are the cells of the picture area that the
// status line names HL<k>, LH<k>, HH<k> or "zeroed by level k" for a level
// k in the plane (output/Bands.h). The means (LL) are never touched.
#pragma once

#include "output/Bands.h"
#include "workbench/Workbench.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantorel {


// The picture area's blocks (BandLayout), the detail bands among them, and
// N: every detail cell, the cells a level in the plane zeroed included
// (they hold 0 and count as details a threshold keeps or zeroes).
struct DetailCells {
    std::vector<BandBlock> layout;
    std::vector<BandBlock> blocks;   // the detail bands
    std::uint64_t zeroedLines = 0;   // cells a level in the plane zeroed
    std::uint64_t count = 0;         // N
};
DetailCells DetailCellsOf(std::int32_t height, std::int32_t width, const LevelStack& stack);

// Throws Refusal when the plane holds no level (so no detail), or holds an
// inverse that undid no level (its block mixes bands: "HAAR" undoes it).
void RequireDetails(const Workbench& bench);

// Which detail bands a drop takes: a list of names separated by commas,
// each a band ("HH1", "HL2"), a kind of band at every level ("HH", "HL",
// "LH"), or every band of a level ("1"), in either case. Parse throws
// Refusal for a name the decomposition of a height x width picture's plane
// does not have (the means cannot be dropped).
struct BandSelection {
    std::vector<Band> bands; // the detail bands chosen, each once
    static BandSelection Parse(std::string_view names, std::int32_t height, std::int32_t width,
                               const LevelStack& stack);
    bool Holds(Band band) const;
};

} // namespace vantorel
