// Start-up: the application object, the windows, the message loop.
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/Startup.h"
#include "base/Allocation.h"
#include "output/AtomicFile.h"
#include "picture/QtWorkarounds.h"
#include "vcl/Application.h"

#include <QApplication>
#include <QIcon>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv)
{
    // Read before Qt, so that --help and --version need no display.
    const vantorel::CommandLine command = vantorel::ParseCommandLine(argc, argv);
    if (command.action != vantorel::CommandLine::Action::Start)
        return vantorel::Answer(command);
    vantorel::KeepFreedMemory();
    // A full disk or a file-size limit must fail the write, not end the program.
    std::signal(SIGXFSZ, SIG_IGN);
    vantorel::RemoveTemporaryFileOnSignals();
    // Every failure is told in the program's own error box, not as Qt's
    // warning lines on standard error.
    vantorel::QuietQtMessages();
    if (const std::string why = vantorel::KeepQtPoolThreads(); !why.empty()) {
        std::fprintf(stderr, "vantorel: cannot start: no thread can be started (%s), and Qt needs them to draw "
                             "the windows.\n",
                     why.c_str());
        return 1;
    }
    // The command line is the program's own: Qt sees only the program's name.
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("vantorel"), nullptr};
    QApplication qtApp(qtArgc, qtArgv);
    // Every window shows the program's icon (drawn by Qt's SVG icon plugin).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/vantorel.svg")));
    TApplication app;
    try {
        StartWindows(*Application);
        if (command.picture)
            Form1->OpenAtStart(*command.picture);
        Application->Run();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    } catch (...) {
        Application->ShowException(Exception(QString()));
    }
    Application->DestroyForms();
    return 0;
}
