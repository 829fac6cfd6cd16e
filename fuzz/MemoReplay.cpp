// Runs the memo's fuzz target on saved inputs, without libFuzzer: the seed
// corpus, or single files (an input a fuzzing run left behind). Usage:
//   vantorel_fuzz_memo_replay [--seeds DIR] [FILE...]
// Every input must run through with the document matching the model at
// every step; a seed must also run at least one step.
#include "fuzz/FuzzMemo.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

int failures = 0;

void Fail(const QString& file, const char* why)
{
    std::fprintf(stderr, "FAIL %s: %s\n", qPrintable(file), why);
    ++failures;
}

void Run(const QString& file, bool seed)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(file, "cannot read");
        return;
    }
    const QByteArray input = f.readAll();
    const std::size_t steps
        = vantorelfuzz::RunMemoInput(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
    if (seed && steps == 0)
        Fail(file, "the seed runs no step");
    std::printf("ok %s (%zu steps)\n", qPrintable(file), steps);
}

void RunSeeds(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        Fail(folder, "no seeds in this folder");
    for (const QFileInfo& fi : files)
        Run(fi.filePath(), true);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc)
            RunSeeds(QString::fromLocal8Bit(argv[++i]));
        else
            Run(QString::fromLocal8Bit(argv[i]), false);
    }
    std::printf("%s\n", failures ? "FAILED" : "all inputs passed");
    return failures ? 1 : 0;
}
