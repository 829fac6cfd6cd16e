// Workarounds for Qt 6.4, fenced here so that each can go once Qt is fixed.
//
// - BMP files are not read through QImageReader (the loader decodes them
//   itself, picture/BmpPixels.*): Qt 6.4's reader widens a bit field of n
//   bits as v x 256 / 2^n (a white 5-6-5 picture reads 248), reads fields
//   wider than 8 bits as 0, refuses 52- and 56-byte headers and compression
//   6, leaves the pixels that an RLE delta or early end of line skips as
//   whatever memory held, reads past the end of a cut RLE stream, and its
//   QImage::convertTo waits for ever for a pool thread that cannot start.
// - KeepQtPoolThreads: Qt 6.4 paints and converts large images on its global
//   thread pool and waits for that work; where no new thread can be
//   started, a window would hang for good.
// - QuietQtMessages: Qt's own warning lines (a thread that cannot start, an
//   image that cannot be allocated, libpng's remarks) are not for the user;
//   each failure they come with is reported by the program itself, in one
//   message that names the file and the reason.
#pragma once

#include <string>

namespace vantorel {

// Routes Qt's debug, information, warning and critical messages away from
// standard error; a fatal one is still printed before Qt ends the program.
// Installed once by the programs at start-up.
void QuietQtMessages();

// Starts the threads of Qt's global pool once, before the application
// object, and keeps them for the whole run, so that drawing never needs a
// new one. Returns why the program cannot start (no thread can be started at
// all), or "".
std::string KeepQtPoolThreads();

} // namespace vantorel
