// What the status lines say about the workbench: the picture, the region
// and the levels, and one cell of the planes as the result viewer reads it
// under the pointer. Plain text (UTF-8), no GUI.
#pragma once

#include "workbench/Workbench.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vantorel {

// "Picture 640 × 480 · region 120 rows × 160 columns · 2 levels": the
// picture's width × height, the block the next "HAAR" transforms, and
// Workbench::Levels. Before any picture, the size the workbench starts with
// (the source viewer's first picture) and a 0 × 0 region.
std::string PictureStatus(const Workbench& bench);

// One cell of the planes: its byte, its working value as the decimal
// listing prints it (trimmed), and its band after the levels applied.
struct CellReadout {
    std::uint8_t byte = 0;
    std::string value;
    std::string band;
};

// The cell at (row, column) of the picture area; nothing outside it or
// before there are planes.
std::optional<CellReadout> ReadCell(const Workbench& bench, std::int32_t row, std::int32_t column);

} // namespace vantorel
