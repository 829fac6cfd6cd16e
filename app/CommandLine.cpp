/*
 * Turns the program's arguments into one CommandLine value and answers those that need no window.
 * The argc/argv overload drops the program's name and hands the rest to the span overload, which
 * returns at the first argument that settles the outcome, so Start comes only from a line read to
 * its end. Parsing prints nothing and keeps no state between calls; Answer does the printing
 * afterwards and turns the action into an exit status.
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <string_view>
#include <utility>

#ifndef VANTOREL_VERSION
#error "VANTOREL_VERSION is given by the build, from the project's version"
#endif

namespace vantorel {

namespace {

constexpr const char* Help = R"HELP(Usage: vantorel [--] [PICTURE.bmp]
       vantorel --help | --version

Starts the Vantorel workbench for the two-dimensional Haar wavelet transform.
With no PICTURE it starts with no picture open. With PICTURE it starts with
that picture opened, exactly as if it had been chosen with "Open image(O)":
the picture's folder becomes the current folder, where 1.txt is written, and
a picture that cannot be opened is reported in a message box while the
program goes on.

One picture at a time: a second PICTURE is refused (start the program once
for each picture; a file manager's "Open with" does so).

Options:
  -h, --help  print this help and exit.
  --version   print the program's version and exit.
  --          what follows is PICTURE, even if it starts with -.

Exit status: 0 when the main window is closed; 2 for a wrong command line;
1 when the windows cannot be drawn (no thread can be started).
)HELP";

CommandLine Wrong(std::string error)
{
    return {CommandLine::Action::Wrong, {}, std::move(error)};
}

} // namespace

CommandLine ParseCommandLine(std::span<const char* const> arguments)
{
    std::optional<std::string_view> picture;
    bool optionsEnd = false;
    for (const char* argument : arguments) {
        // A null entry is read as an empty name, since a string_view must not be built from a null
        // pointer; it is then refused below just as "" is.
        const std::string_view arg = argument ? argument : "";
        // The size test lets a lone "-" through as a picture's name. After "--" the whole branch
        // is skipped, so in "-- --help" the second argument is a picture.
        if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--")
                optionsEnd = true;
            else if (arg == "--help" || arg == "-h")
                return {CommandLine::Action::Help, {}, {}};
            else if (arg == "--version")
                return {CommandLine::Action::Version, {}, {}};
            else
                return Wrong("unknown option \"" + std::string(arg) + "\" (vantorel --help lists the options)");
        } else if (arg.empty()) {
            return Wrong("the picture's name is empty");
        } else if (picture) {
            return Wrong("one picture at a time: \"" + std::string(*picture) + "\" and \"" + std::string(arg)
                         + "\" were given (start vantorel once for each)");
        } else {
            picture = arg;
        }
    }
    if (!picture)
        return {};
    // The view still points into the caller's arguments; copying it to a string lets the result
    // outlive them.
    return {CommandLine::Action::Start, std::string(*picture), {}};
}

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    // With argc 0 the subtraction below would give a count of size_t(-1), so that case has to
    // leave here.
    if (argc <= 1 || !argv)
        return {};
    return ParseCommandLine(std::span(argv + 1, std::size_t(argc - 1)));
}

const char* CommandLineHelp()
{
    return Help;
}

std::string VersionLine()
{
    return std::string("vantorel ") + VANTOREL_VERSION;
}

int Answer(const CommandLine& command)
{
    switch (command.action) {
    case CommandLine::Action::Help:
        std::fputs(Help, stdout);
        break;
    case CommandLine::Action::Version:
        std::printf("%s\n", VersionLine().c_str());
        break;
    case CommandLine::Action::Wrong:
        std::fprintf(stderr, "vantorel: %s\n", command.error.c_str());
        return 2;
    case CommandLine::Action::Start:
        break;
    }
    // A full disk or a closed standard output must not pass for an answer.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

} // namespace vantorel
