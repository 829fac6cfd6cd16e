// The open-path fuzz target: arbitrary bytes opened as "Open image(O)"
// opens a file, then a sequence of workbench operations on the result, with
// every plane checked against a plain reference after each step.
//
// Input layout:  picture bytes | operation bytes | trailer byte
//   trailer bits 0-4: number of operation bytes (clamped to what is there)
//   trailer bit 5:    the picture bytes are also written to a file and
//                     opened through it, as the programs open a file (open,
//                     fstat, read from the descriptor); the outcome must be
//                     the same as from the bytes
//   trailer bit 6:    a byte plane of at least 64 x 64 cells, as the main
//                     window's activation sets a floor (otherwise the plane
//                     fits the picture)
//   trailer bit 7:    start from a workbench that already holds a picture
//                     with one level done (otherwise from no picture at all)
//   operation byte bits 0-2: HAAR, -HAAR, reset, show, gray listing,
//                     gray listing, HAAR, open the same picture again
//   operation byte bit 3: hexadecimal listing (otherwise decimal)
// A header declaring more than 65,536 pixels, but no more than the size
// limit, is skipped unread (see MaxFuzzedPixels).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantorelfuzz {

struct Outcome {
    bool loaded = false; // the picture bytes opened
    int operations = 0;  // operations run
};

// Runs one input. A broken invariant prints what broke and aborts.
Outcome RunOpenInput(const std::uint8_t* data, std::size_t size);

} // namespace vantorelfuzz
