// An explanation (lab/Explain.h) as text for a reader: the lab's panel
// shows it and vantorel-batch's explain= writes it. Every number is written
// exactly (the shortest text that reads back to the same value, as the
// lab's CSV files write them), with the listing's rounded field beside a
// value the listing rounds; tables of up to TextTableSide cells a side are
// shown, the formulas of each pair for blocks of up to 4 x 4. Lines end in LF.
#pragma once

#include "lab/Explain.h"

#include <string>

namespace vantorel::lab {

inline constexpr std::int32_t TextTableSide = 16;

std::string ExplainText(const Explanation& e);

// What the explanation calls the cell's band: "HL1, the left-minus-right
// differences of level 1", "picture: a cell outside the levels", ...
std::string BandWords(Band band);

} // namespace vantorel::lab
