// Shared by the window benchmarks: the offscreen platform, the test
// pictures, the process's memory figures.
#pragma once

#include <QString>

#include <functional>

namespace benchsupport {

// Qt's offscreen platform unless a platform was chosen; call before the
// QApplication is made.
void UseOffscreenPlatform();
// A random n x n 8-bit gray BMP (fixed seed), made once per size in a
// temporary folder that lives as long as the process.
QString PicturePath(int n);
// VmHWM / VmRSS of this process in MiB (-1 when unknown).
double PeakResidentMiB();
double ResidentMiB();
// After a click: the memo painted once, then the events the click left
// (paints of the viewers, deferred deletes) handled.
void Settle();
// The main() of a window benchmark: the program's allocator policy, Qt's
// offscreen platform, a QApplication, then the benchmarks; `ready` runs once
// the QApplication exists, `done` after the benchmarks, before it goes.
int WindowBenchmarksMain(int argc, char** argv, const std::function<void()>& ready, const std::function<void()>& done);

} // namespace benchsupport
