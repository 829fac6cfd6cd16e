// vantorel-batch's --help: the operations, the options, the exit statuses
// and examples, kept apart from the run itself. The manual page says the same.
#pragma once

extern const char* const BatchHelp;
