// The program's command line: nothing (the workbench as it always starts),
// one picture to open at start ("Open with" in a file manager), or --help
// and --version, which answer without a window. Standard C++ only, so that
// it is read before Qt and needs no display.
#pragma once

#include <optional>
#include <span>
#include <string>

namespace vantorel {

struct CommandLine {
    enum class Action {
        Start,   // the windows, with `picture` opened once they show
        Help,    // the help on standard output, exit status 0
        Version, // "vantorel VERSION" on standard output, exit status 0
        Wrong,   // `error` on standard error, exit status 2
    };
    Action action = Action::Start;
    // The picture as the system names it: bytes, not necessarily UTF-8.
    std::optional<std::string> picture;
    // One line, without the program's name or the line end.
    std::string error;
};

// `arguments` are those after the program's name. Read from left to right:
// --help (-h) and --version answer at once, whatever follows; "--" makes
// every later argument a picture; any other argument starting with "-"
// (but "-" alone) is a wrong option. One picture at a time: a second is
// wrong, as is an empty name.
CommandLine ParseCommandLine(std::span<const char* const> arguments);
// The same from main's argc and argv, whose first is the program's name
// (which a caller of exec may also leave out: argc 0).
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The text --help prints, and the line --version prints.
const char* CommandLineHelp();
std::string VersionLine();

// Answers a command line whose action is not Start: prints what it says on
// standard output or standard error and gives the exit status.
int Answer(const CommandLine& command);

} // namespace vantorel
