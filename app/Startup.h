// What the program sets up before the windows: Qt's thread pool, and in its
// application object the picture loader and a refusal shown as an
// information box rather than an error.
#pragma once

#include <string>

class TApplication;

void PrepareApplication(TApplication& application);

// Qt 6.4 paints and converts large pictures on its global thread pool and
// waits for that work: where no new thread can be started, the window would
// hang for good. Before the application object, the pool's threads are
// started once and kept for the whole run, so that drawing never needs a new
// one. Returns why the program cannot start (no thread can be started at
// all), or "".
std::string KeepQtPoolThreads();
