// libFuzzer's entry point for the open-path target.
#include "fuzz/FuzzOpen.h"

#include <QtGlobal>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Nothing here draws; keep Qt away from any display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt's warnings about odd files ("Index out of bound") would flood the log.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vantorelfuzz::RunOpenInput(data, size);
    return 0;
}
