// vantorel-batch: the workbench of the main window, run from the command line.
// Every step is the core call that the matching click handler makes, in the
// same order, so the listings and pictures come out byte for byte the same.
// Qt Gui only (picture files), no widgets and no application object: it needs
// no display.
#include "BatchCommandLine.h"
#include "BatchHelp.h"
#include "BatchRun.h"
#include "base/Allocation.h"
#include "output/AtomicFile.h"
#include "picture/QtWorkarounds.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr const char* Program = "vantorel-batch";
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// The message on one line: a control character (a newline typed inside an
// argument) is shown escaped, as \n, \t, \r or \x1B.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            line += c;
            continue;
        }
        static constexpr char hex[] = "0123456789ABCDEF";
        line += c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : std::string{'\\', 'x', hex[u >> 4], hex[u & 15]};
    }
    return line;
}

void PrintError(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", Program, OneLine(Shown(message)).c_str());
}

} // namespace

int main(int argc, char** argv)
{
    vantorel::KeepFreedMemory();
    // A full disk or a file-size limit must fail the write, not end the
    // program; a closed standard output is an error to report, not a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    vantorel::RemoveTemporaryFileOnSignals();
    // The one line on standard error is the program's own.
    vantorel::QuietQtMessages();
    Options options;
    try {
        options = ParseCommandLine(argc, argv);
    } catch (const UsageError& e) {
        PrintError(e.message + "; see " + Program + " --help");
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(BatchHelp, stdout);
        return std::fflush(stdout) == 0 ? 0 : ExitFailure;
    }
    if (options.version) {
        std::printf("%s %s\n", Program, VANTOREL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : ExitFailure;
    }
    try {
        RunBatch(options);
        return 0;
    } catch (const OutputClosed&) {
        return ExitFailure;
    } catch (const std::exception& e) {
        PrintError(e.what());
    }
    return ExitFailure;
}
