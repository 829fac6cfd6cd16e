// The figures out of the viewers: the result viewer's difference picture
// (its grays worked out here from the reference model's inverse levels, and
// equal to vantorel-batch's diff=), the readout's error and the scales of
// "Bands for the eye" on the hand-worked 4 x 4 picture, "Save picture as…"
// and "Copy picture" of both viewers (read back, and equal to
// vantorel-batch's show=, bands= and diff=), the names the save dialog
// proposes and gives, its question before a file is replaced, and a save
// that fails. The outlined difference picture's band names, and its own
// refusal of a reference of another size.
#include "app/MainWindow.h"
#include "app/lab/LabForm.h"
#include "app/lab/LabPlots.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "faults/FaultSupport.h"
#include "picture/PictureFile.h"
#include "support/FourByFour.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"
#include "support/Programs.h"
#include "workbench/Operations.h"
#include "support/ReferenceModel.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QSet>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

QString TwoDecimals(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return QString::fromLatin1(text);
}

// Colour values without the alpha byte, row by row.
std::vector<QRgb> ColoursOf(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<QRgb> colours;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            colours.push_back(rgb.pixel(x, y) & 0xFFFFFFu);
    return colours;
}

std::vector<QRgb> GraysAsColours(const std::vector<int>& grays)
{
    std::vector<QRgb> colours;
    for (const int g : grays)
        colours.push_back(QRgb(g) * 0x010101u);
    return colours;
}

// vantorel-batch's picture of `args` in `dir`, read back; a null picture when it failed.
QImage BatchPicture(const QStringList& args, const QString& dir, const QString& file)
{
    const auto run = testprograms::RunWithoutDisplay(QStringLiteral(VANTOREL_BATCH), args, dir);
    if (run.status != 0) {
        qWarning("vantorel-batch: %s", run.err.constData());
        return {};
    }
    return QImage(QDir(dir).filePath(file));
}

// The bits per pixel a BMP file's header gives.
int BmpBitsPerPixel(const QByteArray& file)
{
    return file.size() < 30 ? 0 : int(std::uint8_t(file[28])) | int(std::uint8_t(file[29])) << 8;
}

void ChooseDifference(bool outlines = false)
{
    ShowPho->SetPainting({.forTheEye = false, .outlines = outlines, .difference = true});
}

} // namespace

class tst_Figures : public QObject {
    Q_OBJECT
private slots:
    void differencePicture_data();
    void differencePicture();
    void differenceInTheMenuAndByKey();
    void differenceSavedAtARangeWithItsScale_data();
    void differenceSavedAtARangeWithItsScale();
    void bandsForTheEyeSavedWithTheirScales();
    void labSheetAsVantorelBatchWritesIt();
    void outlinedDifferenceNamesItsBands();
    void differenceRefusesAReferenceOfAnotherSize_data();
    void differenceRefusesAReferenceOfAnotherSize();
    void scalesOfBandsForTheEye_data();
    void scalesOfBandsForTheEye();
    void saveAndCopyEachPainting_data();
    void saveAndCopyEachPainting();
    void saveAndCopyTheSourcePicture_data();
    void saveAndCopyTheSourcePicture();
    void saveDialogStartsInThePicturesFolder();
    void savedNamesAsTheGuideSays();
    void failedSaveTellsAndLeavesNothing();
};

void tst_Figures::differencePicture_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("dropHH1");
    QTest::addColumn<bool>("otherReference");
    QTest::newRow("two levels, HH1 dropped, against the opened picture") << 8 << 8 << 2 << true << false;
    QTest::newRow("three levels, HH1 dropped, wide") << 16 << 8 << 3 << true << false;
    QTest::newRow("two levels, nothing dropped, another reference") << 8 << 8 << 2 << false << true;
    QTest::newRow("no level, no error: all mid-gray") << 8 << 8 << 0 << false << false;
}

void tst_Figures::differencePicture()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, levels);
    QFETCH(bool, dropHH1);
    QFETCH(bool, otherReference);
    QTemporaryDir dir;
    const QImage picture = testpics::RandomGray(width, height, 5);
    const QImage other = testpics::RandomGray(width, height, 6);
    const QString path = testpics::SaveBmp(picture, dir.filePath("p.bmp"));
    const QString refPath = testpics::SaveBmp(other, dir.filePath("ref.bmp"));

    guitest::Windows w;
    w.Open(path);
    for (int i = 0; i < levels; ++i)
        Form1->HAAR->click();
    if (dropHH1) {
        LabForm->BandsToDrop->setText(QStringLiteral("HH1"));
        LabForm->DropBands->click();
    }
    if (otherReference) {
        w.AnswerOpenDialog(refPath);
        LabForm->Reference->click();
    }
    ChooseDifference();
    Form1->show->click();
    QVERIFY(w.TakeBoxes().isEmpty());

    // The reconstruction by the reference model: the same levels, HH1 of
    // the first level set to 0, every level undone.
    const std::vector<std::uint8_t> levelsOf = testpics::LevelsOf(picture);
    const std::vector<std::uint8_t> reference = otherReference ? testpics::LevelsOf(other) : levelsOf;
    std::vector<std::uint32_t> colours;
    for (const std::uint8_t v : levelsOf)
        colours.push_back(std::uint32_t(v) * 0x010101u);
    reference::Bench m;
    m.Open(height, width, colours);
    for (int i = 0; i < levels; ++i)
        m.Forward();
    if (dropHH1)
        for (int r = height / 2; r < height; ++r)
            for (int c = width / 2; c < width; ++c)
                m.C(r, c) = 0;
    for (int i = 0; i < levels; ++i)
        QVERIFY(m.Inverse());
    std::vector<double> error;
    double largest = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            error.push_back(double(m.C(r, c)) - reference[std::size_t(r * width + c)]);
            largest = std::max(largest, std::fabs(error.back()));
        }
    QCOMPARE(largest > 0, dropHH1 || otherReference);
    // Around mid-gray: the largest error white, its negative 1, halves away from zero.
    std::vector<int> grays;
    for (const double e : error)
        grays.push_back(largest > 0 ? 128 + int(std::round(127 * e / largest)) : 128);

    const QImage held = ShowPho->HeldPicture();
    QCOMPARE(held.size(), QSize(width, height));
    QCOMPARE(ColoursOf(held), GraysAsColours(grays));

    // vantorel-batch's diff= of the same steps paints the same picture.
    QStringList args{QStringLiteral("--stdout")};
    if (otherReference)
        args << QStringLiteral("--ref") << QStringLiteral("ref.bmp");
    args << QStringLiteral("p.bmp");
    for (int i = 0; i < levels; ++i)
        args << QStringLiteral("haar");
    if (dropHH1)
        args << QStringLiteral("drop=HH1");
    args << QStringLiteral("diff=d.png");
    const QImage batch = BatchPicture(args, dir.path(), QStringLiteral("d.png"));
    QVERIFY(!batch.isNull());
    QCOMPARE(ColoursOf(batch), ColoursOf(held));

    // The readout: the error under the pointer, then what paints white and black.
    for (const QPoint cell : {QPoint(1, 2), QPoint(width - 1, height - 1)}) {
        guitest::PointAt(ShowPho->Image2, cell);
        const double e = error[std::size_t(cell.y() * width + cell.x())];
        const QString scale = largest > 0 ? QStringLiteral(" · ±%1 paints white/black").arg(TwoDecimals(largest))
                                          : QStringLiteral(" · all mid-gray");
        QCOMPARE(ShowPho->StatusBar()->Text(), QStringLiteral("row %1, column %2: error %3")
                                                   .arg(cell.y())
                                                   .arg(cell.x())
                                                   .arg(TwoDecimals(e))
                                                   + scale);
    }
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QStringLiteral("difference picture"));

    // A picture of another width (and as many cells) opened, not shown: the
    // viewer still shows the difference, and reads its errors by its width.
    w.Open(testpics::SaveBmp(testpics::RandomGray(width * 2, height / 2, 46), dir.filePath("wide.bmp")));
    for (const QPoint cell : {QPoint(1, 2), QPoint(width - 1, height - 1)}) {
        guitest::PointAt(ShowPho->Image2, cell);
        QVERIFY2(ShowPho->StatusBar()->Text().startsWith(QStringLiteral("row %1, column %2: error %3")
                                                             .arg(cell.y())
                                                             .arg(cell.x())
                                                             .arg(TwoDecimals(error[std::size_t(cell.y() * width + cell.x())]))),
                 qPrintable(ShowPho->StatusBar()->Text()));
    }
}

void tst_Figures::differenceInTheMenuAndByKey()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(4, 4, fourbyfour::Levels), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->show->click();
    // Every entry in the result viewer's menu, and saving and copying in the source viewer's.
    const std::unique_ptr<QMenu> menu(ShowPho->ScrollBox2->CreateContextMenu());
    for (QAction* a : {ShowPho->StoredBytesAction, ShowPho->ForTheEyeAction, ShowPho->DifferenceAction,
                       ShowPho->OutlinesAction, ShowPho->SavePictureAction, ShowPho->CopyPictureAction})
        QVERIFY2(menu->actions().contains(a), qPrintable(a->text()));
    const std::unique_ptr<QMenu> sourceMenu(Form2->ScrollBox1->CreateContextMenu());
    for (QAction* a : {Form2->SavePictureAction, Form2->CopyPictureAction})
        QVERIFY2(sourceMenu->actions().contains(a), qPrintable(a->text()));
    // Assistive technology finds the entries by their captions.
    const auto namesOf = [](QMenu* m) {
        QStringList names;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(m);
        for (int i = 0; a && i < a->childCount(); ++i)
            names << a->child(i)->text(QAccessible::Name);
        return names;
    };
    for (QMenu* m : {menu.get(), sourceMenu.get()})
        for (const QString& caption : {QStringLiteral("Save picture as…"), QStringLiteral("Copy picture")})
            QVERIFY2(namesOf(m).contains(caption), qPrintable(namesOf(m).join(QLatin1String(" | "))));
    QVERIFY(namesOf(menu.get()).contains(QStringLiteral("Difference picture")));

    ShowPho->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ShowPho));
    const auto press = [](Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : ShowPho;
        QTest::keyClick(target, key, Qt::ControlModifier);
    };
    const std::vector<QRgb> bytes = ColoursOf(ShowPho->HeldPicture());
    // Ctrl+D paints the difference at once; one level undone gives the
    // 4 x 4 picture exactly (no error): all mid-gray.
    press(Qt::Key_D);
    QVERIFY(ShowPho->DifferenceAction->isChecked());
    QVERIFY(!ShowPho->StoredBytesAction->isChecked());
    QCOMPARE(ColoursOf(ShowPho->HeldPicture()), GraysAsColours(std::vector<int>(16, 128)));
    // Ctrl+B from there: the bands for the eye, one of the three at a time.
    press(Qt::Key_B);
    QVERIFY(ShowPho->ForTheEyeAction->isChecked());
    QVERIFY(!ShowPho->DifferenceAction->isChecked());
    press(Qt::Key_D);
    press(Qt::Key_D);
    QVERIFY(ShowPho->StoredBytesAction->isChecked());
    QCOMPARE(ColoursOf(ShowPho->HeldPicture()), bytes);
    QVERIFY(w.TakeBoxes().isEmpty());
}

// The outlined difference picture names its bands, as the other outlined
// paintings do: the label's yellow on its black box in every band's block
// (the window and vantorel-batch draw it with the same code, so comparing
// them cannot tell), and outside the labels only grays and the red outlines.
void tst_Figures::outlinedDifferenceNamesItsBands()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(64, 64, 45), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->HAAR->click();
    LabForm->BandsToDrop->setText(QStringLiteral("HH1"));
    LabForm->DropBands->click();
    ShowPho->SetPainting({.outlines = true, .difference = true});
    Form1->show->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    const QImage held = ShowPho->HeldPicture().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(held.size(), QSize(64, 64));
    const QRgb yellow = qRgb(255, 255, 0), black = qRgb(0, 0, 0), red = qRgb(255, 0, 0);
    struct Block {
        const char* band;
        QRect cells;
    };
    for (const Block& b : {Block{"LL2", {0, 0, 16, 16}}, Block{"HL2", {16, 0, 16, 16}}, Block{"LH2", {0, 16, 16, 16}},
                           Block{"HH2", {16, 16, 16, 16}}, Block{"HL1", {32, 0, 32, 32}}, Block{"LH1", {0, 32, 32, 32}},
                           Block{"HH1", {32, 32, 32, 32}}}) {
        int yellows = 0, blacks = 0;
        for (int y = b.cells.top(); y <= b.cells.bottom(); ++y)
            for (int x = b.cells.left(); x <= b.cells.right(); ++x) {
                const QRgb c = held.pixel(x, y) & 0xFFFFFFu;
                yellows += (c == (yellow & 0xFFFFFFu));
                blacks += (c == (black & 0xFFFFFFu));
            }
        QVERIFY2(yellows > 0 && blacks > 0, qPrintable(QStringLiteral("%1: %2 yellow and %3 black pixels")
                                                          .arg(QLatin1String(b.band))
                                                          .arg(yellows)
                                                          .arg(blacks)));
    }
    int others = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb c = held.pixel(x, y);
            const bool gray = qRed(c) == qGreen(c) && qGreen(c) == qBlue(c);
            others += !(gray || c == yellow || c == red);
        }
    QCOMPARE(others, 0);
}

void tst_Figures::differenceRefusesAReferenceOfAnotherSize_data()
{
    QTest::addColumn<QSize>("reference"); // against the opened 16 x 12
    QTest::newRow("same width, another height") << QSize(16, 8);
    QTest::newRow("another width, same height") << QSize(8, 12);
    QTest::newRow("both larger") << QSize(32, 16);
    QTest::newRow("both smaller") << QSize(8, 4);
    QTest::newRow("none") << QSize(0, 0);
}

// The difference picture's own check, beneath the lab's (which never hands
// it a reference of another size): refused, and nothing painted.
void tst_Figures::differenceRefusesAReferenceOfAnotherSize()
{
    QFETCH(QSize, reference);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(16, 12, 44), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    struct Source : vantorel::SourcePicture {
        vantorel::ColourRows Pixels() const override { return vantorel::ColourRowsOf(Form2->Image1->Picture()->Image()); }
        vantorel::ColourRows Load(const std::string&) override { throw vantorel::Failure("not here"); }
        void Adopt() override {}
    } source;
    struct Target : vantorel::RenderTarget {
        bool asked = false;
        std::vector<std::uint32_t> pixels;
        std::uint32_t* Buffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& stride) override
        {
            asked = true;
            pixels.assign(std::size_t(height) * std::size_t(width), 0);
            stride = width;
            return pixels.data();
        }
    } target;
    const std::vector<std::uint8_t> levels(std::size_t(reference.width()) * std::size_t(reference.height()), 7);
    QVERIFY_THROWS_EXCEPTION(vantorel::Refusal, vantorel::ShowStep(Bench, source, target, {.difference = true}, levels));
    QVERIFY(!target.asked);
    // The picture's size is painted.
    const std::vector<std::uint8_t> right(16 * 12, 7);
    vantorel::ShowStep(Bench, source, target, {.difference = true}, right);
    QVERIFY(target.asked);
    QCOMPARE(target.pixels.size(), std::size_t(16 * 12));
}

void tst_Figures::scalesOfBandsForTheEye_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("forTheEye");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QString>("readout");
    QTest::addColumn<int>("gray"); // -1: the region's cyan outline covers the cell
    // The 4 x 4 picture's planes (support/FourByFour.h). One level: LL1 is
    // 35, 55, 115, 135.25; HL1 -5, -5, -5, -5.25; LH1 -20, -20, -20, -20.25;
    // HH1 0, 0, 0, 0.25. A detail band's own largest magnitude paints white
    // (255) and its negative 1; the means run from 0 to 255. The orthonormal
    // value of a level-j cell is its listed one times 2^j.
    QTest::newRow("LL1: its range, black to white")
        << 1 << true << QPoint(0, 0) << QStringLiteral("row 0, column 0: byte 35 · value 35.00 · LL1 · orthonormal 70 · 35.00..135.25 paints black..white")
        << 0;
    QTest::newRow("HL1 at its largest magnitude")
        << 1 << true << QPoint(3, 1) << QStringLiteral("row 1, column 3: byte 251 · value -5.25 · HL1 · orthonormal -10.5 · ±5.25 paints white/black")
        << 1;
    QTest::newRow("LH1") << 1 << true << QPoint(0, 2)
                         << QStringLiteral("row 2, column 0: byte 236 · value -20.00 · LH1 · orthonormal -40 · ±20.25 paints white/black")
                         << 128 - int(std::round(127 * 20 / 20.25));
    QTest::newRow("HH1, a zero in it") << 1 << true << QPoint(2, 2)
                                       << QStringLiteral("row 2, column 2: byte 0 · value 0.00 · HH1 · orthonormal 0 · ±0.25 paints white/black")
                                       << 128;
    // Two levels: LL2 is one value, 85.0625; HL2 -10.0625, LH2 -40.0625, HH2 0.0625.
    QTest::newRow("LL2 of one value") << 2 << true << QPoint(0, 0)
                                      << QStringLiteral("row 0, column 0: byte 85 · value 85.06 · LL2 · orthonormal 340.25 · all mid-gray")
                                      << -1;
    QTest::newRow("LH2") << 2 << true << QPoint(0, 1)
                         << QStringLiteral("row 1, column 0: byte 216 · value -40.06 · LH2 · orthonormal -160.25 · ±40.06 paints white/black")
                         << 1;
    QTest::newRow("stored bytes: no scale") << 1 << false << QPoint(3, 1)
                                            << QStringLiteral("row 1, column 3: byte 251 · value -5.25 · HL1 · orthonormal -10.5") << 251;
}

void tst_Figures::scalesOfBandsForTheEye()
{
    QFETCH(int, levels);
    QFETCH(bool, forTheEye);
    QFETCH(QPoint, cell);
    QFETCH(QString, readout);
    QFETCH(int, gray);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(4, 4, fourbyfour::Levels), dir.filePath("p.bmp")));
    for (int i = 0; i < levels; ++i)
        Form1->HAAR->click();
    ShowPho->SetPainting({.forTheEye = forTheEye, .outlines = false});
    Form1->show->click();
    guitest::PointAt(ShowPho->Image2, cell);
    QCOMPARE(ShowPho->StatusBar()->Text(), readout);
    // The scale is the one the cell is painted by.
    if (gray >= 0)
        QCOMPARE(ShowPho->HeldPicture().pixel(cell) & 0xFFFFFFu, QRgb(gray) * 0x010101u);
}

void tst_Figures::saveAndCopyEachPainting_data()
{
    QTest::addColumn<QString>("painting"); // vantorel-batch's operation
    QTest::addColumn<bool>("outlines");
    QTest::addColumn<QString>("file");
    for (const char* file : {"saved.png", "saved.bmp", "SAVED.BMP"}) {
        QTest::addRow("stored bytes as %s", file) << "show" << false << file;
        QTest::addRow("bands for the eye, outlined, as %s", file) << "bands" << true << file;
        QTest::addRow("difference picture as %s", file) << "diff" << false << file;
    }
    QTest::newRow("stored bytes, outlined, as BMP") << "show" << true << "saved.bmp";
    QTest::newRow("difference picture, outlined, as PNG") << "diff" << true << "saved.png";
}

void tst_Figures::saveAndCopyEachPainting()
{
    QFETCH(QString, painting);
    QFETCH(bool, outlines);
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = testpics::SaveBmp(testpics::RandomGray(32, 16, 9), dir.filePath("p.bmp"));
    guitest::Windows w;
    w.Open(path);
    Form1->HAAR->click();
    Form1->HAAR->click();
    LabForm->BandsToDrop->setText(QStringLiteral("HH1,HL2"));
    LabForm->DropBands->click();
    ShowPho->SetPainting(
        {.forTheEye = painting == "bands", .outlines = outlines, .difference = painting == "diff"});
    Form1->show->click();
    // At 1:1 whatever the zoom, with no mark of the caret's cell.
    ShowPho->ScrollBox2->SetZoomStep(2);
    Form1->Memo1->setFocus();
    Form1->Navigation().GoToCell(3, 5);
    QCOMPARE(ShowPho->Image2->MarkedCell(), std::optional<QPoint>(QPoint(5, 3)));
    const QImage held = ShowPho->HeldPicture();
    QCOMPARE(held.size(), QSize(32, 16));

    const QString saved = dir.filePath(file);
    w.AnswerOpenDialog(saved);
    ShowPho->SavePictureAction->trigger();
    QVERIFY(w.TakeBoxes().isEmpty());
    const QByteArray bytes = testpics::ReadFile(saved);
    QVERIFY(!bytes.isEmpty());
    const bool bmp = file.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
    QCOMPARE(bytes.startsWith("BM"), bmp);
    QCOMPARE(bytes.startsWith("\x89PNG"), !bmp);
    QCOMPARE(ColoursOf(QImage(saved, bmp ? "bmp" : "png")), ColoursOf(held));
    // The outlines are red, every painting without them gray.
    const std::vector<QRgb> colours = ColoursOf(held);
    const bool gray = std::all_of(colours.begin(), colours.end(),
                                  [](QRgb c) { return qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); });
    QCOMPARE(gray, !outlines);
    if (bmp) {
        // A BMP the program opens again: 8-bit gray when every pixel is gray, 24-bit otherwise.
        QCOMPARE(BmpBitsPerPixel(bytes), gray ? 8 : 24);
        QCOMPARE(ColoursOf(vantorel::LoadPictureFile(QFile::encodeName(saved).toStdString())), colours);
    }

    // vantorel-batch's picture of the same steps.
    QStringList args{QStringLiteral("--stdout")};
    if (outlines)
        args << QStringLiteral("--outlines");
    args << QStringLiteral("p.bmp") << QStringLiteral("haar") << QStringLiteral("haar")
         << QStringLiteral("drop=HH1,HL2") << painting + QStringLiteral("=b.png");
    const QImage batch = BatchPicture(args, dir.path(), QStringLiteral("b.png"));
    QVERIFY(!batch.isNull());
    QCOMPARE(ColoursOf(batch), ColoursOf(held));

    // "Copy picture": the same picture on the clipboard.
    QGuiApplication::clipboard()->clear();
    ShowPho->CopyPictureAction->trigger();
    QCOMPARE(ColoursOf(QGuiApplication::clipboard()->image()), ColoursOf(held));
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Figures::saveAndCopyTheSourcePicture_data()
{
    QTest::addColumn<bool>("redIsGreen");
    QTest::newRow("colours") << false;
    // Only blue tells it from a gray picture.
    QTest::newRow("red equal to green everywhere, blue not") << true;
}

void tst_Figures::saveAndCopyTheSourcePicture()
{
    QFETCH(bool, redIsGreen);
    QTemporaryDir dir;
    // A colour picture is saved in colour, as the source viewer shows it.
    QImage colour(6, 5, QImage::Format_RGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            colour.setPixel(x, y, redIsGreen ? qRgb(40 * x, 40 * x, 40 * x + 1 + y) : qRgb(40 * x, 50 * y, 7 * x * y));
    guitest::Windows w;
    w.Open(testpics::SaveBmp(colour, dir.filePath("c.bmp")));
    Form2->ScrollBox1->SetZoomStep(3);
    const std::vector<QRgb> expected = ColoursOf(colour);
    for (const char* name : {"source.png", "source.bmp"}) {
        w.AnswerOpenDialog(dir.filePath(QString::fromLatin1(name)));
        Form2->SavePictureAction->trigger();
        const QString saved = dir.filePath(QString::fromLatin1(name));
        QCOMPARE(ColoursOf(QImage(saved)), expected);
        if (QByteArray(name).endsWith(".bmp")) {
            QCOMPARE(BmpBitsPerPixel(testpics::ReadFile(saved)), 24);
            QCOMPARE(ColoursOf(vantorel::LoadPictureFile(QFile::encodeName(saved).toStdString())), expected);
        }
    }
    Form2->CopyPictureAction->trigger();
    QCOMPARE(ColoursOf(QGuiApplication::clipboard()->image()), expected);
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Figures::saveDialogStartsInThePicturesFolder()
{
    QTemporaryDir dir;
    guitest::Windows w;
    // Nothing shown yet: nothing to save, and it says so.
    ShowPho->SavePictureAction->trigger();
    auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes[0].error);
    QVERIFY2(boxes[0].text.contains(QStringLiteral("show")), qPrintable(boxes[0].text));

    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pictures")));
    const QString folder = dir.filePath("pictures");
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 8, 2), folder + QStringLiteral("/p.bmp")));
    Form1->show->click();
    // A bare name lands in the picture's folder; one with neither extension
    // takes the filter's, PNG first.
    w.AnswerOpenDialog(QStringLiteral("bare.bmp"));
    ShowPho->SavePictureAction->trigger();
    w.AnswerOpenDialog(QStringLiteral("plain"));
    ShowPho->SavePictureAction->trigger();
    QVERIFY(w.TakeBoxes().isEmpty());
    const std::vector<QRgb> held = ColoursOf(ShowPho->HeldPicture());
    QCOMPARE(ColoursOf(QImage(folder + QStringLiteral("/bare.bmp"))), held);
    QCOMPARE(testpics::ReadFile(folder + QStringLiteral("/plain.png")).left(4), QByteArray("\x89PNG"));
    QCOMPARE(ColoursOf(QImage(folder + QStringLiteral("/plain.png"))), held);
}

namespace {

QStringList EntriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// The names of docs/guide.md: "show.png" proposed, or with "-2", "-3"...
// when a file has it; a name with another extension gets the chosen kind's
// added after it; the question before a file is replaced is asked of the
// name the file will have, not of the name as typed.
void tst_Figures::savedNamesAsTheGuideSays()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 8, 5), dir.filePath("p.bmp")));
    Form1->show->click();
    const std::vector<QRgb> held = ColoursOf(ShowPho->HeldPicture());
    const auto proposed = [&w] {
        w.AnswerOpenDialog(QString());
        ShowPho->SavePictureAction->trigger();
        return w.LastProposedName();
    };
    QCOMPARE(proposed(), QStringLiteral("show.png"));
    WriteBytes(dir.filePath("show.png"), "a");
    QCOMPARE(proposed(), QStringLiteral("show-2.png"));
    WriteBytes(dir.filePath("show-2.png"), "b");
    QCOMPARE(proposed(), QStringLiteral("show-3.png"));

    // "other.jpg" under the PNG filter (the one proposed): other.jpg.png, a PNG.
    w.AnswerOpenDialog(QStringLiteral("other.jpg"));
    ShowPho->SavePictureAction->trigger();
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(testpics::ReadFile(dir.filePath("other.jpg.png")).left(4), QByteArray("\x89PNG"));
    QCOMPARE(ColoursOf(QImage(dir.filePath("other.jpg.png"), "png")), held);
    QCOMPARE(EntriesOf(dir.path()),
             (QStringList{"1.txt", "other.jpg.png", "p.bmp", "show-2.png", "show.png"}));

    // "x.jpg" where "x.jpg.png" is: asked about; No leaves it, Yes replaces it.
    WriteBytes(dir.filePath("x.jpg.png"), "old");
    for (const bool yes : {false, true}) {
        w.AnswerQuestions(yes);
        w.AnswerOpenDialog(QStringLiteral("x.jpg"));
        ShowPho->SavePictureAction->trigger();
        const auto boxes = w.TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].question);
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("\"x.jpg.png\" already exists.")), qPrintable(boxes[0].text));
        const QByteArray now = testpics::ReadFile(dir.filePath("x.jpg.png"));
        if (yes)
            QCOMPARE(ColoursOf(QImage::fromData(now, "png")), held);
        else
            QCOMPARE(now, QByteArray("old"));
        QCOMPARE(EntriesOf(dir.path()),
                 (QStringList{"1.txt", "other.jpg.png", "p.bmp", "show-2.png", "show.png", "x.jpg.png"}));
    }
}

void tst_Figures::failedSaveTellsAndLeavesNothing()
{
    QTemporaryDir top;
    const QString locked = top.filePath("locked");
    QVERIFY(QDir().mkdir(locked));
    faults::ReadOnlyFolder readOnly(locked);
    if (!readOnly.whyNot().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no read-only folder for root here: ") + readOnly.whyNot()));
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 8, 4), top.filePath("p.bmp")));
    Form1->show->click();
    if (const QString why = readOnly.MakeReadOnly(); !why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the folder cannot be made read-only: ") + why));
    for (const char* name : {"out.png", "out.bmp"}) {
        w.AnswerOpenDialog(locked + QLatin1Char('/') + QLatin1String(name));
        ShowPho->SavePictureAction->trigger();
        const auto boxes = w.TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].error);
        QVERIFY2(boxes[0].text.contains(QLatin1String(name)), qPrintable(boxes[0].text));
        QCOMPARE(QDir(locked).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
}

void tst_Figures::differenceSavedAtARangeWithItsScale_data()
{
    QTest::addColumn<QString>("range"); // typed; empty: its own largest error
    QTest::addColumn<bool>("strip");
    QTest::addColumn<bool>("outlines");
    QTest::newRow("neither: the held picture, byte for byte") << QString() << false << false;
    QTest::newRow("a range wider than the errors") << QStringLiteral("400") << false << false;
    QTest::newRow("a range narrower: errors beyond it at the ends") << QStringLiteral("20") << false << false;
    QTest::newRow("a range, the outlines kept") << QStringLiteral("64") << false << true;
    QTest::newRow("its own range, with the scale") << QString() << true << false;
    QTest::newRow("a range, with the scale") << QStringLiteral("50") << true << false;
}

// The difference of one picture against another, with no level: the
// reconstruction is the picture, so each error is a - b, a whole number.
// Saved at a range R typed, each pixel 128 + 127 * clamp((a - b) / R)
// rounded halves away from zero; with the scale, a white strip under it,
// whose ramp runs from gray 1 to 255 and whose first line names -R and +R.
void tst_Figures::differenceSavedAtARangeWithItsScale()
{
    QFETCH(QString, range);
    QFETCH(bool, strip);
    QFETCH(bool, outlines);
    const int width = 16, height = 8;
    QTemporaryDir dir;
    const QImage a = testpics::RandomGray(width, height, 7), b = testpics::RandomGray(width, height, 8);
    guitest::Windows w;
    w.Open(testpics::SaveBmp(a, dir.filePath("a.bmp")));
    w.AnswerOpenDialog(testpics::SaveBmp(b, dir.filePath("b.bmp")));
    LabForm->Reference->click();
    if (outlines)
        Form1->HAAR->click();
    ChooseDifference(outlines);
    Form1->show->click();
    const QString plain = dir.filePath("plain.png"), saved = dir.filePath("saved.png");
    w.AnswerOpenDialog(plain);
    ShowPho->SavePictureAction->trigger();
    ShowPho->SaveOptions.range->setText(range);
    ShowPho->SaveOptions.strip->setChecked(strip);
    w.AnswerOpenDialog(saved);
    ShowPho->SavePictureAction->trigger();
    ShowPho->SaveOptions.range->clear();
    ShowPho->SaveOptions.strip->setChecked(false);
    QVERIFY(w.TakeBoxes().isEmpty());
    if (range.isEmpty() && !strip) {
        QCOMPARE(testpics::ReadFile(saved), testpics::ReadFile(plain));
        return;
    }
    const std::vector<std::uint8_t> la = testpics::LevelsOf(a), lb = testpics::LevelsOf(b);
    double largest = 0;
    for (std::size_t i = 0; i < la.size(); ++i)
        largest = std::max(largest, std::fabs(double(la[i]) - lb[i]));
    const double r = range.isEmpty() ? largest : range.toDouble();
    const QImage file(saved);
    QCOMPARE(file.width(), strip ? std::max(width, file.width()) : width);
    QCOMPARE(file.height() > height, strip);
    const QImage held = ShowPho->HeldPicture().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb shown = held.pixel(x, y), got = file.pixel(x, y);
            const bool mark = qRed(shown) != qGreen(shown) || qGreen(shown) != qBlue(shown) || qRed(shown) == 0;
            const double e = (double(la[std::size_t(y * width + x)]) - lb[std::size_t(y * width + x)]) / r;
            const int gray = 128 + int(std::round(127 * std::clamp(e, -1.0, 1.0)));
            QVERIFY2(got == (mark ? shown : qRgb(gray, gray, gray)), qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
        }
    if (!strip)
        return;
    // The ramp: 6 pixels under the picture, 14 high, from 6 to 6 from the edges.
    const int y = height + 6 + 7;
    QCOMPARE(qGray(file.pixel(6, y)), 1);
    QCOMPARE(qGray(file.pixel(file.width() - 7, y)), 255);
    QVERIFY(std::abs(qGray(file.pixel(file.width() / 2, y)) - 128) <= 2);
    QCOMPARE(ShowPho->HeldScale()->lines(range.isEmpty() ? std::nullopt : std::optional<double>(r)).value(0),
             QStringLiteral("−%1 … 0 … +%1").arg(QString::number(r, 'g', 4)));
}

// The bands for the eye with their scales: each band's name and range in
// the strip's lines, the means stretched over theirs.
void tst_Figures::bandsForTheEyeSavedWithTheirScales()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 8, 9), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    ShowPho->SetPainting({.forTheEye = true, .outlines = false, .difference = false});
    Form1->show->click();
    const std::optional<vantorel::PictureScale> scale = ShowPho->HeldScale();
    QVERIFY(scale && !scale->atRange && !scale->ramp);
    const QStringList lines = scale->lines(std::nullopt);
    QCOMPARE(lines.size(), 5); // the rule, then LL1 and the three detail bands
    for (const QString& name : {QStringLiteral("HL1: −"), QStringLiteral("LH1: −"), QStringLiteral("HH1: −"),
                               QStringLiteral("LL1: ")})
        QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(name); }),
                 qPrintable(lines.join(QLatin1Char('|'))));
    ShowPho->SaveOptions.strip->setChecked(true);
    w.AnswerOpenDialog(dir.filePath("bands.png"));
    ShowPho->SavePictureAction->trigger();
    ShowPho->SaveOptions.strip->setChecked(false);
    const QImage file(dir.filePath("bands.png"));
    QVERIFY(file.height() > 8 + 5 * 10);
    QCOMPARE(file.copy(0, 0, 8, 8).convertToFormat(QImage::Format_RGB32),
             ShowPho->HeldPicture().convertToFormat(QImage::Format_RGB32));
    // The stored bytes have no scale: nothing to add.
    ShowPho->SetPainting({});
    Form1->show->click();
    QVERIFY(!ShowPho->HeldScale());
    QVERIFY(w.TakeBoxes().isEmpty());
}

// The lab sheet of two levels and a soft threshold: its CSV files are
// vantorel-batch's of the same steps, byte for byte, and so are its
// paintings' pixels; the plots at the size "Save as…" proposes; README.md
// links every file written, and names the picture, the levels and the
// rule. Nothing of the planes, "1.txt" or the memo changes.
void tst_Figures::labSheetAsVantorelBatchWritesIt()
{
    QTemporaryDir dir;
    const QString path = testpics::SaveBmp(testpics::RandomGray(16, 16, 11), dir.filePath("p.bmp"));
    guitest::Windows w;
    w.Open(path);
    Form1->HAAR->click();
    Form1->HAAR->click();
    LabForm->ShowInFront();
    QVERIFY(QTest::qWaitForWindowExposed(LabForm));
    LabForm->SoftThreshold->setChecked(true);
    LabForm->Amount->setText(QStringLiteral("5"));
    LabForm->Apply->click();
    ShowPho->SetPainting({});
    Form1->show->click();
    QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Computing() && !LabForm->LabPlots->CurveComputing()
                                 && !LabForm->LabPlots->ShownCurve().empty(), 30000);
    const auto generation = Bench.Generation;
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    const QString memo = Form1->Memo1->Lines()->Text();
    const QString sheet = dir.filePath("sheet");
    const QStringList names = LabForm->SaveSheet(sheet);
    QCOMPARE(Bench.Generation, generation);
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), listing);
    QCOMPARE(Form1->Memo1->Lines()->Text(), memo);
    QCOMPARE(QSet<QString>(names.begin(), names.end()),
             (QSet<QString>{"README.md", "stats.csv", "error.csv", "histogram.png", "histogram.svg", "histogram.csv",
                            "curve.png", "curve.svg", "curve.csv", "show.png", "bands.png", "diff.png"}));
    QCOMPARE(QDir(sheet).entryList(QDir::Files).size(), names.size());
    const QDir out(sheet);
    const QString band = QString::fromStdString(LabForm->LabPlots->ShownHistogram()->band);
    const auto run = testprograms::RunWithoutDisplay(
        QStringLiteral(VANTOREL_BATCH),
        {QStringLiteral("p.bmp"), QStringLiteral("haar"), QStringLiteral("haar"), QStringLiteral("soft=5"),
         QStringLiteral("stats=b-stats.csv"), QStringLiteral("error=b-error.csv"), QStringLiteral("curve=b-curve.csv"),
         QStringLiteral("histogram=%1:b-histogram.csv").arg(band), QStringLiteral("show=b-show.png"),
         QStringLiteral("bands=b-bands.png"), QStringLiteral("diff=b-diff.png")},
        dir.path());
    QVERIFY2(run.status == 0, run.err.constData());
    for (const char* name : {"stats.csv", "error.csv", "curve.csv", "histogram.csv"})
        QVERIFY2(testpics::ReadFile(out.filePath(QLatin1String(name)))
                     == testpics::ReadFile(dir.filePath(QStringLiteral("b-") + QLatin1String(name))),
                 name);
    for (const char* name : {"show.png", "bands.png", "diff.png"})
        QVERIFY2(ColoursOf(QImage(out.filePath(QLatin1String(name))))
                     == ColoursOf(QImage(dir.filePath(QStringLiteral("b-") + QLatin1String(name)))),
                 name);
    for (const char* name : {"histogram.png", "curve.png"})
        QVERIFY(QImage(out.filePath(QLatin1String(name))).width() >= 1200);
    const QString readme = QString::fromUtf8(testpics::ReadFile(out.filePath(QStringLiteral("README.md"))));
    for (const QString& name : names)
        if (name != QLatin1String("README.md"))
            QVERIFY2(readme.contains(QStringLiteral("[%1](%1)").arg(name)), qPrintable(name));
    QVERIFY(readme.contains(QStringLiteral("# Lab sheet of p.bmp")));
    QVERIFY(readme.contains(QStringLiteral("- Levels: 2")));
    QVERIFY(readme.contains(QStringLiteral("- Rule: soft, T = 5 (listed)")));
    QVERIFY(w.TakeBoxes().isEmpty());
}

QTEST_MAIN(tst_Figures)
#include "tst_figures.moc"
