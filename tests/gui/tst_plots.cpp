// The wavelet lab's plots with the four windows, as the program starts them:
// the histogram's bars and its threshold lines, the band it shows (the
// default, the table's choice, after clicks), the curve's points and the
// present plane's against a Haar level, a keep and a PSNR worked in this
// file, the curve computed away from the window's thread and started again
// by a click made while it runs (and the newest of two, and no older
// progress on its bar), a late histogram of an earlier choice dropped, the
// context menus' saves and copy (written in one step, also on a full disk,
// a failing flush or a symbolic link), the CSV texts under a locale with a
// decimal comma, and the views' accessible names. The core's bins are
// pinned in tests/core; here the bars are read back from what the chart
// draws.
#include "app/MainWindow.h"
#include "app/lab/LabForm.h"
#include "app/lab/LabCurve.h"
#include "app/lab/LabPlots.h"
#include "app/SourceViewer.h"
#include "faults/FaultSupport.h"
#include "lab/Curve.h"
#include "faults/FlushFault.h"
#include "support/Cells.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"
#include "lab/CsvFiles.h"

#include <QAccessible>
#include <QAction>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QProcess>
#include <QProgressBar>
#include <QScatterSeries>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <optional>
#include <thread>

namespace {

using Levels = std::vector<std::uint8_t>;

// One level of means and half-differences over the 2 x 2 blocks of a
// rows x cols block (even sizes) of a row-major grid of `stride` columns:
// the means go top-left, HL (left minus right) top-right, LH (upper minus
// lower) bottom-left, HH (the diagonal) bottom-right.
void ForwardLevel(std::vector<double>& g, int stride, int rows, int cols)
{
    std::vector<double> out = g;
    const int hr = rows / 2, hc = cols / 2;
    for (int r = 0; r < hr; ++r)
        for (int c = 0; c < hc; ++c) {
            const double p = g[std::size_t(2 * r * stride + 2 * c)], q = g[std::size_t(2 * r * stride + 2 * c + 1)];
            const double s = g[std::size_t((2 * r + 1) * stride + 2 * c)],
                         t = g[std::size_t((2 * r + 1) * stride + 2 * c + 1)];
            out[std::size_t(r * stride + c)] = (p + q + s + t) / 4;
            out[std::size_t(r * stride + hc + c)] = (p - q + s - t) / 4;
            out[std::size_t((hr + r) * stride + c)] = (p + q - s - t) / 4;
            out[std::size_t((hr + r) * stride + hc + c)] = (p - q - s + t) / 4;
        }
    g = out;
}

// Its inverse.
void InverseLevel(std::vector<double>& g, int stride, int rows, int cols)
{
    std::vector<double> out = g;
    const int hr = rows / 2, hc = cols / 2;
    for (int r = 0; r < hr; ++r)
        for (int c = 0; c < hc; ++c) {
            const double m = g[std::size_t(r * stride + c)], a = g[std::size_t(r * stride + hc + c)];
            const double b = g[std::size_t((hr + r) * stride + c)], d = g[std::size_t((hr + r) * stride + hc + c)];
            out[std::size_t(2 * r * stride + 2 * c)] = m + a + b + d;
            out[std::size_t(2 * r * stride + 2 * c + 1)] = m - a + b - d;
            out[std::size_t((2 * r + 1) * stride + 2 * c)] = m + a - b - d;
            out[std::size_t((2 * r + 1) * stride + 2 * c + 1)] = m - a - b + d;
        }
    g = out;
}

// An n x n picture (n a power of 2) after `levels` levels.
std::vector<double> Transformed(const Levels& picture, int n, int levels)
{
    std::vector<double> g(picture.begin(), picture.end());
    for (int k = 0, size = n; k < levels; ++k, size /= 2)
        ForwardLevel(g, n, size, size);
    return g;
}

// The cells of a block of a grid of `stride` columns.
std::vector<double> Block(const std::vector<double>& g, int stride, int top, int left, int rows, int cols)
{
    std::vector<double> v;
    for (int r = top; r < top + rows; ++r)
        for (int c = left; c < left + cols; ++c)
            v.push_back(g[std::size_t(r * stride + c)]);
    return v;
}

// A bar as the chart draws it: from `low` to `high`, `count` high.
struct Bar {
    double low = 0, high = 0, count = 0;
};

// The bars the chart draws, read back from its area's outline: each bar is
// four points, up from the base, across and down again.
std::vector<Bar> DrawnBars()
{
    const auto series = LabForm->LabPlots->HistogramView->chart()->series();
    auto* area = qobject_cast<QAreaSeries*>(series.value(0));
    if (!area)
        return {};
    const QList<QPointF> points = area->upperSeries()->points();
    std::vector<Bar> bars;
    for (qsizetype i = 0; i + 3 < points.size(); i += 4)
        bars.push_back({points[i].x(), points[i + 2].x(), points[i + 1].y()});
    return bars;
}

// The bars this file expects for `values`: equal bins from the smallest to
// the largest, ceil(2 n^(1/3)) of them for n values and at most 256, the
// largest value in the last; empty bins draw no bar; one value alone is
// one bar a unit wide about it.
std::vector<Bar> ExpectedBars(const std::vector<double>& values)
{
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    if (*lo == *hi)
        return {{*lo - 0.5, *hi + 0.5, double(values.size())}};
    // ceil(2 n^(1/3)) is the least k with k^3 >= 8n: counted in integers, as
    // a floating cube root is off by one at some perfect cubes (216).
    std::size_t k = 1;
    while (k < 256 && k * k * k < 8 * values.size())
        ++k;
    std::vector<double> counts(k, 0);
    for (const double v : values)
        counts[std::min(k - 1, std::size_t((v - *lo) / (*hi - *lo) * double(k)))] += 1;
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < k; ++i)
        if (counts[i] > 0)
            bars.push_back({*lo + double(i) * (*hi - *lo) / double(k),
                            i + 1 == k ? *hi : *lo + double(i + 1) * (*hi - *lo) / double(k), counts[i]});
    return bars;
}

QString BarsDifference(const std::vector<Bar>& drawn, const std::vector<Bar>& expected)
{
    if (drawn.size() != expected.size())
        return QStringLiteral("%1 bars drawn, %2 expected").arg(drawn.size()).arg(expected.size());
    for (std::size_t i = 0; i < drawn.size(); ++i)
        if (std::fabs(drawn[i].low - expected[i].low) > 1e-9 || std::fabs(drawn[i].high - expected[i].high) > 1e-9
            || drawn[i].count != expected[i].count)
            return QStringLiteral("bar %1: %2..%3 x %4 drawn, %5..%6 x %7 expected")
                .arg(i)
                .arg(drawn[i].low)
                .arg(drawn[i].high)
                .arg(drawn[i].count)
                .arg(expected[i].low)
                .arg(expected[i].high)
                .arg(expected[i].count);
    return {};
}

// The x of the two threshold lines, or none when they are hidden.
std::vector<double> DrawnLines()
{
    const auto series = LabForm->LabPlots->HistogramView->chart()->series();
    std::vector<double> xs;
    for (int i = 1; i < 3; ++i) {
        auto* line = qobject_cast<QLineSeries*>(series.value(i));
        if (line && line->isVisible() && line->count() == 2 && line->at(0).x() == line->at(1).x())
            xs.push_back(line->at(0).x());
    }
    return xs;
}

void ShowLab()
{
    LabForm->ShowInFront();
    QVERIFY(QTest::qWaitForWindowExposed(LabForm));
}

void WaitForPlots()
{
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Computing() && !LabForm->LabPlots->CurveComputing(), 30000);
}

void ChooseRow(const std::string& band)
{
    const auto& rows = LabForm->ShownStatistics();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].name == band) {
            LabForm->Statistics->selectRow(int(r));
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no row %1").arg(QString::fromStdString(band))));
}

// What is wrong with the legend of `chart` as drawn: a shown entry whose
// label is cut ("..."), missing, outside the chart, or over another entry.
// Qt Charts draws each marker as an item holding a QGraphicsTextItem of
// its label; the rectangles are those items' in the scene.
QString LegendProblems(QChart* chart)
{
    QStringList wanted;
    for (QLegendMarker* m : chart->legend()->markers())
        if (m->isVisible())
            wanted << m->label();
    struct Entry {
        QString text;
        QRectF label, item;
    };
    std::vector<Entry> drawn;
    std::function<void(QGraphicsItem*)> walk = [&](QGraphicsItem* item) {
        for (QGraphicsItem* child : item->childItems()) {
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(child); text && text->isVisible() && text->parentItem())
                drawn.push_back({text->toPlainText(), text->sceneBoundingRect(), text->parentItem()->sceneBoundingRect()});
            walk(child);
        }
    };
    walk(chart->legend());
    QStringList texts;
    for (const Entry& e : drawn)
        texts << e.text;
    std::sort(wanted.begin(), wanted.end());
    std::sort(texts.begin(), texts.end());
    if (texts != wanted)
        return QStringLiteral("drawn [%1], the entries [%2]").arg(texts.join(QStringLiteral(" | ")), wanted.join(QStringLiteral(" | ")));
    const QRectF whole = chart->mapRectToScene(chart->rect());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (!whole.contains(drawn[i].label))
            return QStringLiteral("\"%1\" reaches out of the chart").arg(drawn[i].text);
        const QFontMetricsF metrics(chart->legend()->font());
        if (drawn[i].label.width() + 0.5 < metrics.horizontalAdvance(drawn[i].text))
            return QStringLiteral("\"%1\" is narrower than its text").arg(drawn[i].text);
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            if (drawn[i].item.adjusted(0.5, 0.5, -0.5, -0.5).intersects(drawn[j].item.adjusted(0.5, 0.5, -0.5, -0.5)))
                return QStringLiteral("\"%1\" lies over \"%2\"").arg(drawn[i].text, drawn[j].text);
    }
    return {};
}

QString AccessibleName(QWidget* w)
{
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

// The level of the detail at (r, c) of an n x n plane of `levels` levels:
// level j holds the cells of the block n / 2^(j-1) outside n / 2^j.
int LevelOf(int r, int c, int n, int levels)
{
    int j = levels;
    while (j > 1 && std::max(r, c) >= (n >> (j - 1)))
        --j;
    return j;
}

// The K-th largest detail magnitude of keep=P (the best N-term keep) on an
// n x n plane of `levels` levels, on the orthonormal scale: each detail of
// level j counts 2^j |v|; K = ceil(P N / 100) of its N details; infinity
// for K = 0.
double KeepThreshold(const std::vector<double>& plane, int n, int levels, double percent)
{
    const int means = n >> levels;
    std::vector<double> magnitudes;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (r >= means || c >= means)
                magnitudes.push_back(std::ldexp(std::fabs(plane[std::size_t(r * n + c)]), LevelOf(r, c, n, levels)));
    std::sort(magnitudes.rbegin(), magnitudes.rend());
    const auto k = std::size_t(std::ceil(percent * double(magnitudes.size()) / 100 - 1e-9));
    return k == 0 ? INFINITY : magnitudes[k - 1];
}

double Psnr(const std::vector<double>& picture, const Levels& reference)
{
    double squares = 0;
    for (std::size_t i = 0; i < picture.size(); ++i)
        squares += (picture[i] - reference[i]) * (picture[i] - reference[i]);
    const double mse = squares / double(picture.size());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

// The keep=P of an n x n plane of `levels` levels done by hand: the
// ceil(P N / 100) details largest in orthonormal magnitude kept (ties too),
// the levels undone; the PSNR against `reference`.
double KeepAndUndo(std::vector<double> plane, int n, int levels, double percent, const Levels& reference)
{
    const int means = n >> levels;
    const auto detail = [means](int r, int c) { return r >= means || c >= means; };
    const double t = KeepThreshold(plane, n, levels, percent);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            if (detail(r, c) && std::ldexp(std::fabs(plane[std::size_t(r * n + c)]), LevelOf(r, c, n, levels)) < t)
                plane[std::size_t(r * n + c)] = 0;
    for (int size = means * 2; size <= n; size *= 2)
        InverseLevel(plane, n, size, size);
    return Psnr(plane, reference);
}

} // namespace

class tst_Plots : public QObject {
    Q_OBJECT
private slots:
    void histogramBars_data();
    void histogramBars();
    void defaultBandFollowsClicksAndChoice();
    void defaultBandIsOfLevelOne();
    void legendsWholeAfterEveryClick();
    void lateHistogramOfAnEarlierChoiceIsNotShown();
    void thresholdLines_data();
    void thresholdLines();
    void curveAgainstKeepsWorkedByHand();
    void noCurve_data();
    void noCurve();
    void curveOffTheWindowThreadRestartsOnAClick();
    void newestOfTwoWaitingCurvesIsComputed();
    void olderCurvesProgressIsNotShown();
    void savesAndCopy();
    void numbersUnderADecimalCommaLocale();
    void savesReplaceTheFileInOneStep_data();
    void savesReplaceTheFileInOneStep();
};

void tst_Plots::histogramBars_data()
{
    QTest::addColumn<int>("kind"); // 0: random, 1: vertical stripes
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("band");
    QTest::newRow("HL1 of a random picture: a spread of values") << 0 << 1 << "HL1";
    QTest::newRow("HH2 of a random picture: 16 values") << 0 << 2 << "HH2";
    QTest::newRow("the picture before any level") << 0 << 0 << "picture";
    // Columns 10, 20, 10, 20...: every HL1 value is (10 - 20 + 10 - 20) / 4.
    QTest::newRow("HL1 of vertical stripes: one value") << 1 << 1 << "HL1";
    QTest::newRow("LH1 of vertical stripes: a band of zeros") << 1 << 1 << "LH1";
}

// The bars drawn for the band chosen in the table: one for each bin that
// holds a value, its ends the bin's and its height the count.
void tst_Plots::histogramBars()
{
    QFETCH(int, kind);
    QFETCH(int, levels);
    QFETCH(QString, band);
    const int n = 16;
    Levels picture(n * n);
    if (kind == 0)
        picture = testpics::LevelsOf(testpics::RandomGray(n, n, 21));
    else
        for (int i = 0; i < n * n; ++i)
            picture[std::size_t(i)] = i % 2 ? 20 : 10;
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(n, n, picture), dir.filePath("p.bmp")));
    for (int i = 0; i < levels; ++i)
        Form1->HAAR->click();
    ShowLab();
    WaitForPlots();
    ChooseRow(band.toStdString());
    QTRY_COMPARE(AccessibleName(LabForm->LabPlots->HistogramView), QStringLiteral("Histogram of ") + band);
    QTRY_VERIFY(!LabForm->LabPlots->ShownHistogram() || LabForm->LabPlots->ShownHistogram()->band == band.toStdString());

    const std::vector<double> g = Transformed(picture, n, levels);
    std::vector<double> values;
    if (band == "picture") {
        values = g;
    } else {
        const int size = n >> (band.back().digitValue() - 1), half = size / 2;
        const bool right = band.startsWith(QStringLiteral("HL")) || band.startsWith(QStringLiteral("HH"));
        const bool lower = band.startsWith(QStringLiteral("LH")) || band.startsWith(QStringLiteral("HH"));
        values = Block(g, n, lower ? half : 0, right ? half : 0, half, half);
    }
    QTRY_COMPARE(BarsDifference(DrawnBars(), ExpectedBars(values)), QString());
    // The count axis is logarithmic, from below 1 (no bar reaches 0).
    auto* counts = qobject_cast<QLogValueAxis*>(LabForm->LabPlots->HistogramView->chart()->axes(Qt::Vertical).value(0));
    QVERIFY(counts);
    QVERIFY(counts->min() > 0 && counts->min() < 1);
    const std::vector<Bar> bars = DrawnBars();
    const double most =
        std::max_element(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.count < b.count; })->count;
    QVERIFY(counts->max() > most);
    QVERIFY(w.TakeBoxes().isEmpty());
}

// Without a choice the histogram is of the level-1 detail band with the
// most energy, and before any level of the picture; a chosen row stays
// chosen through the clicks that keep its band, and the bars follow the
// plane.
void tst_Plots::defaultBandFollowsClicksAndChoice()
{
    const int n = 16;
    // Strong vertical stripes over a little noise: HL1 has the most energy.
    Levels picture = testpics::LevelsOf(testpics::RandomGray(n, n, 22));
    for (int i = 0; i < n * n; ++i)
        picture[std::size_t(i)] = std::uint8_t(picture[std::size_t(i)] / 8 + (i % 2 ? 200 : 0));
    Levels flipped(n * n); // the same, turned a quarter: LH1 has it
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            flipped[std::size_t(r * n + c)] = picture[std::size_t(c * n + r)];
    QTemporaryDir dir;
    guitest::Windows w;
    ShowLab();
    QCOMPARE(AccessibleName(LabForm->LabPlots->HistogramView), QStringLiteral("Histogram"));
    w.Open(testpics::SaveBmp(testpics::Gray(n, n, picture), dir.filePath("stripes.bmp")));
    WaitForPlots();
    QCOMPARE(AccessibleName(LabForm->LabPlots->HistogramView), QStringLiteral("Histogram of picture"));
    QCOMPARE(BarsDifference(DrawnBars(), ExpectedBars({picture.begin(), picture.end()})), QString());
    Form1->HAAR->click();
    WaitForPlots();
    QCOMPARE(AccessibleName(LabForm->LabPlots->HistogramView), QStringLiteral("Histogram of HL1"));
    w.Open(testpics::SaveBmp(testpics::Gray(n, n, flipped), dir.filePath("flipped.bmp")));
    Form1->HAAR->click();
    WaitForPlots();
    QCOMPARE(AccessibleName(LabForm->LabPlots->HistogramView), QStringLiteral("Histogram of LH1"));

    // HH1 chosen stays chosen through HAAR, whose HH1 is the same band.
    ChooseRow("HH1");
    QTRY_COMPARE(AccessibleName(LabForm->LabPlots->HistogramView), QStringLiteral("Histogram of HH1"));
    Form1->HAAR->click();
    WaitForPlots();
    QCOMPARE(AccessibleName(LabForm->LabPlots->HistogramView), QStringLiteral("Histogram of HH1"));
    // A hard threshold of 3 changes HH1; the bars follow.
    LabForm->HardThreshold->setChecked(true);
    LabForm->Amount->setText(QStringLiteral("3"));
    LabForm->Apply->click();
    WaitForPlots();
    std::vector<double> hh1 = Block(Transformed(flipped, n, 1), n, 8, 8, 8, 8);
    for (double& v : hh1)
        v = std::fabs(v) < 3 ? 0 : v;
    QCOMPARE(BarsDifference(DrawnBars(), ExpectedBars(hh1)), QString());
    // Back to no level: the picture again.
    Form1->_HAAR->click();
    Form1->_HAAR->click();
    WaitForPlots();
    QCOMPARE(AccessibleName(LabForm->LabPlots->HistogramView), QStringLiteral("Histogram of picture"));
    QVERIFY(w.TakeBoxes().isEmpty());
}

// Stripes two pixels wide cancel in every 2 x 2 block: the first level's
// details hold only a little noise, the second level's HL2 nearly all the
// energy. The default histogram is still of a level-1 band: the one of them
// with the most energy, worked out here from the levels done by hand.
void tst_Plots::defaultBandIsOfLevelOne()
{
    const int n = 16;
    Levels picture = testpics::LevelsOf(testpics::RandomGray(n, n, 33));
    for (int i = 0; i < n * n; ++i)
        picture[std::size_t(i)] = std::uint8_t(picture[std::size_t(i)] / 32 + ((i % n) / 2 % 2 ? 200 : 20));
    const std::vector<double> g = Transformed(picture, n, 2);
    const auto squares = [&g](int top, int left, int size) {
        double sum = 0;
        for (const double v : Block(g, n, top, left, size, size))
            sum += v * v;
        return sum;
    };
    const double hl1 = squares(0, 8, 8), lh1 = squares(8, 0, 8), hh1 = squares(8, 8, 8), hl2 = squares(0, 4, 4);
    // Listed values: a level-2 detail weighs 16 in the energy, a level-1 one 4.
    QVERIFY(16 * hl2 > 4 * std::max({hl1, lh1, hh1}));
    const QString expected = hl1 >= lh1 && hl1 >= hh1 ? QStringLiteral("HL1") : lh1 >= hh1 ? QStringLiteral("LH1") : QStringLiteral("HH1");
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(n, n, picture), dir.filePath("stripes.bmp")));
    Form1->HAAR->click();
    Form1->HAAR->click();
    ShowLab();
    WaitForPlots();
    QCOMPARE(AccessibleName(LabForm->LabPlots->HistogramView), QStringLiteral("Histogram of ") + expected);
    QVERIFY(w.TakeBoxes().isEmpty());
}

// The histogram of a band chosen before the last choice comes late (its job
// held on the lab's thread): it is dropped, and the last choice's is shown.
// The last choice's job is held too, until the late one has been delivered.
void tst_Plots::lateHistogramOfAnEarlierChoiceIsNotShown()
{
    QTemporaryDir dir;
    guitest::Windows w;
    std::mutex mutex;
    std::condition_variable changed;
    QStringList holding; // the bands whose job waits, in order
    std::set<std::string> released;
    LabForm->Worker().BeforeEachJob = [&](const vantorel::LabJob& job) {
        if (!job.histogramOnly || (job.band != "HL1" && job.band != "HH1"))
            return;
        std::unique_lock lock(mutex);
        holding << QString::fromStdString(job.band);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return released.count(job.band) > 0; });
    };
    const auto letGo = [&](const std::string& band) {
        {
            const std::lock_guard lock(mutex);
            released.insert(band);
        }
        changed.notify_all();
    };
    struct Guard {
        std::function<void()> atEnd;
        ~Guard() { atEnd(); }
    } guard{[&] {
        letGo("HL1");
        letGo("HH1");
    }};
    const auto waitHolding = [&](int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return holding.size() >= n; });
    };
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 16, 34), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    ShowLab();
    WaitForPlots();
    // LH1 shown first, so that a histogram of HL1 can only be the late one.
    ChooseRow("LH1");
    QTRY_VERIFY_WITH_TIMEOUT(LabForm->LabPlots->ShownHistogram()->band == "LH1", 30000);
    const std::string before = "LH1";
    ChooseRow("HL1");
    QVERIFY(waitHolding(1));
    const auto finished = LabForm->Worker().Finished();
    ChooseRow("HH1");
    letGo("HL1");
    // HL1's histogram is computed and on its way; HH1's job is held.
    QVERIFY(waitHolding(2));
    QCOMPARE(holding, (QStringList{"HL1", "HH1"}));
    QTRY_COMPARE_WITH_TIMEOUT(LabForm->Worker().Finished(), finished + 1, 30000);
    QApplication::processEvents();
    QCOMPARE(LabForm->LabPlots->ShownHistogram()->band, before);
    QVERIFY(AccessibleName(LabForm->LabPlots->HistogramView) != QStringLiteral("Histogram of HL1"));
    letGo("HH1");
    QTRY_VERIFY_WITH_TIMEOUT(LabForm->LabPlots->ShownHistogram()->band == "HH1", 30000);
    QCOMPARE(AccessibleName(LabForm->LabPlots->HistogramView), QStringLiteral("Histogram of HH1"));
    QTRY_COMPARE_WITH_TIMEOUT(LabForm->Worker().Finished(), finished + 2, 30000);
    LabForm->Worker().BeforeEachJob = nullptr;
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Plots::thresholdLines_data()
{
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("orthonormal");
    using R = vantorel::ThresholdRule;
    QTest::newRow("hard T = 2.5") << int(R::Hard) << "2.5" << true << false;
    QTest::newRow("soft T = 7") << int(R::Soft) << "7" << true << false;
    // HL1's bins are listed values: an orthonormal T of 7 stands at 3.5.
    QTest::newRow("soft T = 7 orthonormal") << int(R::Soft) << "7" << true << true;
    QTest::newRow("keep 10%: the K-th largest magnitude") << int(R::Keep) << "10" << true << true;
    QTest::newRow("keep 0%: no threshold to draw") << int(R::Keep) << "0" << false << true;
    QTest::newRow("not a number: refused, nothing applied") << int(R::Hard) << "2,5" << false << false;
}

// Lines only where a threshold applies: typing draws none; the rule applied
// to the plane, at -T and +T on a detail band, named by the rule; none on
// the means, and none once another click has changed the plane.
void tst_Plots::thresholdLines()
{
    QFETCH(int, rule);
    QFETCH(QString, amount);
    QFETCH(bool, drawn);
    QFETCH(bool, orthonormal);
    const int n = 16;
    const Levels picture = testpics::LevelsOf(testpics::RandomGray(n, n, 23));
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(n, n, picture), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->HAAR->click();
    ShowLab();
    WaitForPlots();
    const auto r = vantorel::ThresholdRule(rule);
    (r == vantorel::ThresholdRule::Hard   ? LabForm->HardThreshold
     : r == vantorel::ThresholdRule::Soft ? LabForm->SoftThreshold
                                          : LabForm->KeepLargest)
        ->setChecked(true);
    (orthonormal ? LabForm->OrthonormalScale : LabForm->ListedScale)->setChecked(true);
    const auto generation = Bench.Generation;
    LabForm->Amount->setText(amount);
    QApplication::processEvents();
    // Typing applies nothing, and draws nothing.
    QCOMPARE(Bench.Generation, generation);
    QVERIFY(DrawnLines().empty());
    // Keep: of the 240 details of two levels (all but LL2's 16 cells), the
    // K-th largest orthonormal magnitude; the keep leaves it the K-th
    // largest. The histogram shows a band of level 1 in listed values: an
    // orthonormal t stands at t / 2 there.
    const double t = r == vantorel::ThresholdRule::Keep ? KeepThreshold(Transformed(picture, n, 2), n, 2, amount.toDouble()) / 2
                     : orthonormal                      ? amount.toDouble() / 2
                                                        : amount.toDouble();
    LabForm->Apply->click();
    WaitForPlots();
    QCOMPARE(w.TakeBoxes().size(), amount == QStringLiteral("2,5") ? 1 : 0);
    QVERIFY(LabForm->LabPlots->ShownHistogram()->band.starts_with('H'));
    QVERIFY(LabForm->LabPlots->ShownHistogram()->band.ends_with('1'));
    if (!drawn) {
        QVERIFY(DrawnLines().empty());
        return;
    }
    QTRY_COMPARE(DrawnLines(), (std::vector<double>{-t, t}));
    const auto series = LabForm->LabPlots->HistogramView->chart()->series();
    const QString rule_ = r == vantorel::ThresholdRule::Keep ? QStringLiteral("keep %1%").arg(amount)
                          : QStringLiteral("%1, T = %2").arg(r == vantorel::ThresholdRule::Hard ? "hard" : "soft", amount);
    QVERIFY2(series.value(1)->name().contains(r == vantorel::ThresholdRule::Keep ? QStringLiteral("keep %1%").arg(amount) : rule_),
             qPrintable(series.value(1)->name()));
    QVERIFY2(LabForm->LabPlots->HistogramTitle().endsWith(QStringLiteral("p.bmp · 2 levels · %1 %2")
                                                                    .arg(rule_, orthonormal ? QStringLiteral("(orthonormal)")
                                                                                            : QStringLiteral("(listed)"))),
             qPrintable(LabForm->LabPlots->HistogramTitle()));
    // The means: nothing of the rule applies to them.
    ChooseRow("LL2");
    QTRY_VERIFY(LabForm->LabPlots->ShownHistogram()->band == "LL2");
    QVERIFY(DrawnLines().empty());
    ChooseRow("HL1");
    QTRY_VERIFY(LabForm->LabPlots->ShownHistogram()->band == "HL1");
    QTRY_COMPARE(DrawnLines(), (std::vector<double>{-t, t}));
    // Another click: the plane is no longer the rule's.
    Form1->HAAR->click();
    WaitForPlots();
    QVERIFY(DrawnLines().empty());
    QVERIFY(!LabForm->LabPlots->HistogramTitle().contains(rule_));
    QVERIFY(w.TakeBoxes().isEmpty());
}

// The curve's points: keep P done by hand on the plane of two levels, the
// levels undone by hand, the PSNR against the picture; the points without
// error drawn at the top and named so; the present plane's point after a
// keep.
void tst_Plots::curveAgainstKeepsWorkedByHand()
{
    const int n = 16;
    const Levels picture = testpics::LevelsOf(testpics::RandomGray(n, n, 24));
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(n, n, picture), dir.filePath("p.bmp")));
    ShowLab();
    Form1->HAAR->click();
    Form1->HAAR->click();
    WaitForPlots();
    const std::vector<double> plane = Transformed(picture, n, 2);
    const auto& curve = LabForm->LabPlots->ShownCurve();
    const auto keeps = vantorel::CurveKeeps();
    QCOMPARE(curve.size(), keeps.size());
    QCOMPARE(keeps.front(), std::string("100"));
    QCOMPARE(keeps.back(), std::string("0.1"));
    std::vector<double> finite;
    int infinite = 0;
    for (std::size_t i = 0; i < keeps.size(); ++i) {
        const double percent = std::stod(keeps[i]);
        const double psnr = KeepAndUndo(plane, n, 2, percent, picture);
        QCOMPARE(curve[i].keepPercent, percent);
        if (std::isinf(psnr)) {
            QVERIFY2(std::isinf(curve[i].error.psnr), keeps[i].c_str());
            ++infinite;
        } else {
            QVERIFY2(std::fabs(curve[i].error.psnr - psnr) < 1e-4,
                     qPrintable(QStringLiteral("keep %1: %2 dB, by hand %3").arg(percent).arg(curve[i].error.psnr).arg(psnr)));
            finite.push_back(psnr);
        }
    }
    // Keeping everything undoes exactly on even sizes: no error.
    QVERIFY(infinite >= 1);
    const auto series = LabForm->LabPlots->CurveView->chart()->series();
    auto* line = qobject_cast<QLineSeries*>(series.value(0));
    auto* none = qobject_cast<QScatterSeries*>(series.value(2));
    QVERIFY(line && none);
    QCOMPARE(line->count(), int(finite.size()));
    for (int i = 0; i < line->count(); ++i)
        QVERIFY(std::fabs(line->at(i).y() - finite[std::size_t(i)]) < 1e-4);
    auto* psnrAxis = qobject_cast<QValueAxis*>(LabForm->LabPlots->CurveView->chart()->axes(Qt::Vertical).value(0));
    QCOMPARE(none->count(), infinite);
    QVERIFY(none->isVisible());
    // In the middle of the top row of 5 dB, inside the plot area, above
    // every finite point.
    QCOMPARE(none->at(0).y(), psnrAxis->max() - 2.5);
    QVERIFY(none->at(0).y() > *std::max_element(finite.begin(), finite.end()));
    QVERIFY(none->name().contains(QStringLiteral("∞")));
    QVERIFY(psnrAxis->titleText().contains(QStringLiteral("top row: no error")));
    auto* keptAxis = qobject_cast<QLogValueAxis*>(LabForm->LabPlots->CurveView->chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(keptAxis && keptAxis->min() <= 0.1 && keptAxis->max() >= 100);

    // The present plane, no error yet: at the top too.
    auto* present = qobject_cast<QScatterSeries*>(series.value(3));
    QCOMPARE(present->count(), 1);
    QVERIFY2(LabForm->LabPlots->CurveTitle().contains(QStringLiteral("kept, no error (PSNR ∞)")),
             qPrintable(LabForm->LabPlots->CurveTitle()));
    // Keep 10%: the point at the share of the 240 details left non-zero
    // (K = 24, and more where magnitudes tie) and the PSNR of the keep done
    // by hand.
    LabForm->KeepLargest->setChecked(true);
    LabForm->Amount->setText(QStringLiteral("10"));
    LabForm->Apply->click();
    WaitForPlots();
    const double t = KeepThreshold(plane, n, 2, 10);
    int nonZero = 0;
    for (int i = 0; i < n * n; ++i)
        if ((i / n >= 4 || i % n >= 4) && plane[std::size_t(i)] != 0
            && std::ldexp(std::fabs(plane[std::size_t(i)]), LevelOf(i / n, i % n, n, 2)) >= t)
            ++nonZero;
    QVERIFY(nonZero >= 24);
    QCOMPARE(present->count(), 1);
    QVERIFY(std::fabs(present->at(0).x() - 100.0 * nonZero / 240) < 1e-9);
    QVERIFY(std::fabs(present->at(0).y() - KeepAndUndo(plane, n, 2, 10, picture)) < 1e-4);
    QVERIFY2(LabForm->LabPlots->CurveTitle().contains(
                 QStringLiteral("this plane: %1% kept, PSNR ").arg(QString::number(100.0 * nonZero / 240, 'g', 3))),
             qPrintable(LabForm->LabPlots->CurveTitle()));
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Plots::noCurve_data()
{
    QTest::addColumn<QString>("clicks"); // H: HAAR, U: -HAAR
    QTest::addColumn<QString>("says");
    QTest::newRow("no level") << "" << "No curve: the plane holds no Haar level";
    QTest::newRow("an inverse that undid no level") << "U" << "No curve: an inverse level that undid no level";
    QTest::newRow("levels all undone") << "HU" << "No curve: the plane holds no Haar level";
    // Computed on the window's thread it would hold every click for seconds.
    QTest::newRow("no thread can be started") << "H" << "No curve: no thread could be started";
}

// Without details to keep the curve's place says why, and nothing is computed.
void tst_Plots::noCurve()
{
    QFETCH(QString, clicks);
    QFETCH(QString, says);
    QTemporaryDir dir;
    guitest::Windows w;
    ShowLab();
    QCOMPARE(LabForm->LabPlots->CurveNote->text(), QStringLiteral("No curve: no picture open."));
    const bool noThread = says.contains(QStringLiteral("thread"));
    LabForm->LabPlots->Curve().RefuseThreads(noThread);
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 8, 25), dir.filePath("p.bmp")));
    for (const QChar c : clicks)
        (c == 'H' ? Form1->HAAR : Form1->_HAAR)->click();
    WaitForPlots();
    QCOMPARE(LabForm->LabPlots->CurvePlace->currentWidget(), LabForm->LabPlots->CurveNote);
    QVERIFY2(LabForm->LabPlots->CurveNote->text().startsWith(says), qPrintable(LabForm->LabPlots->CurveNote->text()));
    QVERIFY(LabForm->LabPlots->ShownCurve().empty());
    QVERIFY(!LabForm->LabPlots->CurveProgress->isVisible());
    if (noThread)
        return;
    // A level brings the curve (after an inverse that undid no level, the
    // HAAR that undoes it first).
    while (Bench.Stack.levels.empty() || !Bench.Stack.pastInverses.empty())
        Form1->HAAR->click();
    WaitForPlots();
    QCOMPARE(LabForm->LabPlots->CurvePlace->currentWidget(), LabForm->LabPlots->CurveView);
    QCOMPARE(LabForm->LabPlots->ShownCurve().size(), vantorel::CurveKeeps().size());
}

// The curve is computed on a thread of its own. A click while it runs is
// answered at once; the curve of the plane before it stops at its next
// point and is never shown, and the curve of the new plane is.
void tst_Plots::curveOffTheWindowThreadRestartsOnAClick()
{
    QTemporaryDir dir;
    guitest::Windows w;
    vantorel::CurveWorker& worker = LabForm->LabPlots->Curve();
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    std::set<std::thread::id> threads;
    std::vector<std::uint64_t> tickets;
    // The first curve waits after its first point until the test lets it go.
    worker.BeforeEachPoint = [&](std::uint64_t ticket, std::size_t done) {
        std::unique_lock lock(mutex);
        threads.insert(std::this_thread::get_id());
        if (tickets.empty() || tickets.back() != ticket)
            tickets.push_back(ticket);
        if (done == 1 && tickets.size() == 1) {
            held = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }
    };
    w.Open(testpics::SaveBmp(testpics::RandomGray(32, 32, 26), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    ShowLab();
    {
        std::unique_lock lock(mutex);
        QVERIFY(changed.wait_for(lock, std::chrono::seconds(30), [&] { return held; }));
    }
    QVERIFY(LabForm->LabPlots->CurveComputing());
    QVERIFY(LabForm->LabPlots->CurveProgress->isVisible());
    // The click, while the curve's thread is held.
    Form1->HAAR->click();
    QCOMPARE(Bench.Stack.Count(), 2);
    QVERIFY(QFile::exists(dir.filePath("1.txt")));
    QVERIFY(LabForm->LabPlots->CurveComputing());
    {
        const std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
    WaitForPlots();
    worker.BeforeEachPoint = nullptr;
    QCOMPARE(tickets.size(), std::size_t(2));
    QCOMPARE(worker.Finished(), std::uint64_t(1));
    QCOMPARE(threads.size(), std::size_t(1));
    QVERIFY(*threads.begin() != std::this_thread::get_id());
    QVERIFY(!LabForm->LabPlots->CurveProgress->isVisible());
    // The curve shown is the second plane's.
    const auto reference = testpics::LevelsOf(Form2->Image1->Picture()->Image());
    const auto expected = vantorel::lab::CompressionCurve(vantorel::CopyPlane(Bench), reference,
                                                          vantorel::CurveKeeps(), vantorel::ValueScale::Orthonormal);
    QCOMPARE(vantorel::CurveCsv(LabForm->LabPlots->ShownCurve()), vantorel::CurveCsv(expected));
    QVERIFY(w.TakeBoxes().isEmpty());
}

// Two clicks while the curve's thread is held: the second's job takes the
// place of the first's while it waits, and is computed once the thread is
// let go; the one in between never is, and the lab does not stay computing.
// Every wait is bounded, so that a fault fails the test instead of hanging it.
void tst_Plots::newestOfTwoWaitingCurvesIsComputed()
{
    QTemporaryDir dir;
    guitest::Windows w;
    vantorel::CurveWorker& worker = LabForm->LabPlots->Curve();
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, release = false;
    std::vector<std::uint64_t> tickets;
    worker.BeforeEachPoint = [&](std::uint64_t ticket, std::size_t done) {
        std::unique_lock lock(mutex);
        if (tickets.empty() || tickets.back() != ticket)
            tickets.push_back(ticket);
        if (done == 1 && tickets.size() == 1) {
            held = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
        }
    };
    // Let go whatever happens, before the windows go.
    const auto letGo = [&] {
        {
            const std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
    };
    struct Guard {
        std::function<void()> atEnd;
        ~Guard() { atEnd(); }
    } guard{letGo};
    w.Open(testpics::SaveBmp(testpics::RandomGray(32, 32, 29), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    ShowLab();
    {
        std::unique_lock lock(mutex);
        QVERIFY(changed.wait_for(lock, std::chrono::seconds(30), [&] { return held; }));
    }
    Form1->HAAR->click();
    Form1->HAAR->click();
    QCOMPARE(Bench.Stack.Count(), 3);
    letGo();
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Computing() && !LabForm->LabPlots->CurveComputing(), 30000);
    {
        const std::lock_guard lock(mutex);
        QCOMPARE(tickets.size(), std::size_t(2));
        QCOMPARE(tickets.back(), tickets.front() + 2);
    }
    worker.BeforeEachPoint = nullptr;
    const auto reference = testpics::LevelsOf(Form2->Image1->Picture()->Image());
    const auto expected = vantorel::lab::CompressionCurve(vantorel::CopyPlane(Bench), reference,
                                                          vantorel::CurveKeeps(), vantorel::ValueScale::Orthonormal);
    QCOMPARE(vantorel::CurveCsv(LabForm->LabPlots->ShownCurve()), vantorel::CurveCsv(expected));
    QVERIFY(!LabForm->LabPlots->CurveProgress->isVisible());
    QVERIFY(w.TakeBoxes().isEmpty());
}

// The first curve's progress after one point is on its way to the window
// when a click starts a new curve: the new bar starts at 0 and stays there
// while the new curve has not begun, whatever the older one sends.
void tst_Plots::olderCurvesProgressIsNotShown()
{
    QTemporaryDir dir;
    guitest::Windows w;
    vantorel::CurveWorker& worker = LabForm->LabPlots->Curve();
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0, stage = 0; // held: where the first curve waits; stage: how far it may go
    std::optional<std::uint64_t> first;
    worker.BeforeEachPoint = [&](std::uint64_t ticket, std::size_t done) {
        std::unique_lock lock(mutex);
        if (!first)
            first = ticket;
        if (ticket != *first || (done != 1 && done != 2))
            return;
        held = int(done);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return stage >= int(done); });
    };
    const auto goTo = [&](int s) {
        {
            const std::lock_guard lock(mutex);
            stage = s;
        }
        changed.notify_all();
    };
    struct Guard {
        std::function<void()> atEnd;
        ~Guard() { atEnd(); }
    } guard{[&] { goTo(2); }};
    const auto waitHeld = [&](int at) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return held == at; });
    };
    w.Open(testpics::SaveBmp(testpics::RandomGray(32, 32, 35), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    ShowLab();
    QVERIFY(waitHeld(1));
    // From here on the window takes no events until the click: the
    // progress "1 point done" the first curve sends waits in its queue.
    goTo(1);
    QVERIFY(waitHeld(2));
    Form1->HAAR->click();
    QCOMPARE(LabForm->LabPlots->CurveProgress->value(), 0);
    QApplication::processEvents();
    QCOMPARE(LabForm->LabPlots->CurveProgress->value(), 0);
    QCOMPARE(LabForm->LabPlots->CurveProgress->maximum(), int(vantorel::CurveKeeps().size()));
    goTo(2);
    WaitForPlots();
    worker.BeforeEachPoint = nullptr;
    QVERIFY(!LabForm->LabPlots->CurveProgress->isVisible());
    QCOMPARE(LabForm->LabPlots->ShownCurve().size(), vantorel::CurveKeeps().size());
    QVERIFY(w.TakeBoxes().isEmpty());
}

// Each plot's context menu: "Save as…" PNG and SVG, "Copy", "Save data
// as…" the CSV text vantorel-batch writes; none changes a plane, "1.txt"
// or the memo. The views' accessible names.
void tst_Plots::savesAndCopy()
{
    QTemporaryDir dir, out;
    guitest::Windows w;
    const QImage image = testpics::RandomGray(32, 32, 27);
    w.Open(testpics::SaveBmp(image, dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->HAAR->click();
    ShowLab();
    WaitForPlots();
    ChooseRow("HL1");
    QTRY_VERIFY(LabForm->LabPlots->ShownHistogram() && LabForm->LabPlots->ShownHistogram()->band == "HL1");
    TLabPlots* plots = LabForm->LabPlots;
    QCOMPARE(AccessibleName(plots->HistogramView), QStringLiteral("Histogram of HL1"));
    QCOMPARE(AccessibleName(plots->CurveView), QStringLiteral("PSNR against coefficients kept"));

    const auto planes = std::pair(Bench.CoefPlane, Bench.GrayPlane);
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    const QString memo = Form1->Memo1->Lines()->Text();
    const auto generation = Bench.Generation;

    const vantorel::PlaneCopy copy = vantorel::CopyPlane(Bench);
    std::vector<float> hl1;
    for (const auto& row : vantorel::StatisticsOf(copy))
        if (row.name == "HL1")
            hl1 = vantorel::BandValues(copy, row.block);
    const std::string histogramCsv = vantorel::HistogramCsv(vantorel::HistogramOf(hl1));
    // The curve's data is curve='s ten points, not the steps drawn between.
    const std::string curveCsv = vantorel::CurveCsv(
        vantorel::lab::CompressionCurve(copy, testpics::LevelsOf(image), vantorel::StandardKeeps(),
                                        vantorel::ValueScale::Orthonormal));

    struct View {
        QChartView* view;
        QAction *saveAs, *copy, *saveData;
        std::string csv;
    };
    for (const View& v : {View{plots->HistogramView, plots->SaveHistogramAs, plots->CopyHistogram,
                               plots->SaveHistogramData, histogramCsv},
                          View{plots->CurveView, plots->SaveCurveAs, plots->CopyCurve, plots->SaveCurveData, curveCsv}}) {
        const QString name = v.view->objectName();
        QCOMPARE(v.view->contextMenuPolicy(), Qt::CustomContextMenu);
        QStringList texts;
        for (QAction* a : v.view->actions())
            texts << a->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("Save as…"), QStringLiteral("Copy"), QStringLiteral("Save data as…")}));

        w.AnswerOpenDialog(out.filePath(name + QStringLiteral(".png")));
        v.saveAs->trigger();
        QImageReader png(out.filePath(name + QStringLiteral(".png")));
        QCOMPARE(png.format(), QByteArray("png"));
        // The size the save dialog proposes: the plot as seen, a whole
        // multiple of it at least 1200 pixels wide.
        QCOMPARE(png.size(), TLabPlots::DefaultSaveSize(v.view->size()));
        QVERIFY(png.size().width() >= 1200);
        QCOMPARE(png.size().width() % v.view->width(), 0);

        w.AnswerOpenDialog(out.filePath(name + QStringLiteral(".svg")));
        v.saveAs->trigger();
        QFile svg(out.filePath(name + QStringLiteral(".svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // Its words stay text: the title's first line is a <text> of it.
        QVERIFY(svg.seek(0));
        const QString drawing = QString::fromUtf8(svg.readAll());
        QVERIFY(drawing.contains(QStringLiteral("<text")));
        QVERIFY2(drawing.contains(v.view->chart()->title().section(QStringLiteral("<br>"), 0, 0).section(QLatin1Char(' '), 0, 0)),
                 qPrintable(v.view->chart()->title()));

        // Typed without an extension, a PNG.
        w.AnswerOpenDialog(out.filePath(name + QStringLiteral("-plain")));
        v.saveAs->trigger();
        QCOMPARE(QImageReader(out.filePath(name + QStringLiteral("-plain.png"))).format(), QByteArray("png"));

        QGuiApplication::clipboard()->clear();
        v.copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), v.view->size());

        w.AnswerOpenDialog(out.filePath(name + QStringLiteral(".csv")));
        v.saveData->trigger();
        QCOMPARE(testpics::ReadFile(out.filePath(name + QStringLiteral(".csv"))), QByteArray::fromStdString(v.csv));
        QVERIFY(w.TakeBoxes().isEmpty());
    }
    // Another extension is refused with a box; cancel writes nothing.
    w.AnswerOpenDialog(out.filePath(QStringLiteral("plot.jpg")));
    plots->SaveCurveAs->trigger();
    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("PNG picture (.png) or an SVG drawing (.svg)")), qPrintable(boxes[0].text));
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("plot.jpg"))));
    w.AnswerOpenDialog(QString());
    plots->SaveHistogramData->trigger();
    QVERIFY(w.TakeBoxes().isEmpty());

    QCOMPARE(Bench.Generation, generation);
    QVERIFY(Bench.CoefPlane == planes.first);
    QVERIFY(Bench.GrayPlane == planes.second);
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), listing);
    QCOMPARE(Form1->Memo1->Lines()->Text(), memo);
}

// The window takes the C library's locale from the user's environment at
// start (QApplication does): under a German locale printf writes "0,25". The
// CSV and TSV texts the window writes and copies stay those of the C locale.
// The locale is made with localedef in a folder of the test's own (LOCPATH)
// and set as the start would have set it.
void tst_Plots::numbersUnderADecimalCommaLocale()
{
    QTemporaryDir dir, locales, out;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 16, 30), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    ShowLab();
    WaitForPlots();
    ChooseRow("HL1");
    QTRY_VERIFY(LabForm->LabPlots->ShownHistogram() && LabForm->LabPlots->ShownHistogram()->band == "HL1");
    // What the window writes and copies, as it writes it now.
    const auto written = [&w, &out] {
        QStringList t;
        int n = 0;
        for (QAction* a : {LabForm->LabPlots->SaveHistogramData, LabForm->LabPlots->SaveCurveData}) {
            const QString path = out.filePath(QStringLiteral("data-%1.csv").arg(n++));
            QFile::remove(path);
            w.AnswerOpenDialog(path);
            a->trigger();
            t << QString::fromUtf8(testpics::ReadFile(path));
        }
        LabForm->Statistics->selectAll();
        t << QString::fromStdString(LabForm->CopyText());
        QStringList cells;
        for (int r = 0; r < LabForm->Statistics->rowCount(); ++r)
            for (int c = 0; c < LabForm->Statistics->columnCount(); ++c)
                cells << LabForm->Statistics->item(r, c)->text();
        t << cells.join(QLatin1Char(' '));
        return t;
    };
    const QStringList inC = written();
    for (const QString& t : inC)
        QVERIFY2(t.contains(QLatin1Char('.')), qPrintable(t));

    const QString made = locales.filePath(QStringLiteral("de_DE.UTF-8"));
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                  QStringLiteral("UTF-8"), made});
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit || !QFileInfo(made).isDir())
        QSKIP(qPrintable(QStringLiteral("no de_DE.UTF-8 locale could be made with localedef: ")
                         + (localedef.error() == QProcess::FailedToStart ? QStringLiteral("it is not installed")
                                                                         : QString::fromLocal8Bit(localedef.readAllStandardError()))));
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ::setenv("LOCPATH", QFile::encodeName(locales.path()).constData(), 1);
    struct Restore {
        std::string locale;
        ~Restore()
        {
            std::setlocale(LC_ALL, locale.c_str());
            ::unsetenv("LOCPATH");
        }
    } restore{saved};
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        QSKIP("the de_DE.UTF-8 locale made with localedef cannot be set");
    char comma[16];
    std::snprintf(comma, sizeof comma, "%.2f", 0.25);
    QCOMPARE(QByteArray(comma), QByteArray("0,25")); // the locale bites
    // The plane again, its figures and curve computed under the locale.
    Form1->HAAR->click();
    Form1->_HAAR->click();
    WaitForPlots();
    ChooseRow("HL1");
    QTRY_VERIFY(LabForm->LabPlots->ShownHistogram() && LabForm->LabPlots->ShownHistogram()->band == "HL1");
    QCOMPARE(written(), inC);
    QVERIFY(w.TakeBoxes().isEmpty());
}

enum class SaveFault { None, SymbolicLink, FullDisk, FailingFsync, FailingClose };
Q_DECLARE_METATYPE(SaveFault)

void tst_Plots::savesReplaceTheFileInOneStep_data()
{
    QTest::addColumn<QString>("what"); // png, svg: Save as…; csv: Save data as…
    QTest::addColumn<SaveFault>("fault");
    for (const char* what : {"png", "svg", "csv"}) {
        QTest::addRow("%s over an older file", what) << what << SaveFault::None;
        QTest::addRow("%s over a symbolic link: the link replaced, its target left", what)
            << what << SaveFault::SymbolicLink;
        QTest::addRow("%s on a full disk", what) << what << SaveFault::FullDisk;
        QTest::addRow("%s whose fsync fails", what) << what << SaveFault::FailingFsync;
        QTest::addRow("%s whose close fails", what) << what << SaveFault::FailingClose;
    }
}

// The plots' saves go through the atomic write of "1.txt": the file is
// replaced in one step once it is whole; a failure (the disk full, its
// flush refused) is told in an error box naming the file and the reason,
// and leaves the older file byte for byte; a symbolic link is replaced, not
// followed; and no temporary file is left in the folder after any of them.
void tst_Plots::savesReplaceTheFileInOneStep()
{
    QFETCH(QString, what);
    QFETCH(SaveFault, fault);
    QTemporaryDir top, pictures;
    const QString folder = top.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(folder));
    std::optional<faults::TmpfsMount> small;
    if (fault == SaveFault::FullDisk) {
        small.emplace(folder, 256 * 1024);
        if (!small->whyNot().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no small file system to fill here: ") + small->whyNot()));
    }
    const QString name = QStringLiteral("plot.") + what, path = folder + QLatin1Char('/') + name;
    const QByteArray old = "the older file\n";
    const QString written = fault == SaveFault::SymbolicLink ? folder + QStringLiteral("/target") : path;
    {
        QFile f(written);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(old), old.size());
    }
    if (fault == SaveFault::SymbolicLink)
        QVERIFY(QFile::link(QStringLiteral("target"), path));

    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 16, 28), pictures.filePath("p.bmp")));
    Form1->HAAR->click();
    ShowLab();
    WaitForPlots();
    TLabPlots* plots = LabForm->LabPlots;
    QVERIFY(!plots->ShownCurve().empty());
    if (fault == SaveFault::FullDisk)
        QVERIFY(small->FillUp());
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const QByteArray canonical = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    if (fault == SaveFault::FailingFsync || fault == SaveFault::FailingClose)
        faults::FailNextFlush(fault == SaveFault::FailingFsync ? faults::FlushCall::Fsync : faults::FlushCall::Close,
                              canonical, EIO);
    w.AnswerQuestions(true);
    w.AnswerOpenDialog(path);
    (what == "csv" ? plots->SaveCurveData : plots->SaveCurveAs)->trigger();
    const bool armed = fault == SaveFault::FailingFsync || fault == SaveFault::FailingClose;
    const bool flushFailed = faults::FlushFailed();
    faults::ResetFlushFault();
    if (armed)
        QVERIFY(flushFailed);

    const auto boxes = w.TakeBoxes();
    QVERIFY(!boxes.isEmpty());
    QVERIFY(boxes[0].question); // "plot.… already exists"
    const bool fails = fault == SaveFault::FullDisk || armed;
    QCOMPARE(boxes.size(), fails ? 2 : 1);
    if (fails) {
        QVERIFY(boxes[1].error);
        QVERIFY2(boxes[1].text.contains(name), qPrintable(boxes[1].text));
        const QString reason = fault == SaveFault::FullDisk ? QString::fromLocal8Bit(std::strerror(ENOSPC))
                                                            : QString::fromLocal8Bit(std::strerror(EIO));
        QVERIFY2(boxes[1].text.contains(reason), qPrintable(boxes[1].text));
        QCOMPARE(testpics::ReadFile(path), old);
    } else {
        QVERIFY(!QFileInfo(path).isSymLink());
        const QByteArray bytes = testpics::ReadFile(path);
        if (what == "png")
            QCOMPARE(bytes.left(4), QByteArray("\x89PNG"));
        else if (what == "svg")
            QVERIFY(bytes.contains("<svg"));
        else
            QCOMPARE(bytes, QByteArray::fromStdString(plots->CurveData()));
        if (fault == SaveFault::SymbolicLink)
            QCOMPARE(testpics::ReadFile(folder + QStringLiteral("/target")), old);
    }
    // Nothing else in the folder: no ".part", no temporary file.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), before);
}

// The legends' entries whole and apart at the lab's default size and a
// large one, with the ∞ entry and after it went away (a cut makes every
// point of the curve lossy), the threshold's entry come; the saved
// drawing holds every entry's words whole.
void tst_Plots::legendsWholeAfterEveryClick()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(32, 32, 41), dir.filePath("camera.bmp")));
    Form1->HAAR->click();
    Form1->HAAR->click();
    ShowLab();
    WaitForPlots();
    QChart* histogram = LabForm->LabPlots->HistogramView->chart();
    QChart* curve = LabForm->LabPlots->CurveView->chart();
    auto* none = qobject_cast<QScatterSeries*>(curve->series().value(2));
    const QSize defaultSize = LabForm->size();
    const auto check = [&](const char* when) {
        for (const QSize size : {defaultSize, QSize(1800, 1000), defaultSize}) {
            LabForm->resize(size);
            QApplication::processEvents();
            for (QChart* chart : {histogram, curve}) {
                const QString problem = LegendProblems(chart);
                QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("%1 at %2 × %3: %4").arg(when).arg(size.width()).arg(size.height()).arg(problem)));
            }
        }
    };
    QVERIFY(none->isVisible());
    check("with the ∞ entry");
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(LabForm->LabPlots->HistogramTitle().contains(QStringLiteral("camera.bmp · 2 levels")),
             qPrintable(LabForm->LabPlots->HistogramTitle()));
    LabForm->SoftThreshold->setChecked(true);
    LabForm->Amount->setText(QStringLiteral("20"));
    LabForm->Apply->click();
    WaitForPlots();
    QVERIFY(!none->isVisible());
    QVERIFY(!DrawnLines().empty());
    QVERIFY2(LabForm->LabPlots->HistogramTitle().endsWith(QStringLiteral("camera.bmp · 2 levels · soft, T = 20 (listed)")),
             qPrintable(LabForm->LabPlots->HistogramTitle()));
    check("after the cut");
    if (QTest::currentTestFailed())
        return;
    for (QChartView* view : {LabForm->LabPlots->HistogramView, LabForm->LabPlots->CurveView}) {
        const QString path = dir.filePath(view->objectName() + QStringLiteral(".svg"));
        TLabPlots::SavePlot(view, path, TLabPlots::DefaultSaveSize(view->size()));
        QFile svg(path);
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&svg);
        QString words;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::Characters)
                words += xml.text().toString() + QLatin1Char('\n');
        for (QLegendMarker* m : view->chart()->legend()->markers())
            if (m->isVisible())
                QVERIFY2(words.contains(m->label()), qPrintable(m->label()));
        QVERIFY2(!words.contains(QStringLiteral("...")), qPrintable(words));
    }
    QVERIFY(w.TakeBoxes().isEmpty());
}

QTEST_MAIN(tst_Plots)
#include "tst_plots.moc"
