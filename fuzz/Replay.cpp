// Runs the fuzz targets on saved inputs, without libFuzzer: a seed corpus,
// or single files (an input a fuzzing run left behind). Usage:
//   vantorel_fuzz_replay [--seeds DIR] [--memo-seeds DIR] [[--memo] FILE...]
// The open path (FuzzOpen.h): a seed must open, unless its name starts with
// "refused-", in which case it must be refused. Built without
// AddressSanitizer, the target also loads each picture twice over
// differently filled memory, to catch pixels the loader leaves unset.
// The memo's document (FuzzMemo.h), for --memo-seeds and files after
// --memo: the document must match its model at every step, and a seed must
// run at least one step.
// Single files only have to run through.
#include "fuzz/FuzzMemo.h"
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

enum class Target { Open, Memo };

// `expect`: 1 a seed that must open (or run a step), 0 one that must be
// refused, -1 a single file.
void Run(const QString& file, Target target, int expect)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        Fail(file, "cannot read");
        return;
    }
    const QByteArray input = f.readAll();
    const auto* data = reinterpret_cast<const std::uint8_t*>(input.constData());
    const std::size_t size = std::size_t(input.size());
    if (target == Target::Memo) {
        const std::size_t steps = vantorelfuzz::RunMemoInput(data, size);
        if (expect == 1 && steps == 0)
            Fail(file, "the seed runs no step");
        std::printf("ok %s (%zu steps)\n", qPrintable(file), steps);
        return;
    }
    const vantorelfuzz::Outcome outcome = vantorelfuzz::RunOpenInput(data, size);
    if (expect >= 0 && outcome.loaded != bool(expect))
        Fail(file, expect ? "the seed does not open" : "the seed opens, but is meant to be refused");
    std::printf("ok %s (%s, %d operations)\n", qPrintable(file), outcome.loaded ? "opened" : "refused",
                outcome.operations);
}

void RunSeeds(const QString& folder, Target target)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    if (files.isEmpty())
        Fail(folder, "no seeds in this folder");
    for (const QFileInfo& fi : files)
        Run(fi.filePath(), target,
            target == Target::Open && fi.fileName().startsWith(QLatin1String("refused-")) ? 0 : 1);
}

} // namespace

int main(int argc, char** argv)
{
    Target files = Target::Open;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seeds") == 0 && i + 1 < argc)
            RunSeeds(QString::fromLocal8Bit(argv[++i]), Target::Open);
        else if (std::strcmp(argv[i], "--memo-seeds") == 0 && i + 1 < argc)
            RunSeeds(QString::fromLocal8Bit(argv[++i]), Target::Memo);
        else if (std::strcmp(argv[i], "--memo") == 0)
            files = Target::Memo;
        else
            Run(QString::fromLocal8Bit(argv[i]), files, -1);
    }
    std::printf("%s\n", failures ? "FAILED" : "all inputs passed");
    return failures ? 1 : 0;
}
