// A picture moved by a few pixels, for a student to see that the Haar
// transform is not shift-invariant: the same square aligned on even pixels
// gives no level-1 details, moved by one pixel it does. The lab opens the
// shifted picture as a new picture (the file stays as it is) and keeps the
// unshifted one as the reference of the error. No Qt.
#pragma once

#include "base/Basics.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::lab {

enum class ShiftEdge {
    Wrap,   // what leaves one side comes back on the other
    Repeat, // the edge row or column fills what the move left empty
};

struct Shift {
    std::int32_t dx = 0, dy = 0; // right and down; negative: left and up
    ShiftEdge edge = ShiftEdge::Wrap;
    // "DX,DY", "DX,DY:wrap" or "DX,DY:edge", integers with an optional
    // sign. Throws Refusal naming what is wrong.
    static Shift Parse(std::string_view text);
};

// The gray levels of `picture` moved by the shift: pixel (y, x) of the
// result is pixel (y - dy, x - dx) of the picture, wrapped around or
// clamped to the edge. Height x width, row by row. Refused, naming the
// sizes, when a move is as large as the picture or larger (|dx| >= width or
// |dy| >= height) and for no picture at all.
std::vector<std::uint8_t> ShiftedLevels(const ColourRows& picture, const Shift& shift);

// "1 pixel right and 2 down, with wrap-around" for messages and the panel.
std::string ShiftWords(const Shift& shift);

} // namespace vantorel::lab
