// What the status lines say about the workbench: the picture, the region
// and the levels, and one cell of the planes as the result viewer reads it
// under the pointer. Plain text (UTF-8), no GUI.
#pragma once

#include "workbench/Workbench.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantorel {

// "Picture 640 × 480 · region 120 rows × 160 columns · 2 levels since
// open": the picture's width × height, the block the next "HAAR"
// transforms, and the levels the plane holds since the last open or reset,
// with what the next click can do where the region leaves little ("the next
// HAAR zeroes the mean"; "nothing left to undo: reset re-reads the
// picture"). An inverse level that had no level to undo is named for what it
// did. "No picture open" before any picture.
std::string PictureStatus(const Workbench& bench);

// Whether "-HAAR" gives the picture back, where it does not: "" while the
// next -HAAR undoes the last level over that level's own block (or there is
// nothing it could undo: the picture's own region, an empty one). Before:
// "the next -HAAR will not give the picture back: Undo all levels does"
// (a region that came back short of an odd level's pairs), or, with no
// level but a region smaller than the picture (after a reset), that it
// undoes no level. After an inverse that undid no level inside the picture,
// that it did not give the picture back, and what does.
std::string InverseWarning(const Workbench& bench);

// What the status lines of the main window and the lab say of the plane:
// InverseWarning, when there is one, capitalised and before PictureStatus
// ("The next -HAAR will not give the picture back: Undo all levels does ·
// Picture 45 × 27 · ..."), so that a narrow window cuts the picture's words
// and not the warning; otherwise PictureStatus alone.
std::string StatusLine(const Workbench& bench);

// "colour picture: gray = colour value / 65793" when the picture last read
// has a pixel that is not gray; "" otherwise.
std::string ColourNotice(const Workbench& bench);

// One cell of the planes: its byte, its working value as the decimal
// listing prints it (trimmed), and its band after the levels applied
// ("HL1"; "the picture's gray level" outside the levels, where the byte and
// the value are that level).
struct CellReadout {
    std::uint8_t byte = 0;
    std::string value;
    std::string band;
};

// The cell at (row, column) of the picture area; nothing outside it or
// before there are planes.
std::optional<CellReadout> ReadCell(const Workbench& bench, std::int32_t row, std::int32_t column);

} // namespace vantorel
