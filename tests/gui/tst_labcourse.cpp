// The wavelet lab as a wavelet course runs it, through the window as the
// program starts it: the best N-term keep and the listed-value keep, T on
// either scale, σ̂ and the thresholds from the noise, per-band T, and the
// threshold sweep. Every control is reached by its caption. The window's
// listings and numbers are those of vantorel-batch for the same picture and
// operations (byte for byte, number for number); σ̂ and the keep's ranking
// are pinned against computations written here from the plane's cells.
#include "app/MainWindow.h"
#include "app/SourceViewer.h"
#include "app/lab/LabForm.h"
#include "app/lab/LabPlots.h"
#include "app/lab/LabSweep.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"
#include "support/Programs.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QXYSeries>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

// A 32 x 32 picture of a slope with noise on it (a fixed sequence, so each
// run is the same): something for σ̂ to find, and a scene under it.
QImage NoisySlope(int n = 32, std::uint32_t seed = 7)
{
    std::vector<std::uint8_t> levels;
    std::uint32_t x = seed;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            x = x * 1664525u + 1013904223u;
            const int noise = int((x >> 24) % 41) - 20;
            levels.push_back(std::uint8_t(std::clamp(40 + 5 * r + 2 * c + noise, 0, 255)));
        }
    return testpics::Gray(n, n, levels);
}

// The widget under the lab whose accessible name is `caption`; exactly one.
template <class W> W* ByCaption(const QString& caption)
{
    W* found = nullptr;
    int count = 0;
    for (W* w : LabForm->findChildren<W*>())
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            a && a->text(QAccessible::Name) == caption)
            found = w, ++count;
    if (count != 1) {
        qWarning("%d controls named \"%s\" in the lab", count, qPrintable(caption));
        for (W* w : LabForm->findChildren<W*>())
            if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w))
                qWarning("  %s: %s", qPrintable(w->objectName()), qPrintable(a->text(QAccessible::Name)));
    }
    return count == 1 ? found : nullptr;
}

QAbstractButton* Button(const QString& caption)
{
    return ByCaption<QAbstractButton>(caption);
}

QLineEdit* Field(const QString& caption)
{
    return ByCaption<QLineEdit>(caption);
}

void ShowLab()
{
    LabForm->ShowInFront();
    QVERIFY(QTest::qWaitForWindowExposed(LabForm));
}

void WaitForSweep()
{
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->SweepPlot->SweepComputing() && LabForm->SweepPlot->ShownSweep(), 30000);
}

// vantorel-batch run in `dir` on p.bmp: its 1.txt goes to `dir`/batch.
testprograms::Outcome Batch(const QString& dir, const QStringList& args)
{
    QDir(dir).mkpath(QStringLiteral("batch"));
    return testprograms::RunWithoutDisplay(QStringLiteral(VANTOREL_BATCH),
                                           QStringList{QStringLiteral("--out"), QStringLiteral("batch")} + args, dir);
}

// A CSV file's rows after the header, each a list of numbers ("inf" too).
std::vector<std::vector<double>> CsvNumbers(const QByteArray& text, QStringList* names = nullptr)
{
    std::vector<std::vector<double>> rows;
    const QList<QByteArray> lines = text.trimmed().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        std::vector<double> row;
        const QList<QByteArray> fields = lines[i].split(',');
        for (qsizetype f = 0; f < fields.size(); ++f) {
            if (f == 0 && names && !fields[f].isEmpty() && std::isalpha(fields[f][0])) {
                *names << QString::fromLatin1(fields[f]);
                continue;
            }
            row.push_back(fields[f] == "inf" ? INFINITY : fields[f].toDouble());
        }
        rows.push_back(row);
    }
    return rows;
}

// σ̂ from the listed HH1 cells of a plane of levels (the 32 x 32 picture's
// working plane, its stride `stride`): median of 2 |v| over the cells not
// 0, the mean of the two middle ones for an even count, over z.
double SigmaByHand(const std::vector<float>& plane, int stride, int n)
{
    std::vector<double> m;
    for (int r = n / 2; r < n; ++r)
        for (int c = n / 2; c < n; ++c)
            if (const float v = plane[std::size_t(r) * std::size_t(stride) + std::size_t(c)]; v != 0)
                m.push_back(2 * std::fabs(double(v)));
    std::sort(m.begin(), m.end());
    const std::size_t h = m.size() / 2;
    const double median = m.size() % 2 ? m[h] : (m[h - 1] + m[h]) / 2;
    return median / 0.6744897501960817;
}

} // namespace

class tst_LabCourse : public QObject {
    Q_OBJECT
private slots:
    void keysOfTheNewControls();
    void sameListingAsBatch_data();
    void sameListingAsBatch();
    void curveAsBatch();
    void noiseAndSweepAsBatch_data();
    void noiseAndSweepAsBatch();
    void bestNTermRanksByOrthonormalMagnitude();
    void sweepOfAnOlderPlaneIsNeverShown();
    void refusals_data();
    void refusals();
};

// The new controls' keys: each mnemonic reaches its control.
void tst_LabCourse::keysOfTheNewControls()
{
    guitest::Windows w;
    ShowLab();
    QVERIFY(QTest::qWaitForWindowActive(LabForm));
    QTest::keyClick(LabForm, Qt::Key_I, Qt::AltModifier);
    QTRY_VERIFY(Button(QStringLiteral("Keep largest listed values %"))->isChecked());
    QCOMPARE(LabForm->Amount->accessibleName(), QStringLiteral("P (%):"));
    // The keeps name their scale: the scale of T is for T alone.
    QVERIFY(!Button(QStringLiteral("Orthonormal"))->isEnabled());
    QTest::keyClick(LabForm, Qt::Key_H, Qt::AltModifier);
    QTRY_VERIFY(Button(QStringLiteral("Orthonormal"))->isEnabled());
    QVERIFY(Button(QStringLiteral("Listed values"))->isChecked());
    QTest::keyClick(LabForm, Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(Button(QStringLiteral("Orthonormal"))->isChecked());
    QVERIFY(Button(QStringLiteral("Hard threshold"))->isChecked());
    QTest::keyClick(LabForm, Qt::Key_V, Qt::AltModifier);
    QTRY_VERIFY(Button(QStringLiteral("Listed values"))->isChecked());
    QTest::keyClick(LabForm, Qt::Key_W, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), Field(QStringLiteral("Known σ:")));
    QTest::keyClick(LabForm, Qt::Key_N, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), Field(QStringLiteral("Per-band T:")));
    QVERIFY(Button(QStringLiteral("Universal")));
    QVERIFY(Button(QStringLiteral("BayesShrink")));
    QVERIFY(Button(QStringLiteral("Apply per band")));
    QVERIFY(ByCaption<QWidget>(QStringLiteral("PSNR against T")));
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_LabCourse::sameListingAsBatch_data()
{
    // The window's rule ("Hard threshold", "Keep largest %", ...), its
    // scale, its number, the σ typed, the button; then vantorel-batch's.
    QTest::addColumn<QString>("rule");
    QTest::addColumn<bool>("orthonormal");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("sigma");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("batch");
    QTest::addColumn<QString>("counts"); // the start of the counts line
    const QString apply = QStringLiteral("Apply");
    QTest::newRow("keep=10") << "Keep largest %" << true << "10" << "" << apply << QStringList{"keep=10"}
                             << "Keep largest 10%: K = 101 of 1008 details, the K-th largest magnitude is ";
    QTest::newRow("keep-listed=10") << "Keep largest listed values %" << false << "10" << "" << apply
                                    << QStringList{"keep-listed=10"}
                                    << "Keep largest listed values 10%: K = 101 of 1008 details";
    QTest::newRow("threshold-orthonormal=30") << "Hard threshold" << true << "30" << "" << apply
                                              << QStringList{"threshold-orthonormal=30"}
                                              << "Hard threshold T = 30 on the orthonormal scale (in listed values: "
                                                 "15 at level 1, 7.5 at level 2, 3.75 at level 3)";
    QTest::newRow("soft-orthonormal=12.5") << "Soft threshold" << true << "12.5" << "" << apply
                                           << QStringList{"soft-orthonormal=12.5"}
                                           << "Soft threshold T = 12.5 on the orthonormal scale";
    QTest::newRow("threshold=30, listed") << "Hard threshold" << false << "30" << "" << apply
                                          << QStringList{"threshold=30"} << "Hard threshold T = 30 in listed values";
    QTest::newRow("universal=hard") << "Hard threshold" << false << "" << "" << "Universal"
                                    << QStringList{"universal=hard"} << "Universal hard threshold T = ";
    QTest::newRow("universal=soft") << "Soft threshold" << false << "" << "" << "Universal"
                                    << QStringList{"universal=soft"} << "Universal soft threshold T = ";
    QTest::newRow("bayes=hard") << "Hard threshold" << false << "" << "" << "BayesShrink"
                                << QStringList{"bayes=hard"} << "BayesShrink hard thresholds on the orthonormal scale";
    QTest::newRow("bayes=soft") << "Soft threshold" << false << "" << "" << "BayesShrink"
                                << QStringList{"bayes=soft"} << "BayesShrink soft thresholds on the orthonormal scale";
    // σ = 12 typed: the universal T is 12 √(2 ln 1024) = 44.6796...
    QTest::newRow("--sigma 12 universal=soft") << "Soft threshold" << false << "" << "12" << "Universal"
                                               << QStringList{"--sigma", "12", "universal=soft"}
                                               << "Universal soft threshold T = 44.6796 on the orthonormal scale "
                                                  "(σ = 12, typed";
    QTest::newRow("--sigma 3.5 bayes=soft") << "Soft threshold" << false << "" << "3.5" << "BayesShrink"
                                            << QStringList{"--sigma", "3.5", "bayes=soft"}
                                            << "BayesShrink soft thresholds on the orthonormal scale (σ = 3.5, typed";
    // One T typed for every band is the orthonormal threshold.
    QTest::newRow("per band, every band 30 = threshold-orthonormal=30")
        << "Hard threshold" << false << "HL1=30,LH1=30,HH1=30,hl2=30, LH2 = 30,HH2=30,HL3=30,LH3=30,HH3=30" << ""
        << "Apply per band" << QStringList{"threshold-orthonormal=30"}
        << "Per-band hard thresholds on the orthonormal scale: HL1 30, LH1 30, HH1 30, HL2 30";
    QTest::newRow("per band, soft, every band 12.5 = soft-orthonormal=12.5")
        << "Soft threshold" << false << "HL1=12.5,LH1=12.5,HH1=12.5,HL2=12.5,LH2=12.5,HH2=12.5,HL3=12.5,LH3=12.5,HH3=12.5"
        << "" << "Apply per band" << QStringList{"soft-orthonormal=12.5"} << "Per-band soft thresholds";
}

// Three levels and one rule in the window, and the same in vantorel-batch:
// the same 1.txt byte for byte (and the window's memo); the counts line
// names the scale.
void tst_LabCourse::sameListingAsBatch()
{
    QFETCH(QString, rule);
    QFETCH(bool, orthonormal);
    QFETCH(QString, amount);
    QFETCH(QString, sigma);
    QFETCH(QString, button);
    QFETCH(QStringList, batch);
    QFETCH(QString, counts);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(NoisySlope(), dir.filePath("p.bmp")));
    for (int i = 0; i < 3; ++i)
        Form1->HAAR->click();
    ShowLab();
    Button(rule)->click();
    if (!rule.startsWith(QLatin1String("Keep")))
        Button(orthonormal ? QStringLiteral("Orthonormal") : QStringLiteral("Listed values"))->click();
    Field(QStringLiteral("Known σ:"))->setText(sigma);
    if (button == QLatin1String("Apply"))
        LabForm->Amount->setText(amount);
    else if (button == QLatin1String("Apply per band"))
        Field(QStringLiteral("Per-band T:"))->setText(amount);
    const auto generation = Bench.Generation;
    Button(button)->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(Bench.Generation, generation + 1);
    QVERIFY2(LabForm->Counts->text().startsWith(counts), qPrintable(LabForm->Counts->text()));

    QStringList args = batch;
    const qsizetype at = args.startsWith(QStringLiteral("--sigma")) ? 2 : 0;
    args.insert(at, QStringLiteral("p.bmp"));
    for (int i = 0; i < 3; ++i)
        args.insert(at + 1, QStringLiteral("haar"));
    args << QStringLiteral("error=error.csv");
    const auto run = Batch(dir.path(), args);
    QVERIFY2(run.status == 0, run.err.constData());
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    QVERIFY(!listing.isEmpty());
    QCOMPARE(listing, testpics::ReadFile(dir.filePath("batch/1.txt")));
    QCOMPARE(Form1->Memo1->Lines()->Text(), QString::fromLatin1(listing).remove('\r'));
    // The error line's MSE and PSNR are error='s, as the line rounds them.
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Computing(), 20000);
    const auto error = CsvNumbers(testpics::ReadFile(dir.filePath("error.csv")));
    QVERIFY2(LabForm->ErrorLine->text().contains(QStringLiteral(": MSE %1 · PSNR %2 dB")
                                                     .arg(QString::number(error[0][0], 'g', 6),
                                                          QString::number(error[0][1], 'f', 2))),
             qPrintable(LabForm->ErrorLine->text()));
}

// The curve follows "Keep largest %": its data is curve='s, byte for byte.
void tst_LabCourse::curveAsBatch()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(NoisySlope(), dir.filePath("p.bmp")));
    ShowLab();
    for (int i = 0; i < 3; ++i)
        Form1->HAAR->click();
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->LabPlots->CurveComputing() && !LabForm->LabPlots->ShownCurve().empty(), 30000);
    const auto run = Batch(dir.path(), {"p.bmp", "haar", "haar", "haar", "curve=curve.csv"});
    QVERIFY2(run.status == 0, run.err.constData());
    QCOMPARE(QByteArray::fromStdString(LabForm->LabPlots->CurveData()), testpics::ReadFile(dir.filePath("curve.csv")));
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_LabCourse::noiseAndSweepAsBatch_data()
{
    QTest::addColumn<QString>("sigma");
    QTest::newRow("σ̂ estimated") << "";
    QTest::newRow("σ = 6 typed") << "6";
}

// σ̂ (against the median worked here), noise= and sweep= against the
// window's line and plot: the same σ, the same T and the same errors; the
// best T of each rule marked; the universal T and BayesShrink's as points.
void tst_LabCourse::noiseAndSweepAsBatch()
{
    QFETCH(QString, sigma);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(NoisySlope(), dir.filePath("p.bmp")));
    ShowLab();
    for (int i = 0; i < 3; ++i)
        Form1->HAAR->click();
    Field(QStringLiteral("Known σ:"))->setText(sigma);
    WaitForSweep();
    QTRY_VERIFY(LabForm->ShownSigma().has_value());
    const double byHand =
        SigmaByHand(std::vector<float>(Bench.CoefPlane.begin(), Bench.CoefPlane.end()), int(Bench.CoefStride()), 32);
    QVERIFY2(std::fabs(*LabForm->ShownSigma() - byHand) < 1e-12 * byHand,
             qPrintable(QStringLiteral("%1 against %2").arg(*LabForm->ShownSigma()).arg(byHand)));
    const QString line = LabForm->NoiseLine->text();
    QVERIFY2(line.startsWith(QStringLiteral("Noise σ̂ = %1 gray levels on the orthonormal scale, from HH1 (in listed "
                                            "values: %2 at level 1, ")
                                 .arg(QString::number(byHand, 'g', 6), QString::number(byHand / 2, 'g', 6))),
             qPrintable(line));
    QCOMPARE(line.contains(QStringLiteral("the σ typed, 6 gray levels")), !sigma.isEmpty());

    QStringList args{QStringLiteral("p.bmp"), QStringLiteral("haar"), QStringLiteral("haar"), QStringLiteral("haar"),
                     QStringLiteral("noise=noise.csv"), QStringLiteral("sweep=sweep.csv")};
    if (!sigma.isEmpty())
        args = QStringList{QStringLiteral("--sigma"), sigma} + args;
    const auto run = Batch(dir.path(), args);
    QVERIFY2(run.status == 0, run.err.constData());
    QStringList bands;
    const auto noise = CsvNumbers(testpics::ReadFile(dir.filePath("noise.csv")), &bands);
    QCOMPARE(bands, (QStringList{"HL3", "LH3", "HH3", "HL2", "LH2", "HH2", "HL1", "LH1", "HH1"}));
    const auto& shown = *LabForm->SweepPlot->ShownSweep();
    const double used = sigma.isEmpty() ? byHand : 6.0;
    QCOMPARE(shown.sigma, noise[0][0]);
    QVERIFY(std::fabs(shown.sigma - used) < 1e-12 * used);
    // The universal T: σ √(2 ln N) for the 1024 pixels, the point's T.
    QVERIFY(std::fabs(noise[0][1] - used * std::sqrt(2 * std::log(1024.0))) < 1e-9);
    QCOMPARE(shown.universalHard.threshold, noise[0][1]);
    const auto sweep = CsvNumbers(testpics::ReadFile(dir.filePath("sweep.csv")));
    // BayesShrink's point stands at HH1's T, or at the sweep's end where
    // HH1 is zeroed whole (inf).
    QCOMPARE(shown.bayesHard.threshold, std::isinf(noise[8][2]) ? sweep.back()[0] : noise[8][2]);
    QCOMPARE(shown.rows.size(), sweep.size());
    QVERIFY(sweep.size() >= 21);
    QCOMPARE(sweep.front()[0], 0.0);
    QVERIFY(sweep.back()[0] >= 4 * used);
    std::size_t bestHard = 0, bestSoft = 0;
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        const auto& r = shown.rows[i];
        QCOMPARE(r.threshold, sweep[i][0]);
        QCOMPARE(r.hard.mse, sweep[i][1]);
        QCOMPARE(r.soft.mse, sweep[i][3]);
        if (sweep[i][1] < sweep[bestHard][1])
            bestHard = i;
        if (sweep[i][3] < sweep[bestSoft][3])
            bestSoft = i;
    }
    // The best T of each rule is marked: the least MSE of the batch's rows.
    const auto series = LabForm->SweepPlot->SweepView->chart()->series();
    QCOMPARE(series.size(), 6);
    auto* markHard = qobject_cast<QXYSeries*>(series[2]);
    auto* markSoft = qobject_cast<QXYSeries*>(series[3]);
    QCOMPARE(markHard->count(), 1);
    QCOMPARE(markHard->at(0).x(), sweep[bestHard][0]);
    QCOMPARE(markSoft->at(0).x(), sweep[bestSoft][0]);
    const QString summary = LabForm->SweepPlot->SweepSummary->text();
    QVERIFY2(summary.contains(QStringLiteral("best hard T = %1 (").arg(sweep[bestHard][0], 0, 'g', 6))
                 && summary.contains(QStringLiteral("best soft T = %1 (").arg(sweep[bestSoft][0], 0, 'g', 6)),
             qPrintable(summary));
    // Universal and BayesShrink, hard and soft: two points each.
    QCOMPARE(qobject_cast<QXYSeries*>(series[4])->count(), 2);
    QCOMPARE(qobject_cast<QXYSeries*>(series[5])->count(), 2);
    QVERIFY(w.TakeBoxes().isEmpty());
}

// Two levels of the 4 x 4 picture worked by hand: the orthonormal ranking
// keeps a level-2 detail the listed ranking drops. Details, listed (and
// orthonormal): LH2 -40.0625 (-160.25), HL2 -10.0625 (-40.25), HH2 0.0625
// (0.25); LH1 -20 x 3, -20.25 (-40 x 3, -40.5); HL1 -5 x 3, -5.25 (-10 x 3,
// -10.5); HH1 0 x 3, 0.25 (0.5). N = 15, 20 % is K = 3.
void tst_LabCourse::bestNTermRanksByOrthonormalMagnitude()
{
    QTemporaryDir dir;
    guitest::Windows w;
    const std::vector<std::uint8_t> levels{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 161};
    w.Open(testpics::SaveBmp(testpics::Gray(4, 4, levels), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->HAAR->click();
    ShowLab();
    const std::vector<float> before(Bench.CoefPlane.begin(), Bench.CoefPlane.end());
    const auto at = [&](int r, int c) { return Bench.CoefPlane[std::size_t(r) * Bench.CoefStride() + std::size_t(c)]; };
    // Best N-term: 160.25, 40.5, 40.25 are the three largest: LH2, LH1's
    // -20.25 and HL2 stay; the -20 of LH1 (40 each) go.
    Button(QStringLiteral("Keep largest %"))->click();
    LabForm->Amount->setText(QStringLiteral("20"));
    LabForm->Apply->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(LabForm->Counts->text(),
             QStringLiteral("Keep largest 20%: K = 3 of 15 details, the K-th largest magnitude is 40.25 on the "
                            "orthonormal scale (in listed values: 20.125 at level 1, 10.0625 at level 2); kept 3, "
                            "zeroed 12; %1% of the energy kept.")
                 .arg(LabForm->Counts->text().section(QStringLiteral("zeroed 12; "), 1).section(QLatin1Char('%'), 0, 0)));
    QCOMPARE(at(0, 1), -10.0625f); // HL2 kept
    QCOMPARE(at(3, 1), -20.25f);   // LH1's largest kept
    QCOMPARE(at(2, 0), 0.0f);      // LH1's -20 zeroed
    // Listed: 40.0625, 20.25, then 20 three times, all tied: five kept, and
    // HL2's 10.0625 goes.
    w.Open(dir.filePath("p.bmp"));
    Form1->HAAR->click();
    Form1->HAAR->click();
    QCOMPARE(std::vector<float>(Bench.CoefPlane.begin(), Bench.CoefPlane.end()), before);
    Button(QStringLiteral("Keep largest listed values %"))->click();
    LabForm->Amount->setText(QStringLiteral("20"));
    LabForm->Apply->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    QVERIFY2(LabForm->Counts->text().startsWith(
                 QStringLiteral("Keep largest listed values 20%: K = 3 of 15 details, the K-th largest magnitude is 20 "
                                "in listed values; kept 5, zeroed 10;")),
             qPrintable(LabForm->Counts->text()));
    QCOMPARE(at(0, 1), 0.0f);   // HL2 zeroed
    QCOMPARE(at(2, 0), -20.0f); // LH1's -20 kept
}

// A sweep held on its thread while a click changes the plane is never
// shown; the newer plane's is. A σ typed starts it again with that σ.
void tst_LabCourse::sweepOfAnOlderPlaneIsNeverShown()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(NoisySlope(), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<std::uint64_t> held{0};
    std::atomic<int> shown{0};
    LabForm->SweepPlot->Worker().BeforeEachRow = [&](std::uint64_t ticket, std::size_t done) {
        if (done != 0 || held.load() != 0)
            return;
        held = ticket;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
    };
    LabForm->SweepPlot->OnSweepShown = [&] { ++shown; };
    ShowLab();
    QTRY_VERIFY(held.load() != 0);
    QVERIFY(LabForm->SweepPlot->SweepComputing());
    QVERIFY(LabForm->SweepPlot->SweepProgress->isVisible());
    // The plane changes while the first sweep is held.
    Form1->HAAR->click();
    {
        const std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    WaitForSweep();
    QCOMPARE(shown.load(), 1);
    const auto& s = *LabForm->SweepPlot->ShownSweep();
    const vantorel::PlaneCopy now = vantorel::CopyPlane(Bench);
    QCOMPARE(s.sigma, vantorel::lab::EstimatedSigma(now));
    const auto rows = vantorel::lab::ThresholdSweep(now, testpics::LevelsOf(NoisySlope()),
                                                    vantorel::lab::SweepThresholds(s.sigma));
    QCOMPARE(s.rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        QCOMPARE(s.rows[i].hard.mse, rows[i].hard.mse);
    QVERIFY(!LabForm->SweepPlot->SweepProgress->isVisible());
    // A σ typed starts it again, for that σ.
    Field(QStringLiteral("Known σ:"))->setText(QStringLiteral("2.5"));
    QTRY_VERIFY_WITH_TIMEOUT(shown.load() == 2, 30000);
    QCOMPARE(LabForm->SweepPlot->ShownSweep()->sigma, 2.5);
    LabForm->SweepPlot->Worker().BeforeEachRow = nullptr;
    LabForm->SweepPlot->OnSweepShown = nullptr;
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_LabCourse::refusals_data()
{
    QTest::addColumn<QString>("picture"); // "noisy" or "flat"
    QTest::addColumn<QString>("sigma");
    QTest::addColumn<QString>("perBand");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("says");
    const QString positive = QStringLiteral("must be a positive decimal number");
    QTest::newRow("σ of letters") << "noisy" << "abc" << "" << "Universal" << positive;
    QTest::newRow("σ of 0") << "noisy" << "0" << "" << "BayesShrink" << positive;
    QTest::newRow("a negative σ") << "noisy" << "-2" << "" << "Universal" << positive;
    QTest::newRow("σ with an exponent") << "noisy" << "1e3" << "" << "BayesShrink" << positive;
    QTest::newRow("no level-1 HH cell that is not 0, universal")
        << "flat" << "" << "" << "Universal" << "has no cell of it that is not 0";
    QTest::newRow("no level-1 HH cell that is not 0, BayesShrink")
        << "flat" << "" << "" << "BayesShrink" << "has no cell of it that is not 0";
    QTest::newRow("a band the plane lacks") << "noisy" << "" << "HH1=3, HH4=2" << "Apply per band"
                                            << "The plane has no detail band \"HH4\"";
    QTest::newRow("the means") << "noisy" << "" << "LL3=2" << "Apply per band" << "LL3";
    QTest::newRow("a pair without =") << "noisy" << "" << "HH1 3" << "Apply per band" << "is not a band's threshold";
    QTest::newRow("nothing typed per band") << "noisy" << "" << " " << "Apply per band" << "Type a threshold for each band";
}

// Each bad input: one information box that says why, and nothing changes
// (the planes, 1.txt, the memo, the counts line).
void tst_LabCourse::refusals()
{
    QFETCH(QString, picture);
    QFETCH(QString, sigma);
    QFETCH(QString, perBand);
    QFETCH(QString, button);
    QFETCH(QString, says);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(picture == "flat" ? testpics::Gray(8, 8, std::vector<std::uint8_t>(64, 90)) : NoisySlope(),
                             dir.filePath("p.bmp")));
    for (int i = 0; i < 3; ++i)
        Form1->HAAR->click();
    ShowLab();
    Field(QStringLiteral("Known σ:"))->setText(sigma);
    Field(QStringLiteral("Per-band T:"))->setText(perBand);
    const auto bench = Bench;
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    const QString memo = Form1->Memo1->Lines()->Text();
    const QString counts = LabForm->Counts->text();
    Button(button)->click();
    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes[0].error);
    QVERIFY2(boxes[0].text.contains(says), qPrintable(boxes[0].text));
    QCOMPARE(Bench.CoefPlane, bench.CoefPlane);
    QCOMPARE(Bench.GrayPlane, bench.GrayPlane);
    QCOMPARE(Bench.Generation, bench.Generation);
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), listing);
    QCOMPARE(Form1->Memo1->Lines()->Text(), memo);
    QCOMPARE(LabForm->Counts->text(), counts);
}

QTEST_MAIN(tst_LabCourse)
#include "tst_labcourse.moc"
