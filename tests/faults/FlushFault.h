// An error reported by the disk at the end of a write: fsync() or close()
// of a file in a chosen folder does its work, then fails with the chosen
// errno, as a failing disk or a network file system reports a write that
// did not reach it. This program's own fsync() and close() stand in front of
// the C library's; every other call goes straight through.
#pragma once

#include <QByteArray>

namespace faults {

enum class FlushCall { Fsync, Close };

// The next `call` on a file inside `folder` fails with `error`.
void FailNextFlush(FlushCall call, const QByteArray& folder, int error);
// Whether the armed call came (and failed).
bool FlushFailed();
// Disarms.
void ResetFlushFault();

} // namespace faults
