// Faults at the moment the program opens a file. This program's own open()
// stands in front of the C library's; every open() that no fault is armed
// for goes straight through.
//
// - A named pipe swapped in for a file: after every check the program makes
//   by the name, before open() runs.
// - A file system without anonymous temporary files: open() with O_TMPFILE
//   fails with EOPNOTSUPP, as it does there, so that every temporary file
//   the program writes gets a name while it is written.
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

// Every open() with O_TMPFILE fails from now on (`refuse`), or no longer.
void RefuseAnonymousFiles(bool refuse);

} // namespace faults
