// The workbench: the planes, sizes and region that every operation shares,
// and what fills, transforms and converts them. No GUI here: the program,
// vantorel-batch, the tests and the benchmarks all run this code.
#pragma once

#include "base/Allocation.h"
#include "base/Basics.h"
#include "output/Bands.h"
#include "workbench/PlaneHistory.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel {

struct Workbench {
    std::int32_t ImageHeight = 512;
    std::int32_t ImageWidth = 512;
    // Smallest capacity of the byte plane; the plane grows to the picture.
    std::int32_t GrayPlaneRows = 0;
    std::int32_t GrayPlaneCols = 0;
    // Cell (i, j) at i * ImageWidth + j. Empty until the first load.
    ZeroedCells<std::uint8_t> GrayPlane;
    // 2*ImageHeight rows of CoefStride() cells; cell (i, j) at i * CoefStride() + j.
    ZeroedCells<float> CoefPlane;
    std::int32_t RegionRows = 0;
    std::int32_t RegionCols = 0;
    // The top-left block of CoefPlane outside which every cell is still
    // zero: the picture's, grown by the levels that went past it, so that
    // an open of the same size zeroes what was used and never touches the
    // rest (fresh memory, slow to fault in). The block is counted in rows of
    // CoefUsedStride cells; a picture of the same area but another shape has
    // another stride, and 0 means that the whole plane may have been written.
    std::int32_t CoefUsedRows = 0;
    std::int32_t CoefUsedCols = 0;
    std::size_t CoefUsedStride = 0;
    // The levels the picture area holds since the last open or reset read
    // the picture into it: "HAAR" pushes the block it transformed, "-HAAR"
    // pops it. Reset empties it and leaves the region where it is.
    LevelStack Stack;
    // The levels, cuts and resets since the open (workbench/PlaneHistory.h).
    std::vector<PlaneStep> History;
    // Whether the picture last read has a pixel whose red, green and blue
    // differ: its gray levels are then the colour value / 65793.
    bool ColourPicture = false;
    // Counts the changes of the planes' contents (open, reset, a level), so
    // that a picture painted from them can tell that it is out of date.
    std::uint64_t Generation = 0;
    // The last chosen path, as the system names it (bytes).
    std::string ImagePath;

    bool HasPlanes() const { return !CoefPlane.empty(); }
    // The row stride of CoefPlane: two picture widths, so that the inverse
    // level of a picture just opened has room for twice its columns.
    static std::size_t CoefStrideFor(std::int32_t width) { return 2 * std::size_t(width > 0 ? width : 0); }
    std::size_t CoefStride() const { return CoefStrideFor(ImageWidth); }
};

// Throws Refusal when there are no planes yet.
void RequirePlanes(const Workbench& bench);

// A refusal that a forward level would lift. Its text asks for the window's
// button, "click \"HAAR\""; AskingFor words the same refusal with another
// front end's way of asking for that step (vantorel-batch's operation haar),
// so that one text serves both.
class NeedsHaar : public Refusal {
public:
    // The text is `before` + the asking + `after`; `sentence`: the asking
    // starts a sentence, and is capitalised.
    NeedsHaar(std::string before, bool sentence, std::string after);
    // `asking` in lower case, such as "click \"HAAR\"".
    std::string AskingFor(std::string_view asking) const;

private:
    std::string before_, after_;
    bool sentence_;
};

// Fresh zero-filled planes for the picture, filled with its gray levels, and
// only then the workbench's planes, sizes and region replaced. Planes of the
// same size as the current ones are made fresh in place. On any failure
// (size limit, an empty picture, no memory) the workbench is left exactly as
// it was.
void OpenPicture(Workbench& bench, const ColourRows& picture);

// Re-reads the picture area of both planes from the picture, without
// allocating and without touching the region. Refused before any load.
void ResetPlanes(Workbench& bench, const ColourRows& picture);

// ImageHeight and ImageWidth from the source picture. Once there are planes
// the source picture is the one they were made for; anything else would
// read or write past a plane, so it is refused.
void RefreshSize(Workbench& bench, const ColourRows& source);

// One forward or inverse level over the top-left rows x cols block of
// CoefPlane, in the plane's own cells; either counts as a change of the planes.
void ForwardRegion(Workbench& bench, std::int32_t rows, std::int32_t cols);
void InverseRegion(Workbench& bench, std::int32_t rows, std::int32_t cols);

// The stack after a forward level over the rows x cols block: a level over
// the block of the last inverse that had nothing to undo gives the plane
// back as it was before that inverse; a level over an empty block changes
// nothing and is no level. A level pushed keeps `lost`'s energies (the
// unpaired row and column it zeroed, UnpairedLineEnergy).
void NoteForwardLevel(LevelStack& stack, std::int32_t rows, std::int32_t cols, const LevelBlock& lost = {});
// The weighted energy of the unpaired last row and column of the top-left
// rows x cols block inside the picture area, before a forward level over it
// zeroes them: its cells weigh 4^k when the stack holds k levels (they are
// LL<k>), 1 before any level. Measured on the plane as it stands.
LevelBlock UnpairedLineEnergy(const Workbench& bench, std::int32_t rows, std::int32_t cols);
// The stack after an inverse level over the (doubled) rows x cols block: it
// undoes the last level when it runs over that level's pairs; otherwise
// (no level left, or a region that came back short of an odd level) it is an
// inverse that undid no level, which the next forward level undoes; over an
// empty block it changes nothing.
void NoteInverseLevel(LevelStack& stack, std::int32_t rows, std::int32_t cols);
// The stack once its last level (there is one) is undone over its pairs:
// the level popped, the unpaired lines it zeroed kept on record.
void NoteLevelUndone(LevelStack& stack);

// GrayPlane := CoefToByte of the picture area of CoefPlane.
void CoefPlaneToGray(Workbench& bench);

} // namespace vantorel
