// The picture given back, through the windows: "Undo all levels" (the lab's
// button, Ctrl+U in the main window and the lab) against vantorel-batch's
// reconstruct and against -HAAR once per level; the status line's and the
// lab's warning where a -HAAR will not give the picture back, and only
// there; the result viewer's "Reconstruction" (rounded halves up, clipped
// to 0..255) against a rounding worked out here and vantorel-batch's
// recon=, with the readout and the save; the lab's error line of that 8-bit
// picture; the readout's orthonormal value against 2^level worked out here.
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/lab/LabForm.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"
#include "support/Programs.h"
#include "workbench/Reconstruction.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A warning as a line's first words.
QString Capitalised(const QString& words)
{
    return words.left(1).toUpper() + words.mid(1);
}

// The lab's button, found by its caption as assistive technology reads it.
QAbstractButton* LabButton(const QString& caption)
{
    for (QAbstractButton* b : LabForm->findChildren<QAbstractButton*>())
        if (QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name) == caption)
            return b;
    return nullptr;
}

// The result viewer's context-menu entry of that caption.
QAction* ResultMenuEntry(const QString& caption)
{
    const std::unique_ptr<QMenu> menu(ShowPho->ScrollBox2->CreateContextMenu());
    for (QAction* a : menu->actions())
        if (a->text() == caption)
            return a;
    return nullptr;
}

// Ctrl+`key` where the user presses it: in `window`, brought to the front.
void PressInFront(TForm* window, Qt::Key key)
{
    window->ShowInFront();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, key, Qt::ControlModifier);
}

// vantorel-batch's last listing of `ops` on p.bmp in `dir`.
QByteArray BatchListing(const QString& dir, const QStringList& ops, bool hex = false)
{
    QStringList args{QStringLiteral("--stdout")};
    if (hex)
        args << QStringLiteral("--hex");
    args << QStringLiteral("p.bmp") << ops;
    const auto run = testprograms::RunWithoutDisplay(QStringLiteral(VANTOREL_BATCH), args, dir);
    if (run.status != 0)
        qWarning("vantorel-batch: %s", run.err.constData());
    return run.out;
}

// Each value rounded to the nearest whole level, halves upward, then
// clipped to 0..255: what an 8-bit picture of it holds.
std::vector<int> RoundedAndClipped(const std::vector<float>& values)
{
    std::vector<int> levels;
    for (const float v : values)
        levels.push_back(int(std::clamp(std::floor(double(v) + 0.5), 0.0, 255.0)));
    return levels;
}

std::vector<int> GraysOf(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<int> grays;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y);
            grays.push_back(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c) ? qRed(c) : -1);
        }
    return grays;
}

// As the decimal listing prints a working value: printf's two decimals.
QString TwoDecimals(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return QString::fromLatin1(text);
}

double MseOf(const std::vector<double>& picture, const std::vector<std::uint8_t>& reference)
{
    double sum = 0;
    for (std::size_t i = 0; i < picture.size(); ++i)
        sum += (picture[i] - reference[i]) * (picture[i] - reference[i]);
    return sum / double(picture.size());
}

// A 16 x 8 picture whose 2 x 2 tiles, once HH1 is dropped, come back above
// 255 (255 255 / 255 200: 268.75 top-left), below 0 (0 0 / 0 55: -13.75)
// and at halves (102 100 / 100 100: 100.5 twice, 99.5; 2 0 / 0 0: 0.5,
// -0.5), the other tiles random.
QImage TilePicture()
{
    QImage picture = testpics::RandomGray(16, 8, 77).convertToFormat(QImage::Format_RGB32);
    const int tiles[4][4] = {{255, 255, 255, 200}, {0, 0, 0, 55}, {102, 100, 100, 100}, {2, 0, 0, 0}};
    for (int t = 0; t < 4; ++t) {
        const int x = 4 * t + 2, y = 2 * (t % 2) + 2;
        picture.setPixel(x, y, qRgb(tiles[t][0], tiles[t][0], tiles[t][0]));
        picture.setPixel(x + 1, y, qRgb(tiles[t][1], tiles[t][1], tiles[t][1]));
        picture.setPixel(x, y + 1, qRgb(tiles[t][2], tiles[t][2], tiles[t][2]));
        picture.setPixel(x + 1, y + 1, qRgb(tiles[t][3], tiles[t][3], tiles[t][3]));
    }
    return picture;
}

} // namespace

class tst_Reconstruction : public QObject {
    Q_OBJECT
private slots:
    void undoAllLevelsIsBatchReconstruct_data();
    void undoAllLevelsIsBatchReconstruct();
    void undoAllLevelsRefusedWithoutALevel();
    void warningExactlyWhereMinusHaarMixes_data();
    void warningExactlyWhereMinusHaarMixes();
    void reconstructionPainting_data();
    void reconstructionPainting();
    void reconstructionSavedAsBatchWritesIt_data();
    void reconstructionSavedAsBatchWritesIt();
    void readoutGivesTheOrthonormalValue_data();
    void readoutGivesTheOrthonormalValue();
};

void tst_Reconstruction::undoAllLevelsIsBatchReconstruct_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("drop"); // bands dropped before the undo, or none
    QTest::addColumn<QString>("way");  // the lab's button, or Ctrl+U in the main window or the lab
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("asInverses"); // the same listing as -HAAR once per level
    QTest::newRow("32 x 16, three levels, the lab's button") << 32 << 16 << 3 << "" << "button" << false << true;
    QTest::newRow("32 x 16, three levels, HH1 dropped, Ctrl+U in the main window")
        << 32 << 16 << 3 << "HH1" << "main" << false << true;
    QTest::newRow("64 x 64, four levels, HL2 and HH1 dropped, Ctrl+U in the lab, hexadecimal")
        << 64 << 64 << 4 << "HL2,HH1" << "lab" << true << true;
    // Odd sizes: 45 x 27 halves to 22 x 13, 11 x 6, 5 x 3; 23 x 37 to 11 x
    // 18, 5 x 9: -HAAR's doubling comes back short and scrambles.
    QTest::newRow("45 x 27, three levels, the lab's button") << 45 << 27 << 3 << "" << "button" << false << false;
    QTest::newRow("23 x 37, two levels, HH2 dropped, Ctrl+U in the main window")
        << 23 << 37 << 2 << "HH2" << "main" << false << false;
    // One column pairs nothing: the level zeroed it, and neither undoes that.
    QTest::newRow("1 x 9, one level") << 1 << 9 << 1 << "" << "lab" << false << true;
    // 8 x 8 down to its mean, then the mean zeroed by a level over 1 x 1:
    // -HAAR from the 0 x 0 region left changes nothing, Undo all levels
    // undoes the three levels below (the picture less its mean).
    QTest::newRow("8 x 8, four levels") << 8 << 8 << 4 << "" << "button" << false << false;
}

// The listing of "Undo all levels" is vantorel-batch's reconstruct, byte
// for byte; on even sizes it is also -HAAR's once per level, and on odd
// sizes -HAAR's listing is still vantorel-batch's unhaar (its rule stays).
void tst_Reconstruction::undoAllLevelsIsBatchReconstruct()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, levels);
    QFETCH(QString, drop);
    QFETCH(QString, way);
    QFETCH(bool, hex);
    QFETCH(bool, asInverses);
    QTemporaryDir dir;
    const QString path = testpics::SaveBmp(testpics::RandomGray(width, height, 21), dir.filePath("p.bmp"));
    guitest::Windows w;
    Form1->Radio2->setChecked(hex);
    QStringList ops;
    const auto start = [&] {
        w.Open(path);
        ops.clear();
        for (int i = 0; i < levels; ++i) {
            Form1->HAAR->click();
            ops << QStringLiteral("haar");
        }
        if (!drop.isEmpty()) {
            LabForm->BandsToDrop->setText(drop);
            LabForm->DropBands->click();
            ops << QStringLiteral("drop=") + drop;
        }
    };
    start();
    QAbstractButton* undoAll = LabButton(QStringLiteral("Undo all levels"));
    QVERIFY(undoAll);
    if (way == "button") {
        undoAll->click();
    } else {
        PressInFront(way == "main" ? static_cast<TForm*>(Form1) : static_cast<TForm*>(LabForm), Qt::Key_U);
    }
    const auto boxes0 = w.TakeBoxes();
    QVERIFY2(boxes0.isEmpty(), boxes0.isEmpty() ? "" : qPrintable(boxes0[0].text));
    const QByteArray undone = testpics::ReadFile(dir.filePath("1.txt"));
    QCOMPARE(undone, BatchListing(dir.path(), ops + QStringList{QStringLiteral("reconstruct")}, hex));
    // The region is the picture's, no level is left, the status line says so.
    QCOMPARE(Bench.RegionRows, height);
    QCOMPARE(Bench.RegionCols, width);
    QVERIFY(Bench.Stack.levels.empty());
    const QString status = Form1->StatusBar()->Text();
    QVERIFY2(status.startsWith(QStringLiteral("Picture %1 × %2 · region %2 rows × %1 columns · 0 levels since open")
                                   .arg(width)
                                   .arg(height)),
             qPrintable(status));

    // -HAAR once per level, from the same plane.
    start();
    for (int i = 0; i < levels; ++i)
        Form1->_HAAR->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    const QByteArray inverses = testpics::ReadFile(dir.filePath("1.txt"));
    QStringList unhaars = ops;
    for (int i = 0; i < levels; ++i)
        unhaars << QStringLiteral("unhaar");
    QCOMPARE(inverses, BatchListing(dir.path(), unhaars, hex));
    QCOMPARE(inverses == undone, asInverses);
}

void tst_Reconstruction::undoAllLevelsRefusedWithoutALevel()
{
    QTemporaryDir dir;
    guitest::Windows w;
    QAbstractButton* undoAll = LabButton(QStringLiteral("Undo all levels"));
    QVERIFY(undoAll);
    // Before any picture, then with a picture and no level: a box each, nothing changed.
    undoAll->click();
    QList<guitest::Box> boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes[0].error);
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 8, 3), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->_HAAR->click();
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    const auto stack = Bench.Stack;
    const std::uint64_t generation = Bench.Generation;
    for (int i = 0; i < 2; ++i) {
        if (i == 0)
            undoAll->click();
        else
            PressInFront(Form1, Qt::Key_U);
        boxes = w.TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.contains(QStringLiteral("no level to undo")), qPrintable(boxes[0].text));
        QVERIFY(!boxes[0].error);
    }
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), listing);
    QCOMPARE(Bench.Stack, stack);
    QCOMPARE(Bench.Generation, generation);
}

void tst_Reconstruction::warningExactlyWhereMinusHaarMixes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // H: HAAR, U: -HAAR, R: reset, A: Undo all levels.
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("warning"); // after the last click; empty: none
    const QString before = QStringLiteral("the next -HAAR will not give the picture back: Undo all levels does");
    const QString after = QStringLiteral("that -HAAR did not give the picture back: Undo all levels does");
    const QString noLevel
        = QStringLiteral("the next -HAAR undoes no level and will not give the picture back: the plane holds it now");
    const QString afterReset = QStringLiteral("that -HAAR did not give the picture back: reset re-reads it");
    // Even sizes: every -HAAR undoes its level, down to the picture.
    for (const char* clicks : {"", "H", "HHH", "HHHU", "HHHUU", "HHHUUU", "HHHA", "HHRH"})
        QTest::addRow("32 x 16, %s", *clicks ? clicks : "opened") << 32 << 16 << clicks << QString();
    // 45 x 27: the blocks 27 x 45, 13 x 22, 6 x 11. The first -HAAR undoes
    // level 3 over its pairs (6 x 10); the next doubles that to 12 x 20,
    // short of level 2's 12 x 22.
    QTest::newRow("45 x 27, three levels: the next -HAAR undoes level 3") << 45 << 27 << "HHH" << QString();
    QTest::newRow("45 x 27, one undone: the next mixes") << 45 << 27 << "HHHU" << before;
    QTest::newRow("45 x 27, that -HAAR mixed") << 45 << 27 << "HHHUU" << after;
    QTest::newRow("45 x 27, Undo all levels after it") << 45 << 27 << "HHHUUA" << QString();
    QTest::newRow("45 x 27, Undo all levels") << 45 << 27 << "HHHA" << QString();
    // 5 x 75: the blocks 75 x 5, 37 x 2; undone to 36 x 2, then 72 x 4 is not 74 x 4.
    QTest::newRow("5 x 75, one level undone") << 5 << 75 << "HHU" << before;
    // After a reset the region stays smaller than the picture: -HAAR undoes no level.
    QTest::newRow("32 x 16, reset") << 32 << 16 << "HHR" << noLevel;
    QTest::newRow("32 x 16, reset, a level and its undo") << 32 << 16 << "HHRHU" << noLevel;
    QTest::newRow("32 x 16, reset, -HAAR") << 32 << 16 << "HHRU" << afterReset;
    // Right after the open a -HAAR spreads the picture past itself, as the guide tells: no warning.
    QTest::newRow("32 x 16, -HAAR right after the open") << 32 << 16 << "U" << QString();
}

// The main window's and the lab's status lines and the lab's note say it exactly where
// -HAAR will not give the picture back, before and after; -HAAR's listing
// is vantorel-batch's unhaar all the same.
void tst_Reconstruction::warningExactlyWhereMinusHaarMixes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, clicks);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(width, height, 4), dir.filePath("p.bmp")));
    LabForm->ShowInFront();
    QStringList ops;
    for (const QChar c : clicks) {
        if (c == 'H')
            Form1->HAAR->click(), ops << QStringLiteral("haar");
        else if (c == 'U')
            Form1->_HAAR->click(), ops << QStringLiteral("unhaar");
        else if (c == 'R')
            Form1->reset->click(), ops << QStringLiteral("reset");
        else
            LabButton(QStringLiteral("Undo all levels"))->click(), ops << QStringLiteral("reconstruct");
    }
    QVERIFY(w.TakeBoxes().isEmpty());
    // The main status line starts with the warning, before the picture's
    // words (which a narrow window cuts first); the lab's says the same.
    const QString line = Form1->StatusBar()->Text();
    const QString picture = QStringLiteral("Picture %1 × %2 · region ").arg(width).arg(height);
    QVERIFY2(line.startsWith(warning.isEmpty() ? picture : Capitalised(warning) + QStringLiteral(" · ") + picture),
             qPrintable(line));
    QCOMPARE(line.contains(QStringLiteral("give the picture back")), !warning.isEmpty());
    QCOMPARE(LabForm->StatusBar()->Text(), line);
    // Its tooltip names the way that gives the picture back.
    QCOMPARE(Form1->StatusBar()->PanelToolTip(0).contains(QStringLiteral("Undo all levels")), !warning.isEmpty());
    // And the lab beside its button.
    QCOMPARE(LabForm->InverseNote->text(), warning.isEmpty() ? QString() : Capitalised(warning) + QLatin1Char('.'));
    if (!ops.isEmpty())
        QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), BatchListing(dir.path(), ops));
}

void tst_Reconstruction::reconstructionPainting_data()
{
    QTest::addColumn<QString>("picture"); // "tiles", or a random one of the size given
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("drop");
    QTest::addColumn<bool>("outlines");
    QTest::newRow("tiles: above 255, below 0, halves") << "tiles" << 16 << 8 << 1 << "HH1" << false;
    QTest::newRow("tiles, outlined") << "tiles" << 16 << 8 << 1 << "HH1" << true;
    QTest::newRow("random 32 x 16, three levels, HL1 and LH2 dropped") << "random" << 32 << 16 << 3 << "HL1,LH2" << false;
    QTest::newRow("odd 23 x 37, two levels, HH1 dropped") << "random" << 23 << 37 << 2 << "HH1" << false;
    QTest::newRow("no level: the picture itself") << "random" << 12 << 10 << 0 << "" << false;
}

// "Reconstruction" paints the plane's reconstruction rounded (halves up) and
// clipped; the stored bytes wrap; the readout gives both numbers; the lab's
// error line gives the 8-bit picture's MSE and PSNR beside the exact one's.
void tst_Reconstruction::reconstructionPainting()
{
    QFETCH(QString, picture);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, levels);
    QFETCH(QString, drop);
    QFETCH(bool, outlines);
    QTemporaryDir dir;
    const QImage image = picture == "tiles" ? TilePicture() : testpics::RandomGray(width, height, 13);
    guitest::Windows w;
    w.Open(testpics::SaveBmp(image, dir.filePath("p.bmp")));
    for (int i = 0; i < levels; ++i)
        Form1->HAAR->click();
    if (!drop.isEmpty()) {
        LabForm->BandsToDrop->setText(drop);
        LabForm->DropBands->click();
    }
    const std::vector<float> values = vantorel::Reconstruction(vantorel::CopyPlane(Bench));
    if (picture == "tiles") {
        // The fixture holds what it is for.
        QCOMPARE(values[std::size_t(2 * 16 + 2)], 268.75f);
        QCOMPARE(values[std::size_t(4 * 16 + 6)], -13.75f);
        QCOMPARE(values[std::size_t(2 * 16 + 11)], 100.5f);
        QCOMPARE(values[std::size_t(3 * 16 + 11)], 99.5f);
        QCOMPARE(values[std::size_t(4 * 16 + 15)], 0.5f);
        QCOMPARE(values[std::size_t(5 * 16 + 15)], -0.5f);
    }
    // Chosen in the menu by its caption; Ctrl+R would do the same.
    QAction* entry = ResultMenuEntry(QStringLiteral("Reconstruction"));
    QVERIFY(entry);
    QCOMPARE(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    entry->trigger();
    if (outlines)
        ShowPho->OutlinesAction->trigger();
    Form1->show->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    const std::vector<int> expected = RoundedAndClipped(values);
    const std::vector<int> held = GraysOf(ShowPho->HeldPicture());
    if (outlines) {
        // Under the outlines and names the rest is the 8-bit picture.
        int same = 0;
        for (std::size_t i = 0; i < held.size(); ++i)
            same += held[i] == expected[i];
        QVERIFY(held.size() == expected.size() && std::count(held.begin(), held.end(), -1) > 0 && same > 0);
        QCOMPARE(ShowPho->StatusBar()->PanelText(2), QStringLiteral("reconstruction, 8-bit, outlined"));
        return;
    }
    QCOMPARE(held, expected);
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QStringLiteral("reconstruction, 8-bit"));
    // The readout: the value, and the level painted.
    for (const QPoint cell : {QPoint(2, 2), QPoint(6, 4), QPoint(11, 2), QPoint(width - 1, height - 1)}) {
        guitest::PointAt(ShowPho->Image2, cell);
        const std::size_t i = std::size_t(cell.y() * width + cell.x());
        QCOMPARE(ShowPho->StatusBar()->Text(), QStringLiteral("row %1, column %2: reconstruction %3 · 8-bit %4")
                                                   .arg(cell.y())
                                                   .arg(cell.x())
                                                   .arg(TwoDecimals(values[i]))
                                                   .arg(expected[i]));
    }
    // The lab's error line: the 8-bit picture's MSE and PSNR after the exact one's.
    LabForm->ShowInFront();
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Computing(), 20000);
    const std::vector<std::uint8_t> reference = testpics::LevelsOf(image);
    const double mse = MseOf({values.begin(), values.end()}, reference);
    const double mse8 = MseOf({expected.begin(), expected.end()}, reference);
    const auto psnr = [](double m) {
        return m == 0 ? QStringLiteral("∞") : QString::number(10 * std::log10(255.0 * 255.0 / m), 'f', 2);
    };
    const QString line = LabForm->ErrorLine->text();
    QVERIFY2(line.contains(QStringLiteral(": MSE %1 · PSNR %2 dB · largest error ").arg(mse, 0, 'g', 6).arg(psnr(mse))),
             qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral("; of its 8-bit picture (rounded, clipped to 0..255): MSE %1 · PSNR %2 dB")
                               .arg(mse8, 0, 'g', 6)
                               .arg(psnr(mse8))),
             qPrintable(line));
    // The stored bytes wrap where the 8-bit picture clips (after the undo,
    // the byte plane holds the reconstruction truncated to its low byte).
    if (picture == "tiles") {
        LabButton(QStringLiteral("Undo all levels"))->click();
        ShowPho->StoredBytesAction->trigger();
        Form1->show->click();
        const std::vector<int> bytes = GraysOf(ShowPho->HeldPicture());
        QCOMPARE(bytes[std::size_t(2 * 16 + 2)], 268 - 256);
        QCOMPARE(bytes[std::size_t(4 * 16 + 6)], 256 - 13);
        // And the reconstruction of the undone plane is the same picture.
        ShowPho->ReconstructionAction->trigger();
        QCOMPARE(GraysOf(ShowPho->HeldPicture()), expected);
        QVERIFY(w.TakeBoxes().isEmpty());
    }
}

void tst_Reconstruction::reconstructionSavedAsBatchWritesIt_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("PNG") << "saved.png";
    QTest::newRow("BMP") << "saved.bmp";
}

// "Save picture as…" proposes recon.png and writes what vantorel-batch's
// recon= writes, pixel for pixel; the clipped values included.
void tst_Reconstruction::reconstructionSavedAsBatchWritesIt()
{
    QFETCH(QString, file);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(TilePicture(), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    LabForm->BandsToDrop->setText(QStringLiteral("HH1"));
    LabForm->DropBands->click();
    PressInFront(ShowPho, Qt::Key_R);
    QVERIFY(ShowPho->ReconstructionAction->isChecked());
    Form1->show->click();
    w.AnswerOpenDialog(dir.filePath(file));
    ShowPho->SavePictureAction->trigger();
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(w.LastProposedName(), QStringLiteral("recon.png"));
    const auto run = testprograms::RunWithoutDisplay(
        QStringLiteral(VANTOREL_BATCH),
        {QStringLiteral("--stdout"), QStringLiteral("p.bmp"), QStringLiteral("haar"), QStringLiteral("drop=HH1"),
         QStringLiteral("recon=b.png")},
        dir.path());
    QCOMPARE(run.status, 0);
    const std::vector<int> saved = GraysOf(QImage(dir.filePath(file)));
    QCOMPARE(saved, GraysOf(QImage(dir.filePath(QStringLiteral("b.png")))));
    QCOMPARE(saved[std::size_t(2 * 16 + 2)], 255);
    QCOMPARE(saved[std::size_t(4 * 16 + 6)], 0);
    // Ctrl+R again: back to the stored bytes.
    PressInFront(ShowPho, Qt::Key_R);
    QVERIFY(ShowPho->StoredBytesAction->isChecked());
}

void tst_Reconstruction::readoutGivesTheOrthonormalValue_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("resetFirst"); // two levels, a reset, then the levels: the picture beside them
    QTest::newRow("three levels") << 3 << false;
    QTest::newRow("one level after a reset") << 1 << true;
}

// The readout adds a detail's or a mean's orthonormal value, its listed one
// times 2^level, worked out here from the blocks each level halves; the
// picture's own cells and the zeroed line add nothing.
void tst_Reconstruction::readoutGivesTheOrthonormalValue()
{
    QFETCH(int, levels);
    QFETCH(bool, resetFirst);
    const int width = 33, height = 16; // the first level zeroes column 32
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(width, height, 8), dir.filePath("p.bmp")));
    int rows = height, cols = width;
    if (resetFirst) {
        Form1->HAAR->click();
        Form1->HAAR->click();
        Form1->reset->click();
        rows = height / 4, cols = width / 4;
    }
    struct Level {
        int rows, cols;
    };
    std::vector<Level> blocks;
    for (int i = 0; i < levels; ++i) {
        blocks.push_back({rows, cols});
        Form1->HAAR->click();
        rows /= 2, cols /= 2;
    }
    Form1->show->click();
    // The level whose details hold (r, c), 0 for the means, -1 outside every band.
    const auto levelOf = [&](int r, int c) {
        for (int j = 0; j < int(blocks.size()); ++j) {
            const Level b = blocks[std::size_t(j)];
            if (r >= b.rows || c >= b.cols)
                return -1; // beside the first level's block: the picture's own cells
            if (r >= b.rows / 2 * 2 || c >= b.cols / 2 * 2)
                return -1; // zeroed by level j + 1
            if (r >= b.rows / 2 || c >= b.cols / 2)
                return j + 1;
        }
        return 0;
    };
    int details = 0, means = 0, none = 0;
    for (int r = 0; r < height; r += 3)
        for (int c = 0; c < width; c += 2) {
            guitest::PointAt(ShowPho->Image2, {c, r});
            const QString text = ShowPho->StatusBar()->Text();
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral(" · orthonormal (\\S+)")).match(text);
            const int j = levelOf(r, c);
            QCOMPARE(m.hasMatch(), j >= 0);
            if (j < 0) {
                ++none;
                continue;
            }
            const float listed = Bench.CoefPlane[std::size_t(r) * Bench.CoefStride() + std::size_t(c)];
            const double factor = std::ldexp(1.0, j == 0 ? levels : j);
            QCOMPARE(m.captured(1).toDouble(), double(listed) * factor);
            ++(j == 0 ? means : details);
        }
    QVERIFY(details > 0 && means > 0 && none > 0);
}

QTEST_MAIN(tst_Reconstruction)
#include "tst_reconstruction.moc"
