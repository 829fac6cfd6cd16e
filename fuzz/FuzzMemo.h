// The memo's fuzz target: a text loaded into the memo's document
// (vcl/MemoDocument.h), then a sequence of edits, undos and copies, each
// step compared with a plain string model that keeps its own undo.
//
// Input layout:  text length byte | text bytes | step bytes
//   text bytes: each byte one piece of the loaded file: a letter, a digit,
//     a blank, a line end (LF or CR LF), a stray CR, a character of two,
//     three or four UTF-8 bytes, or (bytes 0xF0 and up) itself, so that
//     invalid UTF-8 is loaded too
//   step bytes: an operation byte, then what it takes:
//     bits 0-2 of the operation byte:
//       0 type a character where the caret is (joins the typing before it)
//       1 type a character at a random position
//       2 insert a piece with line ends (pasted text)
//       3 remove a random range
//       4 replace a random range (a selection) with a piece of text
//       5 undo
//       6 copy a random range: UTF-8 with LF or CR LF, and as text
//       7 load a new text (nothing can be undone after it), or check the
//         positions and lines of the text
//     positions take two bytes, a character's choice one byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantorelfuzz {

// Runs one input; returns the number of steps run. A difference from the
// model prints what differed and aborts.
std::size_t RunMemoInput(const std::uint8_t* data, std::size_t size);

} // namespace vantorelfuzz
