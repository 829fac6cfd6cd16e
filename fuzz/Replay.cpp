// Runs the open-path fuzz target on saved inputs, without libFuzzer: the seed
// corpus, or single files (an input a fuzzing run left behind). Usage:
//   vantorel_fuzz_replay [--seeds DIR] [FILE...]
// A seed must open, unless its name starts with "refused-", in which case it
// must be refused. Single files only have to run through.
// Built without AddressSanitizer, the target also loads each picture twice
// over differently filled memory, to catch pixels the loader leaves unset.
#include "fuzz/FuzzOpen.h"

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

void Run(const QString& file, int expectLoad)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(file, "cannot read");
        return;
    }
    const QByteArray input = f.readAll();
    const vantorelfuzz::Outcome outcome
        = vantorelfuzz::RunOpenInput(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size()));
    if (expectLoad >= 0 && outcome.loaded != bool(expectLoad))
        Fail(file, expectLoad ? "the seed does not open" : "the seed opens, but is meant to be refused");
    std::printf("ok %s (%s, %d operations)\n", qPrintable(file), outcome.loaded ? "opened" : "refused",
                outcome.operations);
}

void RunSeeds(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        Fail(folder, "no seeds in this folder");
    for (const QFileInfo& fi : files)
        Run(fi.filePath(), fi.fileName().startsWith(QLatin1String("refused-")) ? 0 : 1);
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc)
            RunSeeds(QString::fromLocal8Bit(argv[++i]));
        else
            Run(QString::fromLocal8Bit(argv[i]), -1);
    }
    std::printf("%s\n", failures ? "FAILED" : "all inputs passed");
    return failures ? 1 : 0;
}
