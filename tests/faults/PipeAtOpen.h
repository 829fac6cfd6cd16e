// A named pipe swapped in for a file at the very moment the program opens
// it: after every check the program makes by the name, before open() runs.
// This program's own open() stands in front of the C library's and does the
// swap; every other open() goes straight through.
#pragma once

#include <QByteArray>

namespace faults {

// The next open() of a path whose last part is `fileName` first replaces the
// file by a named pipe. An open() that would wait for a writer (no
// O_NONBLOCK) gets one, so that it returns; WaitedForWriter() then says so.
void SwapInPipeAtOpen(const QByteArray& fileName);
// Whether the swap happened, and whether that open would have waited.
bool PipeSwappedIn();
bool WaitedForWriter();
// Disarms and closes the writer it may hold.
void ResetPipeAtOpen();

} // namespace faults
