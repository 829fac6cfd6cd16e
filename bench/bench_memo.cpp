// The memo alone with the coefficient listing of an n x n picture (decimal,
// 10 characters a cell): filling it from "1.txt" and painting it once, then
// painting it after a jump of the scroll bars, as a user drags them,
// Ctrl+A, Ctrl+C with the clipboard's text read back, and Ctrl+Z after
// Ctrl+A, Delete (the whole listing coming back). The same for Qt's
// QPlainTextEdit filled the way the first memo was (the file read whole, CRs
// dropped, setPlainText), which the memo replaced.
#include "BenchSupport.h"

#include "app/MainWindow.h"
#include "output/Listing.h"
#include "support/GuiTest.h"
#include "support/ListingText.h"
#include "support/MemoFile.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

std::unique_ptr<guitest::Windows> windows;
std::unique_ptr<QTemporaryDir> folder;

// "1.txt" of coefficients like those after one level on random gray levels
// (means of four levels in the top-left quarter, half-differences
// elsewhere), written row by row so that making it leaves no memory behind.
QString ListingOf(int n)
{
    static std::map<int, QString> made;
    if (auto it = made.find(n); it != made.end())
        return it->second;
    const QString path = QDir(folder->path()).filePath(QStringLiteral("%1.txt").arg(n));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    std::mt19937 rng(1);
    std::vector<float> row(2 * std::size_t(n));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const float quarter = float(rng() % 1021) * 0.25f; // 0 .. 255
            row[std::size_t(c)] = r < n / 2 && c < n / 2 ? quarter : quarter - 127.5f;
        }
        const std::string line
            = listingtext::FormatCoefListing(row.data(), row.size(), row.size(), 1, n, vantorel::Base::Decimal);
        file.write(line.data(), qint64(line.size()));
    }
    made.emplace(n, path);
    return path;
}

TMemo* Memo()
{
    if (!windows)
        windows = std::make_unique<guitest::Windows>();
    return Form1->Memo1;
}

void BM_MemoFill(benchmark::State& state)
{
    const QString path = ListingOf(int(state.range(0)));
    TMemo* memo = Memo();
    for (auto _ : state) {
        testmemo::LoadMemoFromFile(memo, path);
        memo->repaint();
    }
    state.counters["rss_mib"] = benchsupport::ResidentMiB();
    state.counters["peak_mib"] = benchsupport::PeakResidentMiB();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * QFileInfo(path).size());
}

void BM_MemoScroll(benchmark::State& state)
{
    const QString path = ListingOf(int(state.range(0)));
    TMemo* memo = Memo();
    testmemo::LoadMemoFromFile(memo, path);
    memo->repaint();
    std::mt19937 rng(2);
    for (auto _ : state) {
        QScrollBar* v = memo->verticalScrollBar();
        QScrollBar* h = memo->horizontalScrollBar();
        v->setValue(v->minimum() + int(rng() % std::uint32_t(v->maximum() - v->minimum() + 1)));
        h->setValue(h->minimum() + int(rng() % std::uint32_t(h->maximum() - h->minimum() + 1)));
        memo->viewport()->repaint();
    }
}

// Ctrl+A, Ctrl+C in the memo, then the clipboard's text as another program
// gets it (the X clipboard hands out the UTF-8 bytes).
void BM_MemoSelectAllCopy(benchmark::State& state)
{
    const QString path = ListingOf(int(state.range(0)));
    TMemo* memo = Memo();
    testmemo::LoadMemoFromFile(memo, path);
    memo->setFocus();
    memo->repaint();
    const qint64 expected = QFileInfo(path).size() - memo->Content().LineCount() + 1; // CR LF -> LF
    for (auto _ : state) {
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_C, Qt::ControlModifier);
        const QByteArray copied = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain"));
        if (copied.size() != expected)
            state.SkipWithError("the clipboard does not hold the listing");
        benchmark::DoNotOptimize(copied.constData());
    }
    state.counters["rss_mib"] = benchsupport::ResidentMiB();
    state.counters["peak_mib"] = benchsupport::PeakResidentMiB();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * expected);
    QGuiApplication::clipboard()->clear();
    memo->SetCaret({});
}

// Ctrl+Z after Ctrl+A, Delete, and the memo's paint: the whole listing
// comes back. The fill and the delete are not timed.
void BM_MemoUndoDeleteAll(benchmark::State& state)
{
    const QString path = ListingOf(int(state.range(0)));
    TMemo* memo = Memo();
    memo->setFocus();
    qsizetype characters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testmemo::LoadMemoFromFile(memo, path);
        characters = memo->Content().CharacterCount();
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(memo, Qt::Key_Delete);
        memo->repaint();
        state.ResumeTiming();
        QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
        memo->repaint();
        // All of it back, and selected (not copied out: that would count in the peak).
        const vcl::MemoText& text = memo->Content();
        const vcl::MemoPosition end{text.LineCount() - 1, text.LineLength(text.LineCount() - 1)};
        if (text.CharacterCount() != characters || memo->Anchor() != vcl::MemoPosition{} || memo->Caret() != end)
            state.SkipWithError("the listing did not come back whole");
    }
    state.counters["rss_mib"] = benchsupport::ResidentMiB();
    state.counters["peak_mib"] = benchsupport::PeakResidentMiB();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * characters);
    memo->SetCaret({});
}

QPlainTextEdit* PlainTextEdit()
{
    static QPlainTextEdit* edit = nullptr;
    if (!edit) {
        Memo();
        // Where Memo1 is, with its font, scroll bars and wrapping.
        edit = new QPlainTextEdit(Form1->Memo1->parentWidget());
        edit->setGeometry(Form1->Memo1->geometry());
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        edit->setFont(Form1->Memo1->font());
        edit->show();
        edit->raise();
    }
    return edit;
}

void FillPlainTextEdit(QPlainTextEdit* edit, const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    QByteArray text = file.readAll();
    text.replace('\r', QByteArray());
    edit->setPlainText(QString::fromUtf8(text));
    edit->repaint();
}

void BM_PlainTextEditFill(benchmark::State& state)
{
    const QString path = ListingOf(int(state.range(0)));
    QPlainTextEdit* edit = PlainTextEdit();
    for (auto _ : state)
        FillPlainTextEdit(edit, path);
    state.counters["rss_mib"] = benchsupport::ResidentMiB();
    state.counters["peak_mib"] = benchsupport::PeakResidentMiB();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * QFileInfo(path).size());
    edit->clear();
}

void BM_PlainTextEditScroll(benchmark::State& state)
{
    const QString path = ListingOf(int(state.range(0)));
    QPlainTextEdit* edit = PlainTextEdit();
    FillPlainTextEdit(edit, path);
    std::mt19937 rng(2);
    for (auto _ : state) {
        QScrollBar* v = edit->verticalScrollBar();
        QScrollBar* h = edit->horizontalScrollBar();
        v->setValue(v->minimum() + int(rng() % std::uint32_t(v->maximum() - v->minimum() + 1)));
        h->setValue(h->minimum() + int(rng() % std::uint32_t(h->maximum() - h->minimum() + 1)));
        edit->viewport()->repaint();
    }
    edit->clear();
}

void Sizes(benchmark::internal::Benchmark* b)
{
    // Five runs: the median is a fill into a block the memo already holds, as
    // it is from the third listing of a size on.
    b->Arg(512)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2);
    b->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_MemoFill)->Apply(Sizes);
BENCHMARK(BM_MemoScroll)->Apply(Sizes);
BENCHMARK(BM_MemoSelectAllCopy)->Apply(Sizes);
BENCHMARK(BM_MemoUndoDeleteAll)->Apply(Sizes);
// After the memo's own runs: the peak figures above stay the memo's.
BENCHMARK(BM_PlainTextEditFill)->Apply(Sizes);
BENCHMARK(BM_PlainTextEditScroll)->Apply(Sizes);

int main(int argc, char** argv)
{
    const auto makeFolder = [] {
        folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("vantorel-bench-XXXXXX")));
    };
    return benchsupport::WindowBenchmarksMain(argc, argv, makeFolder, [] { windows.reset(); });
}
