// The wavelet lab's "How many bits" with the windows as the program starts
// them: the rate of the plane at the step typed against the quantizer, the
// entropy and the inverse Haar levels written here; "Quantize" as a click
// whose "1.txt" is vantorel-batch's quantize= listing byte for byte; the
// window "Compare transforms" against vantorel-batch's compare= rows; a
// click during the comparison, which never lets an older curve show; and
// each refusal's message, with nothing changed.
#include "app/MainWindow.h"
#include "app/lab/CompareWindow.h"
#include "app/lab/LabForm.h"
#include "app/lab/RatePanel.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"
#include "support/Programs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>

using vantorel::CompareResult;
using vantorel::ComparePicture;
using vantorel::CompareWindow;
namespace lab = vantorel::lab;

namespace {

// A picture with smooth parts and texture, so that the bands' symbols
// spread over many values at a small step and few at a large one.
QImage Scene(int width, int height, std::uint32_t seed)
{
    std::vector<std::uint8_t> levels;
    std::uint32_t s = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            const double v = 128 + 60 * std::sin(x * 0.3) * std::cos(y * 0.2) + double(s >> 28) * 3 - 22;
            levels.push_back(std::uint8_t(std::clamp(v, 0.0, 255.0)));
        }
    return testpics::Gray(width, height, levels);
}

// ---- The rate, computed here: orthonormal Haar levels, the quantizer, the
// entropy and the way back, written from the definitions. ----

struct Bands {
    // Each band's orthonormal values, LL of the last level first, then the
    // three details of each level from the last to the first.
    std::vector<std::vector<double>> values;
};

double Quantized(double c, double step)
{
    const double q = std::floor(std::fabs(c) / step);
    return q == 0 ? 0.0 : std::copysign((q + 0.5) * step, c);
}

double EntropyBits(const std::vector<double>& values, double step)
{
    std::map<double, std::uint64_t> counts;
    for (const double c : values)
        ++counts[std::copysign(std::floor(std::fabs(c) / step), c) + 0.0];
    double h = 0;
    for (const auto& [symbol, count] : counts) {
        const double p = double(count) / double(values.size());
        h -= p * std::log2(p);
    }
    return h * double(values.size());
}

struct Expected {
    double bitsPerPixel = 0, pictureEntropy = 0, mse = 0, mse8 = 0;
};

// `levels` orthonormal 2-D Haar levels of the whole picture (even sides at
// every level), each band quantized at `step`, undone again; the error
// against `reference` (the picture itself when empty).
Expected ExpectedRate(const std::vector<std::uint8_t>& grays, int width, int height, int levels, double step,
                      std::vector<std::uint8_t> reference = {})
{
    if (reference.empty())
        reference = grays;
    std::vector<double> a(grays.begin(), grays.end());
    const int w0 = width;
    double bits = 0;
    int w = width, h = height;
    // The quantized details of each level, kept in place.
    for (int j = 0; j < levels; ++j) {
        const std::size_t cells = std::size_t(std::max(w / 2, 0)) * std::size_t(std::max(h / 2, 0));
        std::vector<double> ll(cells);
        std::vector<std::vector<double>> d(3, std::vector<double>(cells));
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                const double p = a[std::size_t(2 * r * w0 + 2 * c)], q = a[std::size_t(2 * r * w0 + 2 * c + 1)];
                const double u = a[std::size_t((2 * r + 1) * w0 + 2 * c)], v = a[std::size_t((2 * r + 1) * w0 + 2 * c + 1)];
                const std::size_t i = std::size_t(r * (w / 2) + c);
                ll[i] = (p + q + u + v) / 2;
                d[0][i] = (p - q + u - v) / 2;
                d[1][i] = (p + q - u - v) / 2;
                d[2][i] = (p - q - u + v) / 2;
            }
        for (auto& band : d) {
            bits += EntropyBits(band, step);
            for (double& c : band)
                c = Quantized(c, step);
        }
        // The level's cells: LL top-left, the details stored in the other
        // quarters, quantized, to be undone below.
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                const std::size_t i = std::size_t(r * (w / 2) + c);
                a[std::size_t(r * w0 + c)] = ll[i];
                a[std::size_t(r * w0 + c + w / 2)] = d[0][i];
                a[std::size_t((r + h / 2) * w0 + c)] = d[1][i];
                a[std::size_t((r + h / 2) * w0 + c + w / 2)] = d[2][i];
            }
        w /= 2, h /= 2;
    }
    // The means (or the pixels themselves before any level).
    std::vector<double> means;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            means.push_back(a[std::size_t(r * w0 + c)]);
    bits += EntropyBits(means, step);
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            a[std::size_t(r * w0 + c)] = Quantized(a[std::size_t(r * w0 + c)], step);
    for (int j = levels - 1; j >= 0; --j) {
        w *= 2, h *= 2;
        std::vector<double> back(a);
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                const double ll = a[std::size_t(r * w0 + c)], d0 = a[std::size_t(r * w0 + c + w / 2)];
                const double d1 = a[std::size_t((r + h / 2) * w0 + c)], d2 = a[std::size_t((r + h / 2) * w0 + c + w / 2)];
                back[std::size_t(2 * r * w0 + 2 * c)] = (ll + d0 + d1 + d2) / 2;
                back[std::size_t(2 * r * w0 + 2 * c + 1)] = (ll - d0 + d1 - d2) / 2;
                back[std::size_t((2 * r + 1) * w0 + 2 * c)] = (ll + d0 - d1 - d2) / 2;
                back[std::size_t((2 * r + 1) * w0 + 2 * c + 1)] = (ll - d0 - d1 + d2) / 2;
            }
        a = back;
    }
    Expected e;
    const double n = double(grays.size());
    e.bitsPerPixel = bits / n;
    std::map<int, std::uint64_t> grayCounts;
    for (std::size_t i = 0; i < grays.size(); ++i) {
        ++grayCounts[grays[i]];
        const double d = a[i] - reference[i];
        const double eight = std::floor(std::clamp(a[i], 0.0, 255.0) + 0.5);
        e.mse += d * d / n;
        e.mse8 += (eight - reference[i]) * (eight - reference[i]) / n;
    }
    for (const auto& [gray, count] : grayCounts)
        e.pictureEntropy -= double(count) / n * std::log2(double(count) / n);
    return e;
}

void ShowLab()
{
    LabForm->ShowInFront();
    QVERIFY(QTest::qWaitForWindowExposed(LabForm));
}

void WaitForRate()
{
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Rates->Computing() && LabForm->Rates->ShownRate(), 20000);
}

void Click(const QString& clicks)
{
    for (const QChar c : clicks)
        (c == 'H' ? Form1->HAAR : Form1->_HAAR)->click();
}

// vantorel-batch run in `dir`; its standard error on failure.
bool RunBatch(const QStringList& args, const QString& dir)
{
    const auto run = testprograms::RunWithoutDisplay(QStringLiteral(VANTOREL_BATCH), args, dir);
    if (run.status != 0)
        qWarning("vantorel-batch %s: %s", qPrintable(args.join(' ')), run.err.constData());
    return run.status == 0;
}

struct CsvPoint {
    double step, bpp, mse, psnr;
};
// compare='s rows by transform, in their order.
std::map<QString, std::vector<CsvPoint>> ReadCompareCsv(const QString& path)
{
    std::map<QString, std::vector<CsvPoint>> curves;
    const QStringList lines = QString::fromLatin1(testpics::ReadFile(path)).split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(',');
        const auto number = [](const QString& t) {
            return t == "inf" ? std::numeric_limits<double>::infinity() : t.toDouble();
        };
        curves[f[0]].push_back({f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), number(f[4])});
    }
    return curves;
}

// The PSNR at `rate`, linearly between the nearest points below and above
// it (the curve's rates fall as its steps grow); nothing where the curve
// does not reach it on both sides or one of the two is lossless.
std::optional<double> Interpolated(const std::vector<CsvPoint>& curve, double rate)
{
    const CsvPoint* below = nullptr;
    const CsvPoint* above = nullptr;
    for (const CsvPoint& p : curve) {
        if (p.bpp <= rate && (!below || p.bpp > below->bpp))
            below = &p;
        if (p.bpp >= rate && (!above || p.bpp < above->bpp))
            above = &p;
    }
    if (!below || !above || std::isinf(below->psnr) || std::isinf(above->psnr))
        return std::nullopt;
    if (above->bpp == below->bpp)
        return below->psnr;
    return below->psnr + (above->psnr - below->psnr) * (rate - below->bpp) / (above->bpp - below->bpp);
}

void OpenCompare()
{
    LabForm->Rates->CompareButton->click();
    QVERIFY(QTest::qWaitForWindowExposed(LabForm->Compare));
}

void WaitForComparison()
{
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Compare->Computing(), 60000);
}

} // namespace

class tst_LabRate : public QObject {
    Q_OBJECT
private slots:
    void rateAsCountedHere_data();
    void rateAsCountedHere();
    void rateFollowsTheStepAndEveryClick();
    void quantizeListsAsTheBatch_data();
    void quantizeListsAsTheBatch();
    void refusals_data();
    void refusals();
    void comparisonAsTheBatch();
    void aClickDuringTheComparison_data();
    void aClickDuringTheComparison();
    void comparisonPicturesSave();
};

void tst_LabRate::rateAsCountedHere_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("otherReference");
    QTest::newRow("three levels, step 16") << 32 << 32 << 3 << "16" << false;
    QTest::newRow("three levels, step 7.5") << 32 << 32 << 3 << "7.5" << false;
    QTest::newRow("two levels of a wide picture, step 2.5") << 48 << 16 << 2 << "2.5" << false;
    QTest::newRow("one level, a fine step .5") << 16 << 16 << 1 << ".5" << false;
    QTest::newRow("no level: the pixels themselves, step 4") << 16 << 8 << 0 << "4" << false;
    QTest::newRow("a step above every value: 0 bits") << 16 << 16 << 2 << "5000" << false;
    QTest::newRow("two levels against another reference") << 32 << 16 << 2 << "12" << true;
}

// The rate shown is the rate counted here, for the plane and the step, and
// the line names its scale and its numbers.
void tst_LabRate::rateAsCountedHere()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, levels);
    QFETCH(QString, step);
    QFETCH(bool, otherReference);
    QTemporaryDir dir;
    const QImage picture = Scene(width, height, 3), other = Scene(width, height, 11);
    guitest::Windows w;
    ShowLab();
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    Click(QString(levels, 'H'));
    if (otherReference)
        LabForm->UseReference(testpics::SaveBmp(other, dir.filePath("ref.bmp")).toStdString());
    LabForm->Rates->Step->setText(step);
    WaitForRate();
    const Expected e = ExpectedRate(testpics::LevelsOf(picture), width, height, levels, step.toDouble(),
                                    otherReference ? testpics::LevelsOf(other) : std::vector<std::uint8_t>{});
    const auto& shown = *LabForm->Rates->ShownRate();
    QCOMPARE(LabForm->Rates->ShownStep(), step.toDouble());
    QVERIFY2(std::fabs(shown.rate.bitsPerPixel - e.bitsPerPixel) < 1e-12,
             qPrintable(QStringLiteral("%1 shown, %2 counted").arg(shown.rate.bitsPerPixel).arg(e.bitsPerPixel)));
    QVERIFY(std::fabs(shown.rate.pictureEntropy - e.pictureEntropy) < 1e-12);
    QCOMPARE(shown.rate.rawBitsPerPixel, 8.0);
    QVERIFY2(std::fabs(shown.error.exact.mse - e.mse) <= 1e-9 * std::max(1.0, e.mse),
             qPrintable(QStringLiteral("%1 shown, %2 counted").arg(shown.error.exact.mse).arg(e.mse)));
    QVERIFY(std::fabs(shown.error.eightBit.mse - e.mse8) <= 1e-9 * std::max(1.0, e.mse8));
    const QString line = LabForm->Rates->RateLine->text();
    QVERIFY2(line.contains(QStringLiteral("orthonormal")), qPrintable(line));
    QVERIFY2(line.contains(otherReference ? QStringLiteral("against \"ref.bmp\"")
                                          : QStringLiteral("against the opened picture \"p.bmp\"")),
             qPrintable(line));
    QVERIFY2(line.contains(QString::number(e.bitsPerPixel, 'f', 4) + QStringLiteral(" bits per pixel")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("own entropy ") + QString::number(e.pictureEntropy, 'f', 4)), qPrintable(line));
    if (e.bitsPerPixel > 0)
        QVERIFY2(line.contains(QString::number(8 / e.bitsPerPixel, 'f', 2) + QStringLiteral(" : 1")), qPrintable(line));
    else
        QVERIFY2(line.contains(QStringLiteral("∞ (every symbol is 0)")), qPrintable(line));
    QVERIFY2(line.contains(QStringLiteral("PSNR ") + QString::number(10 * std::log10(255.0 * 255.0 / e.mse), 'g', 4)),
             qPrintable(line));
    QVERIFY(w.TakeBoxes().isEmpty());
}

// A new step or a click is measured afresh; a rate of the plane before is
// never left showing, and a step being typed wrong says why in the line.
void tst_LabRate::rateFollowsTheStepAndEveryClick()
{
    QTemporaryDir dir;
    const QImage picture = Scene(32, 32, 5);
    const auto grays = testpics::LevelsOf(picture);
    guitest::Windows w;
    ShowLab();
    QVERIFY(LabForm->Rates->RateLine->text().contains(QStringLiteral("no picture open")));
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    LabForm->Rates->Step->setText(QStringLiteral("8"));
    WaitForRate();
    QCOMPARE(LabForm->Rates->ShownRate()->rate.bitsPerPixel, ExpectedRate(grays, 32, 32, 0, 8).bitsPerPixel);
    for (int levels = 1; levels <= 3; ++levels) {
        Form1->HAAR->click();
        // Asked again at once: nothing of the plane before shows meanwhile.
        QVERIFY(!LabForm->Rates->ShownRate() || !LabForm->Rates->Computing());
        WaitForRate();
        QVERIFY(std::fabs(LabForm->Rates->ShownRate()->rate.bitsPerPixel - ExpectedRate(grays, 32, 32, levels, 8).bitsPerPixel)
                < 1e-12);
    }
    LabForm->Rates->Step->setText(QStringLiteral("2,5"));
    QVERIFY(!LabForm->Rates->ShownRate());
    QVERIFY2(LabForm->Rates->RateLine->text().contains(QStringLiteral("is not one")),
             qPrintable(LabForm->Rates->RateLine->text()));
    LabForm->Rates->Step->setText(QStringLiteral("3"));
    WaitForRate();
    QVERIFY(std::fabs(LabForm->Rates->ShownRate()->rate.bitsPerPixel - ExpectedRate(grays, 32, 32, 3, 3).bitsPerPixel)
            < 1e-12);
    // Where no thread can start, the window computes the same itself.
    LabForm->Rates->RefuseThreads(true);
    LabForm->Rates->Step->setText(QStringLiteral("12"));
    QVERIFY(LabForm->Rates->ShownRate());
    QVERIFY(std::fabs(LabForm->Rates->ShownRate()->rate.bitsPerPixel - ExpectedRate(grays, 32, 32, 3, 12).bitsPerPixel)
            < 1e-12);
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_LabRate::quantizeListsAsTheBatch_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("step");
    QTest::addColumn<bool>("hex");
    QTest::newRow("two levels, step 16") << 16 << 16 << 2 << "16" << false;
    QTest::newRow("three levels, step 2.5, hexadecimal") << 32 << 24 << 3 << "2.5" << true;
    QTest::newRow("odd sizes, one level, step 7") << 13 << 9 << 1 << "7" << false;
    QTest::newRow("no level: the picture quantized, step 10") << 10 << 6 << 0 << "10" << false;
}

// "Quantize" lists the plane in "1.txt" exactly as vantorel-batch's
// quantize= does after the same levels, and the memo shows it.
void tst_LabRate::quantizeListsAsTheBatch()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, levels);
    QFETCH(QString, step);
    QFETCH(bool, hex);
    QTemporaryDir dir, batchDir;
    const QImage picture = Scene(width, height, 9);
    const QString path = testpics::SaveBmp(picture, dir.filePath("p.bmp"));
    testpics::SaveBmp(picture, batchDir.filePath("p.bmp"));
    QStringList args;
    if (hex)
        args << QStringLiteral("--hex");
    args << QStringLiteral("p.bmp");
    for (int i = 0; i < levels; ++i)
        args << QStringLiteral("haar");
    args << QStringLiteral("quantize=") + step;
    QVERIFY(RunBatch(args, batchDir.path()));

    guitest::Windows w;
    w.Open(path);
    (hex ? Form1->Radio2 : Form1->Radio1)->setChecked(true);
    Click(QString(levels, 'H'));
    const auto generation = Bench.Generation;
    ShowLab();
    QVERIFY(QTest::qWaitForWindowActive(LabForm));
    LabForm->Rates->Step->setText(step);
    QTest::keyClick(LabForm, Qt::Key_Q, Qt::AltModifier);
    // A mnemonic clicks the button a moment later, as a user sees it pressed.
    QTRY_COMPARE(Bench.Generation, generation + 1);
    QVERIFY(w.TakeBoxes().isEmpty());
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    QCOMPARE(listing, testpics::ReadFile(batchDir.filePath("1.txt")));
    QCOMPARE(Form1->Memo1->Lines()->Text(), QString::fromLatin1(listing).remove('\r'));
    // Enter in the step quantizes too: once more at the same step.
    QTest::keyClick(LabForm->Rates->Step, Qt::Key_Return);
    QCOMPARE(Bench.Generation, generation + 2);
}

void tst_LabRate::refusals_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("button"); // the object name clicked
    QTest::addColumn<QString>("field");  // the field typed into first
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says");
    QTest::newRow("Quantize before any picture") << false << "Quantize" << "Step" << "16" << "Open a picture first";
    QTest::newRow("a step of 0") << true << "Quantize" << "Step" << "0" << "must be above 0";
    QTest::newRow("a negative step") << true << "Quantize" << "Step" << "-2" << "is not one";
    QTest::newRow("a comma for the point") << true << "Quantize" << "Step" << "2,5" << "is not one";
    QTest::newRow("no step") << true << "Quantize" << "Step" << "" << "is not one";
    QTest::newRow("a comparison before any picture") << false << "CompareTransforms" << "" << ""
                                                     << "no picture to compare the transforms on yet: open one first";
    QTest::newRow("levels beyond the picture's size") << true << "CompareNow" << "Levels" << "5"
                                                      << "takes at most 4 levels on this 16 × 24 picture";
    QTest::newRow("levels that are no count") << true << "CompareNow" << "Levels" << "two" << "two";
    QTest::newRow("no level at all") << true << "CompareNow" << "Levels" << "0" << "0";
    QTest::newRow("a rate of 0 for the pictures") << true << "CompareNow" << "PictureRate" << "0"
                                                  << "must be a positive decimal number of bits per pixel";
}

// Each refusal is one information box naming what is wrong, and nothing
// changes: not the planes, "1.txt" or the comparison shown.
void tst_LabRate::refusals()
{
    QFETCH(bool, open);
    QFETCH(QString, button);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    guitest::Windows w;
    if (open) {
        w.Open(testpics::SaveBmp(Scene(16, 24, 2), dir.filePath("p.bmp")));
        Form1->HAAR->click();
    }
    ShowLab();
    CompareWindow* compare = LabForm->Compare;
    if (button == "CompareNow") {
        OpenCompare();
        WaitForComparison();
        QVERIFY(!compare->Shown().curves.empty());
    }
    QVERIFY(w.TakeBoxes().isEmpty());
    const auto bench = Bench;
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    const auto finished = compare->Worker().Finished();
    if (!field.isEmpty())
        (field == "Step" ? LabForm->Rates->Step : LabForm->Compare->findChild<QLineEdit*>(field))->setText(text);
    QWidget* in = button == "CompareNow" ? static_cast<QWidget*>(compare) : LabForm;
    in->findChild<TButton*>(button)->click();
    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes[0].error);
    QVERIFY2(boxes[0].text.contains(says), qPrintable(boxes[0].text));
    QCOMPARE(Bench.CoefPlane, bench.CoefPlane);
    QCOMPARE(Bench.Generation, bench.Generation);
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), listing);
    if (button == "CompareTransforms")
        QVERIFY(!compare->isVisible());
    // No comparison started again, the one shown kept.
    QTest::qWait(50);
    QCOMPARE(compare->Worker().Finished(), finished);
    QVERIFY(!compare->Computing());
    QCOMPARE(compare->Shown().curves.empty(), button != "CompareNow");
}

// The four curves are vantorel-batch's compare= rows, and the table's PSNR
// at 0.25, 0.5, 1 and 2 bpp is their interpolation done here.
void tst_LabRate::comparisonAsTheBatch()
{
    QTemporaryDir dir, batchDir;
    const QImage picture = Scene(40, 32, 4);
    const QString path = testpics::SaveBmp(picture, dir.filePath("p.bmp"));
    testpics::SaveBmp(picture, batchDir.filePath("p.bmp"));
    QVERIFY(RunBatch({QStringLiteral("p.bmp"), QStringLiteral("haar"), QStringLiteral("haar"),
                      QStringLiteral("compare=c.csv")},
                     batchDir.path()));
    const auto csv = ReadCompareCsv(batchDir.filePath("c.csv"));
    QCOMPARE(csv.size(), std::size_t(4));

    guitest::Windows w;
    w.Open(path);
    Click(QStringLiteral("HH"));
    ShowLab();
    OpenCompare();
    WaitForComparison();
    const CompareResult& shown = LabForm->Compare->Shown();
    QCOMPARE(shown.curves.size(), std::size_t(4));
    QCOMPARE(LabForm->Compare->Table->rowCount(), 4);
    for (std::size_t t = 0; t < shown.curves.size(); ++t) {
        const QString name = QString::fromLatin1(lab::TransformName(shown.curves[t].transform).data());
        const auto& rows = csv.at(name);
        const auto& points = shown.curves[t].points;
        QCOMPARE(points.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(points[i].step, rows[i].step);
            QCOMPARE(points[i].bitsPerPixel, rows[i].bpp);
            QCOMPARE(points[i].error.exact.mse, rows[i].mse);
        }
        QCOMPARE(LabForm->Compare->Table->item(int(t), 0)->text(), name);
        for (std::size_t k = 0; k < CompareWindow::TableRates().size(); ++k) {
            const std::optional<double> psnr = Interpolated(rows, CompareWindow::TableRates()[k]);
            const QString cell = LabForm->Compare->Table->item(int(t), int(k + 1))->text();
            if (!psnr) {
                QCOMPARE(cell, QStringLiteral("—"));
                continue;
            }
            QVERIFY2(std::fabs(cell.toDouble() - *psnr) <= 0.0051,
                     qPrintable(QStringLiteral("%1 at %2 bpp: %3 shown, %4 here")
                                    .arg(name)
                                    .arg(CompareWindow::TableRates()[k])
                                    .arg(cell)
                                    .arg(*psnr)));
        }
        // Its pictures are those of its point nearest 1 bpp, at the picture's size.
        const ComparePicture& p = shown.pictures[t];
        const auto nearest = std::min_element(rows.begin(), rows.end(), [](const CsvPoint& a, const CsvPoint& b) {
            return std::fabs(a.bpp - 1) < std::fabs(b.bpp - 1);
        });
        QCOMPARE(p.point.step, nearest->step);
        QCOMPARE(p.reconstruction.size(), picture.size());
        QCOMPARE(p.difference.size(), picture.size());
        QVERIFY(LabForm->Compare->Captions[t]->text().contains(QString::number(nearest->bpp, 'f', 3) + " bpp"));
    }
    // The 5/3's first point is lossless, below the pixels' own entropy.
    const auto& cdf53 = csv.at(QStringLiteral("cdf53"));
    QVERIFY(std::isinf(cdf53.front().psnr));
    QVERIFY(cdf53.front().bpp < shown.pictureEntropy);
    QVERIFY(LabForm->Compare->TableNote->text().contains(QStringLiteral("interpolated")));
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_LabRate::aClickDuringTheComparison_data()
{
    QTest::addColumn<QString>("click");
    QTest::newRow("another picture opened") << "open";
    QTest::newRow("another reference chosen") << "reference";
    QTest::newRow("the opened picture as the reference again") << "opened";
    QTest::newRow("a level more: the plane's levels") << "haar";
}

// A click that changes the picture, the reference or the levels while the
// curves are computed stops them: what shows is the comparison asked for
// after the click, never the one before.
void tst_LabRate::aClickDuringTheComparison()
{
    QFETCH(QString, click);
    QTemporaryDir dir;
    const QImage first = Scene(32, 32, 1), second = Scene(32, 32, 2), other = Scene(32, 32, 6);
    const QString firstPath = testpics::SaveBmp(first, dir.filePath("a.bmp"));
    const QString secondPath = testpics::SaveBmp(second, dir.filePath("b.bmp"));
    const QString refPath = testpics::SaveBmp(other, dir.filePath("ref.bmp"));
    guitest::Windows w;
    std::atomic<bool> hold{true}, held{false};
    LabForm->Compare->Worker().BeforeEachPoint = [&](std::uint64_t, std::size_t) {
        while (hold.load()) {
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    int shownTimes = 0;
    LabForm->Compare->OnShown = [&] { ++shownTimes; };
    w.Open(firstPath);
    Form1->HAAR->click();
    if (click == "opened")
        LabForm->UseReference(refPath.toStdString());
    ShowLab();
    OpenCompare();
    QTRY_VERIFY_WITH_TIMEOUT(held.load(), 20000);
    QVERIFY(LabForm->Compare->Computing());
    QStringList args{QStringLiteral("a.bmp"), QStringLiteral("haar")};
    if (click == "open") {
        w.Open(secondPath);
        Form1->HAAR->click();
        args[0] = QStringLiteral("b.bmp");
    } else if (click == "reference") {
        LabForm->UseReference(refPath.toStdString());
        args.prepend(QStringLiteral("ref.bmp"));
        args.prepend(QStringLiteral("--ref"));
    } else if (click == "opened") {
        LabForm->OpenedPicture->click();
    } else {
        Form1->HAAR->click();
        args << QStringLiteral("haar");
    }
    // Still held: the first comparison shows nothing, now or later.
    QVERIFY(LabForm->Compare->Computing());
    QVERIFY(LabForm->Compare->Shown().curves.empty());
    hold = false;
    WaitForComparison();
    QCOMPARE(shownTimes, 1);
    QCOMPARE(LabForm->Compare->ShownVersion(), LabForm->ReferenceVersion());
    QVERIFY(RunBatch(args << QStringLiteral("compare=c.csv"), dir.path()));
    const auto csv = ReadCompareCsv(dir.filePath("c.csv"));
    for (const auto& curve : LabForm->Compare->Shown().curves) {
        const auto& rows = csv.at(QString::fromLatin1(lab::TransformName(curve.transform).data()));
        QCOMPARE(curve.points.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            QCOMPARE(curve.points[i].error.exact.mse, rows[i].mse);
    }
    QVERIFY(w.TakeBoxes().isEmpty());
}

// Each picture of the comparison saves as the viewers' pictures do: the
// whole picture at 1:1, in the format its name asks for.
void tst_LabRate::comparisonPicturesSave()
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QImage picture = Scene(24, 16, 8);
    guitest::Windows w;
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    ShowLab();
    OpenCompare();
    WaitForComparison();
    const auto saves = [](QLabel* label) {
        for (QAction* a : label->actions())
            if (a->objectName() == QStringLiteral("SavePicture"))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    for (const bool difference : {false, true}) {
        const QString name = dir.filePath(difference ? "d.bmp" : "r.png");
        w.AnswerOpenDialog(name);
        QAction* save = saves((difference ? LabForm->Compare->Differences : LabForm->Compare->Reconstructions)[2]);
        QVERIFY(save);
        save->trigger();
        QVERIFY(w.TakeBoxes().isEmpty());
        const QImage saved(name);
        QCOMPARE(saved.size(), picture.size());
        const QImage held = LabForm->Compare->PictureHeld(2, difference).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), held);
    }
}

QTEST_MAIN(tst_LabRate)
#include "tst_labrate.moc"
