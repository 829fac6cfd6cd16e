// Qt's own warning lines (a thread that cannot start, an image that cannot
// be allocated, libpng's remarks) are not for the user: each failure they
// come with is reported by the program itself, in one message that names
// the file and the reason.
#pragma once

namespace vantorel {

// Routes Qt's debug, information, warning and critical messages away from
// standard error; a fatal one is still printed before Qt ends the program.
// Installed once by the programs at start-up.
void QuietQtMessages();

} // namespace vantorel
