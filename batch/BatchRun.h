// vantorel-batch's run: the picture opened, then each operation of the
// command line in turn, as the matching clicks of the workbench do it.
#pragma once

#include "BatchCommandLine.h"

#include <string>

// A name or message as it is shown, as the loader shows names.
std::string Shown(const std::string& bytes);

// The reader of standard output went away: the run ends with status 1 and
// says nothing more, as the output was not wanted any longer.
struct OutputClosed {};

// Runs the operations of `o` on its picture; throws what stops the run
// (a Refusal, a Failure, OutputClosed), after which nothing more is done.
void RunBatch(const Options& o);
