// The wavelet lab's window with the three others, as the program starts
// them: how it is opened, Apply and Drop bands as clicks of the workbench
// (the plane, "1.txt", the memo, the status lines), what they refuse, the
// counts line, the statistics table and its copy, the error line and its
// reference, and the figures computed away from the window's thread: never
// shown for a plane a later click has changed, and computed on the window's
// thread where no thread can start. Planes and numbers of the 4 x 4 picture
// are worked out by hand (support/FourByFour.h); the table's rows are the
// core's StatisticsOf, which tests/core pins.
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "app/lab/LabForm.h"
#include "app/lab/LabPlots.h"
#include "support/Cells.h"
#include "support/FourByFour.h"
#include "support/GuiTest.h"
#include "support/ListingOracle.h"
#include "support/Pictures.h"
#include "support/ReferenceModel.h"
#include "workbench/Status.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

namespace {

// The 4 x 4 picture after one level, as an 8-wide plane (the working
// plane's stride) whose top-left 4 x 4 cells are `cells`.
std::vector<float> Plane8(const std::vector<float>& cells)
{
    std::vector<float> plane(8 * 8, 0.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            plane[std::size_t(r * 8 + c)] = cells[std::size_t(r * 4 + c)];
    return plane;
}

std::vector<float> TopLeft(int rows, int cols)
{
    return cells::TopLeft(Bench, rows, cols);
}

void ShowLab()
{
    LabForm->ShowInFront();
    QVERIFY(QTest::qWaitForWindowExposed(LabForm));
}

void WaitForFigures()
{
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Computing(), 20000);
}

void ChooseRule(vantorel::ThresholdRule rule)
{
    (rule == vantorel::ThresholdRule::Hard   ? LabForm->HardThreshold
     : rule == vantorel::ThresholdRule::Soft ? LabForm->SoftThreshold
                                             : LabForm->KeepLargest)
        ->setChecked(true);
}

void Apply(vantorel::ThresholdRule rule, const QString& amount)
{
    ChooseRule(rule);
    LabForm->Amount->setText(amount);
    LabForm->Apply->click();
}

// Whether the table shows the statistics of the plane as it is now, row by
// row and cell by cell.
QString TableDifference()
{
    const auto expected = vantorel::StatisticsOf(vantorel::CopyPlane(Bench));
    const auto& shown = LabForm->ShownStatistics();
    if (shown.size() != expected.size() || LabForm->Statistics->rowCount() != int(expected.size()))
        return QStringLiteral("%1 rows shown, %2 expected").arg(LabForm->Statistics->rowCount()).arg(expected.size());
    for (std::size_t r = 0; r < expected.size(); ++r) {
        const auto& e = expected[r];
        const auto& s = shown[r];
        if (s.name != e.name || s.block.top != e.block.top || s.block.left != e.block.left || s.block.rows != e.block.rows
            || s.block.columns != e.block.columns || s.min != e.min || s.max != e.max || s.mean != e.mean
            || s.zeros != e.zeros || s.energy != e.energy || s.energyPercent != e.energyPercent)
            return QStringLiteral("row %1 (%2) differs").arg(r).arg(QString::fromStdString(e.name));
        if (LabForm->Statistics->item(int(r), 0)->text() != QString::fromStdString(e.name)
            || LabForm->Statistics->item(int(r), 3)->text() != QString::number(e.block.rows))
            return QStringLiteral("row %1's cells differ").arg(r);
    }
    return {};
}

QMenu* MenuOf(QWidget* w)
{
    if (auto* memo = qobject_cast<TMemo*>(w))
        return memo->CreateContextMenu();
    return qobject_cast<TScrollBox*>(w)->CreateContextMenu();
}

// The gray levels of the picture that undoing the levels gives, against
// `reference`: mean square, largest difference.
struct Error {
    double mse = 0, largest = 0;
};
Error ErrorBetween(const std::vector<double>& picture, const std::vector<std::uint8_t>& reference)
{
    Error e;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const double d = picture[i] - reference[i];
        e.mse += d * d;
        e.largest = std::max(e.largest, std::fabs(d));
    }
    e.mse /= double(picture.size());
    return e;
}

QString PsnrWords(double mse)
{
    return mse == 0 ? QStringLiteral("∞") : QString::number(10 * std::log10(255.0 * 255.0 / mse), 'f', 2);
}

// The error line; the 8-bit picture's error after the exact one's (the
// same when the reconstruction holds whole gray levels).
QString ErrorWords(const QString& against, const Error& e, std::optional<Error> eightBit = std::nullopt)
{
    const Error b = eightBit.value_or(e);
    return QStringLiteral("Error of the reconstruction against %1: MSE %2 · PSNR %3 dB · largest error %4; of its "
                          "8-bit picture (rounded, clipped to 0..255): MSE %5 · PSNR %6 dB")
        .arg(against, QString::number(e.mse, 'g', 6), PsnrWords(e.mse), QString::number(e.largest, 'g', 6),
             QString::number(b.mse, 'g', 6), PsnrWords(b.mse));
}

// The picture a saved 8-bit file would hold: each value rounded to the
// nearest whole level, halves up, then clipped to 0..255.
std::vector<double> EightBitOf(const std::vector<float>& picture)
{
    std::vector<double> levels;
    for (const float v : picture)
        levels.push_back(std::clamp(std::floor(double(v) + 0.5), 0.0, 255.0));
    return levels;
}

std::vector<double> AsDoubles(const std::vector<std::uint8_t>& levels)
{
    return {levels.begin(), levels.end()};
}

} // namespace

class tst_Lab : public QObject {
    Q_OBJECT
private slots:
    void opensFromEveryWindow_data();
    void opensFromEveryWindow();
    void applyIsOneClick_data();
    void applyIsOneClick();
    void applyFromTheKeyboard();
    void refusals_data();
    void refusals();
    void tableFollowsEveryClick();
    void copiedAsTabSeparatedText();
    void dropFromChosenRows();
    void chosenRowsThroughClicks_data();
    void chosenRowsThroughClicks();
    void referenceChosen();
    void referenceGoesBackForAnotherSize();
    void newPictureForgetsTheEarlierOne();
    void referenceOfAnotherSize_data();
    void referenceOfAnotherSize();
    void olderFiguresAreNeverShown();
    void hiddenLabComputesNothing();
    void withoutAWorkerThread();
};

void tst_Lab::opensFromEveryWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("menu");
    QTest::newRow("Ctrl+E in the main window") << "main" << false;
    QTest::newRow("Ctrl+E in the source viewer") << "source" << false;
    QTest::newRow("Ctrl+E in the result viewer") << "result" << false;
    QTest::newRow("the memo's context menu") << "main" << true;
    QTest::newRow("the source viewer's context menu") << "source" << true;
    QTest::newRow("the result viewer's context menu") << "result" << true;
}

void tst_Lab::opensFromEveryWindow()
{
    QFETCH(QString, window);
    QFETCH(bool, menu);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 8, 3), dir.filePath("p.bmp")));
    Form1->show->click();
    QVERIFY(!LabForm->isVisible());
    QCOMPARE(LabForm->windowTitle(), QStringLiteral("Wavelet lab"));
    TForm* form = window == "main" ? static_cast<TForm*>(Form1) : window == "source" ? static_cast<TForm*>(Form2) : ShowPho;
    QWidget* menuOwner = window == "main" ? static_cast<QWidget*>(Form1->Memo1)
                         : window == "source" ? static_cast<QWidget*>(Form2->ScrollBox1)
                                              : ShowPho->ScrollBox2;
    for (int time = 0; time < 2; ++time) {
        if (menu) {
            const std::unique_ptr<QMenu> m(MenuOf(menuOwner));
            QAction* lab = nullptr;
            for (QAction* a : m->actions())
                if (a->objectName() == QLatin1String("WaveletLab"))
                    lab = a;
            QVERIFY(lab);
            QCOMPARE(lab->text(), QStringLiteral("Wavelet lab…"));
            // The menu shows its key.
            QCOMPARE(lab->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
            lab->trigger();
        } else {
            form->ShowInFront();
            QVERIFY(QTest::qWaitForWindowActive(form));
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form;
            QTest::keyClick(target, Qt::Key_E, Qt::ControlModifier);
        }
        QVERIFY(LabForm->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(LabForm));
        QCOMPARE(QAccessible::queryAccessibleInterface(LabForm)->text(QAccessible::Name), QStringLiteral("Wavelet lab"));
        // Closing it only hides it, and it opens again as it was.
        LabForm->close();
        QVERIFY(!LabForm->isVisible());
    }
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Lab::applyIsOneClick_data()
{
    using R = vantorel::ThresholdRule;
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<std::vector<float>>("plane");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<double>("errorMse");
    QTest::addColumn<double>("errorLargest");
    QTest::addColumn<double>("eightBitMse");
    // After one level: LL1 35 55 / 115 135.25, HL1 -5 -5 / -5 -5.25,
    // LH1 -20 -20 / -20 -20.25, HH1 0 0 / 0 0.25; every band of level 1
    // weighs 4, and the energy is the picture's sum of squares, 149921.
    std::vector<float> hardFive = fourbyfour::FirstLevel;
    hardFive[15] = 0; // HH1's 0.25 goes; it was 4 x 0.0625 of the energy
    // Undoing the level with HH1's 0.25 gone moves each pixel of the
    // bottom-right 2 x 2 block by 0.25: an MSE of 4 x 0.0625 / 16.
    QTest::newRow("hard T = 5") << int(R::Hard) << "5" << false << hardFive
                                << "Hard threshold T = 5 in listed values: kept 8 of 12 details, zeroed 4; 99.9998% of the energy kept."
                                << 0.015625 << 0.25 << 0.0; // 0.25 off a whole level rounds back to it
    // Soft: every detail 5 nearer 0; only -5.25 and the LH1 values stay.
    const std::vector<float> softFive{35, 55, 0, 0, 115, 135.25f, 0, -0.25f, -15, -15, 0, 0, -15, -15.25f, 0, 0};
    // Energy after: 4 x (35767.5625 + 0.0625 + 907.5625) = 146700.75.
    QTest::newRow("soft T = 5, hexadecimal")
        << int(R::Soft) << "5.0" << true << softFive
        << "Soft threshold T = 5 in listed values: 5 of 12 details stay non-zero, each moved 5 toward 0, zeroed 7; "
           "97.85% of the energy kept."
        << -1.0 << -1.0 << -1.0;
    // Keep half of the 12 details: K = 6, and the 6th largest magnitude is
    // 5, which three more details share: all eight are kept. Keep ranks on
    // the orthonormal scale, where a detail of level 1 is twice its listed
    // value: the threshold is 10 there, 5 in listed values.
    QTest::newRow("keep 50%") << int(R::Keep) << "50" << false << hardFive
                              << "Keep largest 50%: K = 6 of 12 details, the K-th largest magnitude is 10 on the "
                                 "orthonormal scale (in listed values: 5 at level 1); kept 8, zeroed 4; 99.9998% of "
                                 "the energy kept. Ties at the threshold are all kept: 8 kept where K is 6."
                              << 0.015625 << 0.25 << 0.0;
    // Keep 40%: K = ceil(4.8) = 5, and the 5th largest magnitude, 5.25, is
    // shared by no other: exactly 5 kept, nothing to say of ties. The three
    // -5 of HL1 and HH1's 0.25 go: 4 x (35767.5625 + 27.5625 + 1610.0625) =
    // 149620.75 of 149921 is kept; each -5 moves its block's four pixels by
    // 5 and the 0.25 by 0.25, an MSE of (3 x 100 + 0.25) / 16.
    QTest::newRow("keep 40%: no tie")
        << int(R::Keep) << "40" << false
        << std::vector<float>{35, 55, 0, 0, 115, 135.25f, 0, -5.25f, -20, -20, 0, 0, -20, -20.25f, 0, 0}
        << "Keep largest 40%: K = 5 of 12 details, the K-th largest magnitude is 10.5 on the orthonormal scale (in "
           "listed values: 5.25 at level 1); kept 5, zeroed 7; 99.80% of the energy kept."
        << 18.765625 << 5.0 << 18.75; // the -5s stay whole, the 0.25 rounds away: 300 / 16
}

// "Apply" of each rule on the 4 x 4 picture worked by hand: the plane and
// the bytes, "1.txt" and the memo, the region and the levels kept, the
// status lines, "not current" in the result viewer, and the counts.
void tst_Lab::applyIsOneClick()
{
    QFETCH(int, rule);
    QFETCH(QString, amount);
    QFETCH(bool, hex);
    QFETCH(std::vector<float>, plane);
    QFETCH(QString, counts);
    QFETCH(double, errorLargest);
    QFETCH(double, errorMse);
    QFETCH(double, eightBitMse);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(4, 4, fourbyfour::Levels), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->show->click();
    Form1->Radio2->setChecked(hex);
    ShowLab();
    WaitForFigures();
    const QString status = Form1->StatusBar()->Text();
    const auto stack = Bench.Stack;
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QString());

    Apply(vantorel::ThresholdRule(rule), amount);
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(TopLeft(4, 4), plane);
    for (int i = 0; i < 16; ++i)
        QCOMPARE(Bench.GrayPlane[std::size_t(i)], reference::CoefByte(plane[std::size_t(i)]));
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    QCOMPARE(listing, QByteArray::fromStdString(oracle::CoefListing(Plane8(plane), 4, 4, hex)));
    QCOMPARE(Form1->Memo1->Lines()->Text(), QString::fromLatin1(listing).remove('\r'));
    // The region and the levels stay; the status lines say so, and the
    // result viewer that the planes changed.
    QCOMPARE(Bench.RegionRows, 2);
    QCOMPARE(Bench.Stack, stack);
    QCOMPARE(Form1->StatusBar()->Text(), status);
    QCOMPARE(Form1->StatusBar()->PanelText(2), hex ? QStringLiteral("hexadecimal") : QStringLiteral("decimal"));
    QCOMPARE(LabForm->StatusBar()->Text(), status);
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QStringLiteral("not current: click show"));
    QCOMPARE(LabForm->Counts->text(), counts);
    QVERIFY(LabForm->Counts->isEnabled());

    WaitForFigures();
    QCOMPARE(TableDifference(), QString());
    if (errorMse >= 0) {
        const QString psnr = QString::number(10 * std::log10(65025 / errorMse), 'f', 2);
        QCOMPARE(LabForm->ErrorLine->text(), QStringLiteral("Error of the reconstruction against the opened picture "
                                                            "\"p.bmp\": MSE %1 · PSNR %2 dB · largest error %3; of "
                                                            "its 8-bit picture (rounded, clipped to 0..255): MSE %4 · "
                                                            "PSNR %5 dB")
                                                 .arg(errorMse)
                                                 .arg(psnr)
                                                 .arg(errorLargest)
                                                 .arg(eightBitMse)
                                                 .arg(PsnrWords(eightBitMse)));
    }

    // A later click that changes the plane in another way leaves the
    // counts as those of an earlier plane.
    Form1->_HAAR->click();
    QCOMPARE(LabForm->Counts->text(), QStringLiteral("Earlier, before the plane changed again: ") + counts);
    QVERIFY(!LabForm->Counts->isEnabled());
    QVERIFY(w.TakeBoxes().isEmpty());
}

// Enter in the number applies, as Alt+A does; the number is read as typed,
// and T and P each keep their own.
void tst_Lab::applyFromTheKeyboard()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(4, 4, fourbyfour::Levels), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    ShowLab();
    QVERIFY(QTest::qWaitForWindowActive(LabForm));
    QCOMPARE(LabForm->AmountLabel->text(), QStringLiteral("&T:"));
    LabForm->Amount->setFocus();
    LabForm->Amount->selectAll();
    QTest::keyClicks(LabForm->Amount, ".25");
    QTest::keyClick(LabForm->Amount, Qt::Key_Return);
    QCOMPARE(LabForm->Counts->text().left(45), QStringLiteral("Hard threshold T = 0.25 in listed values: kep"));
    // Keep has a number of its own: P.
    LabForm->KeepLargest->setChecked(true);
    QCOMPARE(LabForm->AmountLabel->text(), QStringLiteral("&P (%):"));
    QCOMPARE(LabForm->Amount->accessibleName(), QStringLiteral("P (%):"));
    LabForm->Amount->setText(QStringLiteral("100"));
    QTest::keyClick(LabForm, Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY2(LabForm->Counts->text().startsWith(QStringLiteral("Keep largest 100%: K = 12 of 12 details")),
                 qPrintable(LabForm->Counts->text()));
    // The rules and the fields have keys of their own.
    QTest::keyClick(LabForm, Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(LabForm->SoftThreshold->isChecked());
    QTest::keyClick(LabForm, Qt::Key_B, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), LabForm->BandsToDrop);
    QTest::keyClick(LabForm, Qt::Key_T, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), LabForm->Amount);
    QCOMPARE(LabForm->Amount->text(), QStringLiteral(".25"));
    QCOMPARE(LabForm->Amount->accessibleName(), QStringLiteral("T:"));
    LabForm->KeepLargest->setChecked(true);
    QCOMPARE(LabForm->Amount->text(), QStringLiteral("100"));
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Lab::refusals_data()
{
    QTest::addColumn<QString>("clicks"); // O: open, H: HAAR, U: -HAAR
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says");
    using R = vantorel::ThresholdRule;
    QTest::newRow("Apply before any picture") << "" << "Apply" << int(R::Hard) << "5" << "Open a picture first";
    QTest::newRow("Drop bands before any picture") << "" << "DropBands" << int(R::Hard) << "HH1" << "Open a picture first";
    QTest::newRow("Apply before any level") << "O" << "Apply" << int(R::Hard) << "5" << "no Haar level";
    QTest::newRow("Drop bands before any level") << "O" << "DropBands" << int(R::Hard) << "HH1" << "no Haar level";
    QTest::newRow("an inverse that undid no level") << "OU" << "Apply" << int(R::Soft) << "5" << "undid no level";
    QTest::newRow("a comma for the point") << "OH" << "Apply" << int(R::Hard) << "2,5" << "is not one";
    QTest::newRow("a negative threshold") << "OH" << "Apply" << int(R::Soft) << "-1" << "cannot be negative";
    QTest::newRow("a share above 100") << "OH" << "Apply" << int(R::Keep) << "100.5" << "above 100";
    QTest::newRow("no bands named") << "OH" << "DropBands" << int(R::Hard) << " " << "Name the bands to drop";
    QTest::newRow("a band the plane lacks") << "OH" << "DropBands" << int(R::Hard) << "HH2"
                                            << "its detail bands are HL1, LH1, HH1";
    QTest::newRow("the means") << "OH" << "DropBands" << int(R::Hard) << "LL1" << "never dropped";
}

// Each refusal is one information box, and nothing changes: not the
// planes, "1.txt", the memo or the counts.
void tst_Lab::refusals()
{
    QFETCH(QString, clicks);
    QFETCH(QString, button);
    QFETCH(int, rule);
    QFETCH(QString, text);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    guitest::Windows w;
    for (const QChar c : clicks) {
        if (c == 'O')
            w.Open(testpics::SaveBmp(testpics::RandomGray(6, 4, 5), dir.filePath("p.bmp")));
        else
            (c == 'H' ? Form1->HAAR : Form1->_HAAR)->click();
    }
    QVERIFY(w.TakeBoxes().isEmpty());
    ShowLab();
    const auto bench = Bench;
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    const QString memo = Form1->Memo1->Lines()->Text();
    const QString counts = LabForm->Counts->text();
    ChooseRule(vantorel::ThresholdRule(rule));
    if (button == "Apply")
        LabForm->Amount->setText(text);
    else
        LabForm->BandsToDrop->setText(text);
    LabForm->findChild<TButton*>(button)->click();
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

// The table and the error line after open, HAAR, -HAAR, reset and an open
// of another picture, on odd sizes too; the status line with them.
void tst_Lab::tableFollowsEveryClick()
{
    QTemporaryDir dir;
    guitest::Windows w;
    const QImage first = testpics::RandomGray(23, 37, 7);
    w.Open(testpics::SaveBmp(first, dir.filePath("odd.bmp")));
    ShowLab();
    const auto check = [](const char* after, const QString& picture, const std::vector<std::uint8_t>& levels) {
        WaitForFigures();
        QVERIFY2(TableDifference().isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(after, TableDifference())));
        QCOMPARE(LabForm->StatusBar()->Text(), Form1->StatusBar()->Text());
        QCOMPARE(LabForm->StatusBar()->PanelText(1), QString());
        // Undoing levels over odd sizes loses the unpaired lines: the error
        // is of the picture the plane gives back, against the picture.
        const auto copy = vantorel::CopyPlane(Bench);
        const auto back = vantorel::Reconstruction(copy);
        const Error e = ErrorBetween({back.begin(), back.end()}, levels);
        QCOMPARE(LabForm->ErrorLine->text(), ErrorWords(QStringLiteral("the opened picture \"%1\"").arg(picture), e,
                                                        ErrorBetween(EightBitOf(back), levels)));
    };
    const auto levels = testpics::LevelsOf(first);
    check("open", "odd.bmp", levels);
    QCOMPARE(LabForm->ShownStatistics().size(), std::size_t(1));
    QCOMPARE(LabForm->ShownStatistics()[0].name, std::string("picture"));
    Form1->HAAR->click();
    check("HAAR", "odd.bmp", levels);
    Form1->HAAR->click();
    check("HAAR HAAR", "odd.bmp", levels);
    // LL2, three of level 2, three of level 1, and the lines the levels
    // zeroed: level 2's column (18 x 11), level 1's row and column (37 x 23).
    QCOMPARE(LabForm->ShownStatistics().size(), std::size_t(10));
    Form1->_HAAR->click();
    check("-HAAR", "odd.bmp", levels);
    Form1->reset->click();
    check("reset", "odd.bmp", levels);
    Form1->HAAR->click();
    check("HAAR after reset", "odd.bmp", levels);
    const QImage second = testpics::RandomGray(16, 16, 8);
    w.Open(testpics::SaveBmp(second, dir.filePath("even.bmp")));
    check("open", "even.bmp", testpics::LevelsOf(second));
    // On even sizes the levels undo exactly: no error at all.
    Form1->HAAR->click();
    check("HAAR", "even.bmp", testpics::LevelsOf(second));
    QVERIFY(LabForm->ErrorLine->text().contains(QStringLiteral("MSE 0 · PSNR ∞ dB · largest error 0")));
    // "show" and a refused click change no plane: nothing is computed again.
    const auto finished = LabForm->Worker().Finished();
    Form1->show->click();
    LabForm->BandsToDrop->setText(QStringLiteral("HH9"));
    LabForm->DropBands->click();
    QCOMPARE(w.TakeBoxes().size(), 1);
    QVERIFY(!LabForm->Computing());
    QCOMPARE(LabForm->Worker().Finished(), finished);
}

// Ctrl+C and the context menu's "Copy": the chosen rows (or all) as
// tab-separated text with the CSV files' header, every number in full.
void tst_Lab::copiedAsTabSeparatedText()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 12, 9), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->HAAR->click();
    ShowLab();
    WaitForFigures();
    const auto rows = LabForm->ShownStatistics();
    QTableWidget* table = LabForm->Statistics;
    QApplication::clipboard()->clear();
    const auto copied = [] { return QApplication::clipboard()->text().split(QLatin1Char('\n')); };
    const QString header = QStringLiteral("band\ttop\tleft\trows\tcolumns\tmin\tmax\tmean\tzeros\tenergy\tenergy_percent");

    // Nothing chosen: every row.
    table->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(LabForm));
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    QStringList lines = copied();
    QCOMPARE(lines.size(), int(rows.size()) + 2); // the header, the rows, and the last line's end
    QCOMPARE(lines.first(), header);
    QCOMPARE(lines.last(), QString());

    // Rows 1 and 4 chosen, from the context menu.
    table->selectRow(1);
    table->selectionModel()->select(table->model()->index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(table->actions().contains(LabForm->CopyAction));
    QCOMPARE(LabForm->CopyAction->text(), QStringLiteral("&Copy"));
    QCOMPARE(LabForm->CopyAction->shortcut(), QKeySequence(QKeySequence::Copy));
    LabForm->CopyAction->trigger();
    lines = copied();
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], header);
    for (int i = 0; i < 2; ++i) {
        const auto& s = rows[i == 0 ? 1 : 4];
        const QStringList f = lines[i + 1].split(QLatin1Char('\t'));
        QCOMPARE(f.size(), 11);
        QCOMPARE(f[0], QString::fromStdString(s.name));
        QCOMPARE(f[1].toInt(), s.block.top);
        QCOMPARE(f[2].toInt(), s.block.left);
        QCOMPARE(f[3].toInt(), s.block.rows);
        QCOMPARE(f[4].toInt(), s.block.columns);
        // Every number reads back to the very value.
        QCOMPARE(f[5].toDouble(), s.min);
        QCOMPARE(f[6].toDouble(), s.max);
        QCOMPARE(f[7].toDouble(), s.mean);
        QCOMPARE(f[8].toULongLong(), s.zeros);
        QCOMPARE(f[9].toDouble(), s.energy);
        QCOMPARE(f[10].toDouble(), s.energyPercent);
    }
}

// Choosing detail rows names them in "Bands to drop:" (the means are left
// out); "Drop bands" zeroes those bands alone, as one click.
void tst_Lab::dropFromChosenRows()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 16, 10), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->HAAR->click();
    ShowLab();
    WaitForFigures();
    QTableWidget* table = LabForm->Statistics;
    const auto rows = LabForm->ShownStatistics();
    const auto rowOf = [&rows](const char* name) {
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name)
                return int(i);
        return -1;
    };
    for (const char* name : {"LL2", "HH1", "HL2"})
        table->selectionModel()->select(table->model()->index(rowOf(name), 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(LabForm->BandsToDrop->text(), QStringLiteral("HL2,HH1"));

    // The energy before, each cell weighed 4^level: level 1's bands lie
    // outside the top-left 8 x 8, level 2's inside it outside the 4 x 4.
    const auto levelOf = [](int r, int c) { return r < 4 && c < 4 ? 2 : r < 8 && c < 8 ? 2 : 1; };
    const auto before = TopLeft(16, 16);
    double energy = 0, dropped = 0;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const double v = before[std::size_t(r * 16 + c)];
            const double e = std::ldexp(v * v, 2 * levelOf(r, c));
            energy += e;
            const bool hl2 = r < 4 && c >= 4 && c < 8, hh1 = r >= 8 && c >= 8;
            if (hl2 || hh1)
                dropped += e;
        }
    LabForm->DropBands->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    const auto after = TopLeft(16, 16);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const bool hl2 = r < 4 && c >= 4 && c < 8, hh1 = r >= 8 && c >= 8;
            QCOMPARE(after[std::size_t(r * 16 + c)], hl2 || hh1 ? 0.0f : before[std::size_t(r * 16 + c)]);
        }
    // 16 + 64 of the 240 details (all but LL2's 16 cells).
    QCOMPARE(LabForm->Counts->text(), QStringLiteral("Dropped HL2, HH1: zeroed 80 of 240 details, kept 160; %1% of the "
                                                     "energy kept.")
                                          .arg(100 * (energy - dropped) / energy, 0, 'f', 2));
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")),
             QByteArray::fromStdString(oracle::CoefListing(Bench.CoefPlane, 16, 16, false)));
    // Choosing only the means leaves the names as they are.
    WaitForFigures();
    table->clearSelection();
    table->selectRow(rowOf("LL2"));
    QCOMPARE(LabForm->BandsToDrop->text(), QStringLiteral("HL2,HH1"));
}

void tst_Lab::chosenRowsThroughClicks_data()
{
    QTest::addColumn<QStringList>("order"); // the rows chosen, one after the other
    QTest::newRow("HL2, then HH1") << QStringList{"HL2", "HH1"};
    QTest::newRow("HH1, then HL2") << QStringList{"HH1", "HL2"};
}

// Several rows chosen: the histogram is of the row chosen last; Copy gives
// the chosen rows in the table's order, whatever the order of choosing; and
// a click that keeps their bands keeps them chosen (Copy does not fall back
// to every row), and the histogram on the same band.
void tst_Lab::chosenRowsThroughClicks()
{
    QFETCH(QStringList, order);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 16, 19), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->HAAR->click();
    ShowLab();
    WaitForFigures();
    QTableWidget* table = LabForm->Statistics;
    const auto rowOf = [](const QString& name) {
        const auto& rows = LabForm->ShownStatistics();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name == name.toStdString())
                return int(i);
        return -1;
    };
    QVERIFY(rowOf("HL2") >= 0 && rowOf("HL2") < rowOf("HH1"));
    table->clearSelection();
    for (const QString& name : order)
        table->selectionModel()->setCurrentIndex(table->model()->index(rowOf(name), 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const auto histogramOf = [] {
        const auto& h = LabForm->LabPlots->ShownHistogram();
        return h ? QString::fromStdString(h->band) : QString();
    };
    QTRY_COMPARE(histogramOf(), order.last());
    // The chosen rows as the table has them: HL2 before HH1.
    const auto copied = [] {
        QStringList names;
        const QStringList lines = QString::fromStdString(LabForm->CopyText()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (qsizetype i = 1; i < lines.size(); ++i)
            names << lines[i].section(QLatin1Char('\t'), 0, 0);
        return names;
    };
    QCOMPARE(copied(), (QStringList{"HL2", "HH1"}));
    const auto chosen = [table] {
        QStringList names;
        for (const QModelIndex& i : table->selectionModel()->selectedRows())
            names << table->item(i.row(), 0)->text();
        names.sort();
        return names;
    };
    // Clicks that keep the bands: a threshold, and HAAR then -HAAR.
    Apply(vantorel::ThresholdRule::Hard, QStringLiteral("3"));
    WaitForFigures();
    QCOMPARE(chosen(), (QStringList{"HH1", "HL2"}));
    QCOMPARE(copied(), (QStringList{"HL2", "HH1"}));
    QTRY_COMPARE(histogramOf(), order.last());
    Form1->HAAR->click();
    Form1->_HAAR->click();
    WaitForFigures();
    QCOMPARE(chosen(), (QStringList{"HH1", "HL2"}));
    QCOMPARE(copied(), (QStringList{"HL2", "HH1"}));
    QTRY_COMPARE(histogramOf(), order.last());
    QVERIFY(w.TakeBoxes().isEmpty());
}

// "Reference…" measures against another picture of the same size, chosen in
// another folder, which does not become the current folder; a picture of
// another size, a name that is not a BMP's and a file that is no picture are
// refused and change nothing; "Opened picture" goes back.
void tst_Lab::referenceChosen()
{
    QTemporaryDir dir, elsewhere;
    guitest::Windows w;
    const QImage noisy = testpics::RandomGray(16, 16, 11), clean = testpics::RandomGray(16, 16, 12);
    w.Open(testpics::SaveBmp(noisy, dir.filePath("noisy.bmp")));
    Form1->HAAR->click();
    ShowLab();
    WaitForFigures();
    QVERIFY(!LabForm->OpenedPicture->isEnabled());
    const QString opened = LabForm->ErrorLine->text();
    QCOMPARE(opened, ErrorWords(QStringLiteral("the opened picture \"noisy.bmp\""), {}));

    w.AnswerOpenDialog(testpics::SaveBmp(clean, elsewhere.filePath("clean.bmp")));
    LabForm->Reference->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(QDir::current().canonicalPath(), QDir(dir.path()).canonicalPath());
    WaitForFigures();
    // One level on even sizes undoes exactly: the error is the pictures' own.
    const QString chosen = ErrorWords(QStringLiteral("\"clean.bmp\""),
                                      ErrorBetween(AsDoubles(testpics::LevelsOf(noisy)), testpics::LevelsOf(clean)));
    QCOMPARE(LabForm->ErrorLine->text(), chosen);
    QVERIFY(LabForm->OpenedPicture->isEnabled());
    // Clicks keep the reference.
    Form1->HAAR->click();
    WaitForFigures();
    QCOMPARE(LabForm->ErrorLine->text(), chosen);

    struct Refused {
        QString file;
        bool error;
        QString says;
    };
    QFile::copy(dir.filePath("noisy.bmp"), elsewhere.filePath("noisy.png"));
    QFile garbage(elsewhere.filePath("garbage.bmp"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a picture at all");
    garbage.close();
    const QList<Refused> refused{
        {testpics::SaveBmp(testpics::RandomGray(8, 16, 1), elsewhere.filePath("small.bmp")), false,
         QStringLiteral("\"small.bmp\" cannot be the reference: it is 8 × 16, and the opened picture is 16 × 16; a "
                        "reference must be the same size. The reference stays \"clean.bmp\".")},
        {elsewhere.filePath("noisy.png"), false,
         QStringLiteral("\"noisy.png\" cannot be the reference: only BMP pictures (.bmp) can be. The reference "
                        "stays \"clean.bmp\".")},
        // Read by the path chosen, which the box names.
        {elsewhere.filePath("missing.bmp"), true,
         QStringLiteral("Cannot load \"%1\": no such file or directory; the reference stays \"clean.bmp\".")
             .arg(elsewhere.filePath("missing.bmp"))},
        {elsewhere.filePath("garbage.bmp"), true, QStringLiteral("Cannot load \"%1\": ").arg(elsewhere.filePath("garbage.bmp"))},
    };
    for (const Refused& r : refused) {
        const auto finished = LabForm->Worker().Finished();
        w.AnswerOpenDialog(r.file);
        LabForm->Reference->click();
        const auto boxes = w.TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].error, r.error);
        QVERIFY2(boxes[0].text.startsWith(r.says), qPrintable(boxes[0].text));
        QVERIFY2(boxes[0].text.endsWith(QStringLiteral("the reference stays \"clean.bmp\"."), Qt::CaseInsensitive),
                 qPrintable(boxes[0].text));
        QCOMPARE(LabForm->ErrorLine->text(), chosen);
        QVERIFY(!LabForm->Computing());
        QCOMPARE(LabForm->Worker().Finished(), finished);
    }
    // Cancel changes nothing either.
    w.AnswerOpenDialog(QString());
    LabForm->Reference->click();
    QCOMPARE(LabForm->ErrorLine->text(), chosen);

    LabForm->OpenedPicture->click();
    WaitForFigures();
    QCOMPARE(LabForm->ErrorLine->text(), opened);
    QVERIFY(!LabForm->OpenedPicture->isEnabled());
    QVERIFY(w.TakeBoxes().isEmpty());
}

// Opening a picture of another size gives the chosen reference up, and the
// line says why; one of the same size keeps it.
void tst_Lab::referenceGoesBackForAnotherSize()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 16, 13), dir.filePath("a.bmp")));
    ShowLab();
    w.AnswerOpenDialog(testpics::SaveBmp(testpics::RandomGray(16, 16, 14), dir.filePath("ref.bmp")));
    LabForm->Reference->click();
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 16, 15), dir.filePath("b.bmp")));
    WaitForFigures();
    QVERIFY2(LabForm->ErrorLine->text().startsWith(QStringLiteral("Error of the reconstruction against \"ref.bmp\": ")),
             qPrintable(LabForm->ErrorLine->text()));
    const QImage other = testpics::RandomGray(8, 4, 16);
    w.Open(testpics::SaveBmp(other, dir.filePath("c.bmp")));
    WaitForFigures();
    QCOMPARE(LabForm->ErrorLine->text(),
             ErrorWords(QStringLiteral("the opened picture \"c.bmp\""), {})
                 + QStringLiteral(". The reference went back to the opened picture: \"ref.bmp\" is 16 × 16, the new "
                                  "picture 8 × 4."));
    QVERIFY(!LabForm->OpenedPicture->isEnabled());
    // The note stays until the next open.
    Form1->HAAR->click();
    WaitForFigures();
    QVERIFY(LabForm->ErrorLine->text().endsWith(QStringLiteral("the new picture 8 × 4.")));
    w.Open(dir.filePath("c.bmp"));
    WaitForFigures();
    QCOMPARE(LabForm->ErrorLine->text(), ErrorWords(QStringLiteral("the opened picture \"c.bmp\""), {}));
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Lab::referenceOfAnotherSize_data()
{
    QTest::addColumn<QString>("way"); // "Reference…", or an open of another picture
    QTest::addColumn<QSize>("other"); // against the opened 16 x 12
    for (const char* way : {"Reference…", "open"}) {
        QTest::addRow("%s: same width, another height", way) << way << QSize(16, 8);
        QTest::addRow("%s: another width, same height", way) << way << QSize(8, 12);
        QTest::addRow("%s: both larger", way) << way << QSize(32, 16);
        QTest::addRow("%s: both smaller", way) << way << QSize(8, 4);
    }
}

// A reference is the opened picture's size in both ways: "Reference…" with
// another picture refuses it, and an open of another size gives a chosen
// reference up, also when one side matches (the error would then compare a
// part of the cells).
void tst_Lab::referenceOfAnotherSize()
{
    QFETCH(QString, way);
    QFETCH(QSize, other);
    QTemporaryDir dir;
    guitest::Windows w;
    const QImage opened = testpics::RandomGray(16, 12, 41);
    w.Open(testpics::SaveBmp(opened, dir.filePath("a.bmp")));
    Form1->HAAR->click();
    ShowLab();
    WaitForFigures();
    const QImage picture = testpics::RandomGray(other.width(), other.height(), 42);
    const QString otherPath = testpics::SaveBmp(picture, dir.filePath("other.bmp"));
    if (way == "Reference…") {
        const QString before = LabForm->ErrorLine->text();
        w.AnswerOpenDialog(otherPath);
        LabForm->Reference->click();
        const auto boxes = w.TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text,
                 QStringLiteral("\"other.bmp\" cannot be the reference: it is %1 × %2, and the opened picture is 16 × 12; "
                                "a reference must be the same size. The reference stays the opened picture \"a.bmp\".")
                     .arg(other.width())
                     .arg(other.height()));
        WaitForFigures();
        QCOMPARE(LabForm->ErrorLine->text(), before);
        QVERIFY(!LabForm->OpenedPicture->isEnabled());
        return;
    }
    w.AnswerOpenDialog(testpics::SaveBmp(testpics::RandomGray(16, 12, 43), dir.filePath("ref.bmp")));
    LabForm->Reference->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    QVERIFY(LabForm->OpenedPicture->isEnabled());
    w.Open(otherPath);
    WaitForFigures();
    QCOMPARE(LabForm->ErrorLine->text(),
             ErrorWords(QStringLiteral("the opened picture \"other.bmp\""), {})
                 + QStringLiteral(". The reference went back to the opened picture: \"ref.bmp\" is 16 × 12, the new "
                                  "picture %1 × %2.")
                       .arg(other.width())
                       .arg(other.height()));
    QVERIFY(!LabForm->OpenedPicture->isEnabled());
    // The difference picture is taken against the opened picture: no
    // error anywhere before a level.
    ShowPho->SetPainting({.difference = true});
    Form1->show->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    const QImage& diff = ShowPho->Image2->Picture()->Image();
    for (int y = 0; y < other.height(); ++y)
        for (int x = 0; x < other.width(); ++x)
            QCOMPARE(vcl::PixelColour(diff, x, y), 128u * 0x010101u);
}

// A click that changes the plane while the figures of the one before it are
// on their way: those figures arrive after it, and are dropped; every
// figure shown is of the plane as it is when it is shown.
void tst_Lab::olderFiguresAreNeverShown()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(256, 128, 17), dir.filePath("p.bmp")));
    ShowLab();
    WaitForFigures();
    QStringList shown;
    LabForm->OnFiguresShown = [&shown] { shown << (TableDifference().isEmpty() ? QStringLiteral("current") : TableDifference()); };
    for (int round = 0; round < 3; ++round) {
        const auto finished = LabForm->Worker().Finished();
        Form1->HAAR->click();
        // The worker has computed that plane and sent its figures, which
        // wait in the window's queue while the next click runs.
        for (int i = 0; i < 20000 && LabForm->Worker().Finished() == finished; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCOMPARE(LabForm->Worker().Finished(), finished + 1);
        QVERIFY(LabForm->Computing());
        (round == 1 ? Form1->_HAAR : Form1->HAAR)->click();
        WaitForFigures();
    }
    QCOMPARE(shown, QStringList(3, QStringLiteral("current")));
    QCOMPARE(TableDifference(), QString());
}

// While the lab is hidden its figures are not computed; shown, it computes
// those of the plane as it then is.
void tst_Lab::hiddenLabComputesNothing()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(32, 32, 18), dir.filePath("p.bmp")));
    ShowLab();
    WaitForFigures();
    LabForm->close();
    const auto finished = LabForm->Worker().Finished();
    Form1->HAAR->click();
    Form1->HAAR->click();
    QTest::qWait(50);
    QCOMPARE(LabForm->Worker().Finished(), finished);
    // The status line follows all the same.
    QCOMPARE(LabForm->StatusBar()->Text(), Form1->StatusBar()->Text());
    ShowLab();
    WaitForFigures();
    QCOMPARE(TableDifference(), QString());
    QCOMPARE(LabForm->Worker().Finished(), finished + 1);
}

// Where no thread can be started, the figures are computed on the window's
// thread: they are there when the click returns.
void tst_Lab::withoutAWorkerThread()
{
    QTemporaryDir dir;
    guitest::Windows w;
    LabForm->Worker().RefuseThreads(true);
    w.Open(testpics::SaveBmp(testpics::Gray(4, 4, fourbyfour::Levels), dir.filePath("p.bmp")));
    ShowLab();
    QVERIFY(!LabForm->Computing());
    QCOMPARE(TableDifference(), QString());
    for (auto* click : {Form1->HAAR, Form1->HAAR, Form1->_HAAR}) {
        click->click();
        QVERIFY(!LabForm->Computing());
        QCOMPARE(TableDifference(), QString());
    }
    Apply(vantorel::ThresholdRule::Hard, QStringLiteral("5"));
    QVERIFY(!LabForm->Computing());
    QCOMPARE(TableDifference(), QString());
    // 0.25 off a whole level rounds back to it: the 8-bit picture is the picture.
    QCOMPARE(LabForm->ErrorLine->text(), QStringLiteral("Error of the reconstruction against the opened picture "
                                                        "\"p.bmp\": MSE 0.015625 · PSNR %1 dB · largest error 0.25; "
                                                        "of its 8-bit picture (rounded, clipped to 0..255): MSE 0 · "
                                                        "PSNR ∞ dB")
                                             .arg(10 * std::log10(65025 / 0.015625), 0, 'f', 2));
    QCOMPARE(LabForm->Worker().Finished(), std::uint64_t(0));
    QVERIFY(w.TakeBoxes().isEmpty());
}

// A newly opened picture starts afresh: no row chosen, the histogram's
// band the default, no counts of the earlier picture's threshold; the
// reference's dialog says what it asks for.
void tst_Lab::newPictureForgetsTheEarlierOne()
{
    QTemporaryDir dir;
    guitest::Windows w;
    QCOMPARE(LabForm->ReferenceDialog->Title, QStringLiteral("Choose the reference picture"));
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 16, 5), dir.filePath("a.bmp")));
    Form1->HAAR->click();
    ShowLab();
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Computing(), 30000);
    const auto& rows = LabForm->ShownStatistics();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].name == "HH1")
            LabForm->Statistics->selectRow(int(r));
    QCOMPARE(LabForm->HistogramBandAsked(), std::string("HH1"));
    LabForm->Apply->click();
    QVERIFY(LabForm->Counts->text().startsWith(QStringLiteral("Hard threshold T = 10")));
    Form1->HAAR->click();
    QVERIFY(LabForm->Counts->text().startsWith(QStringLiteral("Earlier, before the plane changed again")));
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 16, 6), dir.filePath("b.bmp")));
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Computing(), 30000);
    QCOMPARE(LabForm->HistogramBandAsked(), std::string());
    QVERIFY(LabForm->Statistics->selectionModel()->selectedRows().isEmpty());
    QCOMPARE(LabForm->Counts->text(), QStringLiteral("No threshold or drop yet."));
    QVERIFY(LabForm->Counts->isEnabled());
    QVERIFY(w.TakeBoxes().isEmpty());
}

QTEST_MAIN(tst_Lab)
#include "tst_lab.moc"
