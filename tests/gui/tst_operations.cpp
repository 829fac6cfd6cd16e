// "HAAR", "-HAAR", "reset" and "show" through the main window: what they do
// to the planes, the region, "1.txt", the memo and the viewers.
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "support/Cells.h"
#include "support/FourByFour.h"
#include "support/GuiTest.h"
#include "support/ListingOracle.h"
#include "support/Pictures.h"
#include "support/ReferenceModel.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <random>

namespace {

// What "1.txt" must hold for the top-left h x w cells of a working plane.
QByteArray CoefListing(std::span<const float> plane, int h, int w, bool hex = false)
{
    // The expected text comes from the oracle and not from the application's own formatting, so an
    // error there cannot hide itself.
    return QByteArray::fromStdString(oracle::CoefListing(plane, h, w, hex));
}

QString Listing(const QTemporaryDir& dir)
{
    // Latin-1 turns each byte into one character and keeps the CR, so callers remove it before
    // comparing with the memo.
    return QString::fromLatin1(testpics::ReadFile(dir.filePath("1.txt")));
}

std::vector<float> TopLeft(int rows, int cols)
{
    return cells::TopLeft(Bench, rows, cols);
}

// A picture of random colour values (red in bits 0-7): gray ones, and with
// `colours` one pixel in five of any colour as well.
std::vector<std::uint32_t> RandomColours(int w, int h, bool colours, std::uint32_t seed)
{
    // The output of std::mt19937 is fixed by the standard, so a seed gives the same picture on
    // every platform.
    std::mt19937 rng(seed);
    std::vector<std::uint32_t> out(std::size_t(w) * std::size_t(h));
    // Without `colours` the first test is false at once and a pixel takes one draw from the
    // generator; with it a pixel takes two. The same seed therefore gives different pictures for
    // the two settings. A gray value such as 0x2A becomes 0x2A2A2A.
    for (std::uint32_t& c : out)
        c = colours && rng() % 5 == 0 ? rng() & 0xFFFFFFu : (rng() & 0xFFu) * 0x010101u;
    return out;
}

// Those colour values as a 24-bit picture, or as an 8-bit gray one when
// every value is gray.
QImage PictureOf(const std::vector<std::uint32_t>& colours, int w, int h, bool bits24)
{
    if (!bits24) {
        std::vector<std::uint8_t> levels;
        // Keeping only the low byte is enough because all three bytes of a gray value are equal. A
        // coloured value here would lose its green and blue.
        for (std::uint32_t c : colours)
            levels.push_back(std::uint8_t(c));
        return testpics::Gray(w, h, levels);
    }
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = colours[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            // Takes red from the lowest byte and hands it to qRgb, which stores it the other way
            // round, in bits 16-23. The shifts bind tighter than the masks, so no parentheses are
            // needed.
            img.setPixel(x, y, qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
        }
    return img;
}

// The first cell whose colour (red in bits 0-7) is not its level's gray,
// in words; empty when every cell of the plane shows its level.
template <class ColourAt> QString FirstDifference(const std::vector<std::uint8_t>& plane, int w, int h, ColourAt at)
{
    // Goes row by row from the top, with `w` cells to a row, so the cell named is the first in
    // reading order. The plane must hold at least w * h bytes.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t want = plane[std::size_t(y) * std::size_t(w) + std::size_t(x)] * 0x010101u;
            const std::uint32_t got = at(x, y);
            if (got != want)
                return QStringLiteral("cell (%1, %2): %3, not %4").arg(x).arg(y).arg(got, 6, 16).arg(want, 6, 16);
        }
    return {};
}

} // namespace

// Clicks the operation buttons on small saved pictures and compares the global Bench, "1.txt", the
// memo and the viewers with independent results: numbers worked by hand, the listing oracle or the
// reference model. An opened picture is the starting point of all but the first test. HAAR halves
// the region and -HAAR doubles it, reset restores the picture's cells without touching the region,
// and the result viewer changes only on show, so the order of the clicks matters.
class tst_Operations : public QObject {
    Q_OBJECT
private slots:
    void nothingBeforeAPicture_data();
    void nothingBeforeAPicture();
    void forwardLevelsOnFourByFourByHand();
    void inverseRightAfterOpeningAndBack();
    void inverseRefusedPastThePlane();
    void roundTripThroughTheWindow();
    void resetRightAfterLoad();
    void resetAfterTwoLevels();
    void resetKeepsCellsOutsideThePicture();
    void showPaintsGrayLevels();
    void showIsNotTransposed();
    void showResizesTheControl();
    void showHoldsAWideResultWhole();
    void showTwiceAndViewers();
    void storedBytesShowTheBytePlane_data();
    void storedBytesShowTheBytePlane();
};

void tst_Operations::nothingBeforeAPicture_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("HAAR") << "HAAR";
    // The tag is the caption, but the value is the object name, since findChild needs the latter.
    QTest::newRow("-HAAR") << "_HAAR";
    QTest::newRow("reset") << "reset";
    QTest::newRow("show") << "show";
}

void tst_Operations::nothingBeforeAPicture()
{
    QFETCH(QString, button);
    QTemporaryDir dir;
    // Makes the empty folder the current one, so a listing written without a picture would be
    // found by the isEmpty check.
    QDir::setCurrent(dir.path());
    guitest::Windows w;
    Form1->findChild<TButton*>(button)->click();
    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes[0].error);
    QVERIFY2(boxes[0].text.contains("Open a picture first"), qPrintable(boxes[0].text));
    QVERIFY(QDir(dir.path()).isEmpty());
    QVERIFY(!Bench.HasPlanes());
    // The region is zero before any picture, so a click that ran its operation regardless would
    // not be noticed here; the box and the empty folder show the refusal.
    QCOMPARE(Bench.RegionRows, 0);
    QVERIFY(Form1->Memo1->Lines()->Text().isEmpty());
    QVERIFY(!ShowPho->isVisible());
    QVERIFY(ShowPho->Image2->Picture()->Empty());
}

// The clicks on the 4 x 4 picture worked by hand (support/FourByFour.h):
// the planes, the region, "1.txt" in both bases and the memo, level by level.
void tst_Operations::forwardLevelsOnFourByFourByHand()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(4, 4, fourbyfour::Levels), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    QCOMPARE(TopLeft(4, 4), fourbyfour::FirstLevel);
    QCOMPARE(std::vector<std::uint8_t>(Bench.GrayPlane.begin(), Bench.GrayPlane.begin() + 16),
             fourbyfour::FirstBytes);
    QCOMPARE(Bench.RegionRows, 2);
    QCOMPARE(Bench.RegionCols, 2);
    // The listing covers the whole 4 x 4 picture and not just the 2 x 2 region left after one
    // level.
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), CoefListing(Bench.CoefPlane, 4, 4));
    QCOMPARE(Form1->Memo1->Lines()->Text(), Listing(dir).remove('\r'));

    // Switching to hexadecimal takes effect with the listing that the next click writes.
    Form1->Radio2->setChecked(true);
    Form1->HAAR->click();
    QCOMPARE(TopLeft(4, 4), fourbyfour::SecondLevel);
    QCOMPARE(std::vector<std::uint8_t>(Bench.GrayPlane.begin(), Bench.GrayPlane.begin() + 16),
             fourbyfour::SecondBytes);
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), CoefListing(Bench.CoefPlane, 4, 4, true));
    // Hexadecimal listings show negative coefficients as 32-bit two's complement: FFFFFFF6 is -10
    // and FFFFFFFB is -5. Values are right-aligned in ten characters.
    QVERIFY(Listing(dir).startsWith("        55  FFFFFFF6  FFFFFFFB  FFFFFFFB\r\n"));

    // The second level left a 1 x 1 region. Halving it gives 0 x 0, and the one cell it held
    // becomes 0.
    Form1->HAAR->click();
    QCOMPARE(Bench.CoefPlane[0], 0.0f);
    QCOMPARE(Bench.RegionRows, 0);
    // A 0 x 0 region: the plane stays, and it is still converted and listed.
    QFile::remove(dir.filePath("1.txt"));
    const auto before = Bench.CoefPlane;
    Form1->HAAR->click();
    QCOMPARE(Bench.CoefPlane, before);
    QVERIFY(QFile::exists(dir.filePath("1.txt")));
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Operations::inverseRightAfterOpeningAndBack()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(2, 2, {10, 20, 30, 40}), dir.filePath("p.bmp")));
    Form1->_HAAR->click();
    // The details around the picture are still zero, so each level is copied into a 2 x 2 block:
    // 10 fills the top-left four cells and 40 the bottom-right four. The region now covers the
    // whole plane.
    QCOMPARE(Bench.CoefPlane, (std::vector<float>{10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40}));
    QCOMPARE(Bench.RegionRows, 4);
    // The listing keeps to the picture's 2 x 2 cells although the region is 4 x 4, so it shows
    // only the copies of 10.
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), QByteArray("     10.00     10.00\r\n     10.00     10.00\r\n"));
    QCOMPARE(Bench.GrayPlane[0], std::uint8_t(10));
    QCOMPARE(Bench.GrayPlane[3], std::uint8_t(10));
    Form1->HAAR->click();
    // The mean of four equal cells is the level itself, so one forward step gives back the picture
    // and the 2 x 2 region.
    QCOMPARE(TopLeft(2, 2), (std::vector<float>{10, 20, 30, 40}));
    QCOMPARE(Bench.RegionRows, 2);
    QCOMPARE(Bench.RegionCols, 2);
}

void tst_Operations::inverseRefusedPastThePlane()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(3, 2, {1, 2, 3, 4, 5, 6}), dir.filePath("p.bmp")));
    // The first inverse step takes the region from 2 x 3 to 4 x 6, which is the whole plane. A
    // second would need 8 x 12 cells and has to be refused.
    Form1->_HAAR->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    // A copy by value; the refused click must leave the live bench equal to it in region and
    // planes.
    const auto bench = Bench;
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    const QString memo = Form1->Memo1->Lines()->Text();
    Form1->_HAAR->click();
    const auto boxes = w.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes[0].error);
    // The message gives the region as rows by columns but the picture as width by height, hence 4
    // × 6 beside 3 × 2.
    QCOMPARE(boxes[0].text, QStringLiteral("Nothing is left to undo: the region is already 4 rows × 6 columns, and "
                                           "doubling it would make it larger than this 3 × 2 picture allows. "
                                           "\"reset\" reads the picture again."));
    QCOMPARE(Bench.RegionRows, bench.RegionRows);
    QCOMPARE(Bench.RegionCols, bench.RegionCols);
    QCOMPARE(Bench.CoefPlane, bench.CoefPlane);
    QCOMPARE(Bench.GrayPlane, bench.GrayPlane);
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), listing);
    QCOMPARE(Form1->Memo1->Lines()->Text(), memo);
}

void tst_Operations::roundTripThroughTheWindow()
{
    QTemporaryDir dir;
    const QImage picture = testpics::RandomGray(64, 48, 11);
    guitest::Windows w;
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    const auto gray = Bench.GrayPlane;
    const auto coef = Bench.CoefPlane;
    for (int i = 0; i < 4; ++i)
        Form1->HAAR->click();
    // The sides stay even down to the last step, 48, 24, 12, 6, 3 and 64, 32, 16, 8, 4, so no row
    // or column is dropped and the way back can be exact.
    QCOMPARE(Bench.RegionRows, 3);
    QCOMPARE(Bench.RegionCols, 4);
    for (int i = 0; i < 4; ++i)
        Form1->_HAAR->click();
    QCOMPARE(Bench.RegionRows, 48);
    // The whole plane is compared without a tolerance, including the zeros outside the picture.
    QCOMPARE(Bench.CoefPlane, coef);
    QCOMPARE(Bench.GrayPlane, gray);
    // The values are the gray levels again, but an operation lists them in the coefficient format
    // and not in the six-character format used on opening.
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), CoefListing(coef, 48, 64));
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Operations::resetRightAfterLoad()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(9, 5, 2), dir.filePath("p.bmp")));
    const QByteArray listing = testpics::ReadFile(dir.filePath("1.txt"));
    const auto bench = Bench;
    Form1->reset->click();
    // The sides 9 and 5 are odd, and reset must still write byte for byte what opening wrote.
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), listing);
    QCOMPARE(Bench.CoefPlane, bench.CoefPlane);
    QCOMPARE(Bench.GrayPlane, bench.GrayPlane);
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Operations::resetAfterTwoLevels()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(30, 21, 4), dir.filePath("p.bmp")));
    const auto bench = Bench;
    Form1->HAAR->click();
    Form1->HAAR->click();
    // Closed before the reset, so the test can see both that the hidden picture is still read and
    // that the viewer stays hidden.
    Form2->close();
    Form1->reset->click();
    QCOMPARE(Bench.GrayPlane, bench.GrayPlane);
    // Only the 21 x 30 picture cells are compared, in a plane whose rows are 60 cells long. What
    // the two levels left beyond them is not expected to go away.
    for (int r = 0; r < 21; ++r)
        for (int c = 0; c < 30; ++c)
            QCOMPARE(Bench.CoefPlane[std::size_t(r) * 60 + std::size_t(c)],
                     bench.CoefPlane[std::size_t(r) * 60 + std::size_t(c)]);
    // The region keeps the size the two levels gave it, with odd sides rounded down: 21, 10, 5
    // rows and 30, 15, 7 columns.
    QCOMPARE(Bench.RegionRows, 5);
    QCOMPARE(Bench.RegionCols, 7);
    QVERIFY(!Form2->isVisible()); // reset does not show the source viewer
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")).count("\r\n"), qsizetype(21));
}

void tst_Operations::resetKeepsCellsOutsideThePicture()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(2, 2, {10, 20, 30, 40}), dir.filePath("p.bmp")));
    Form1->HAAR->click();      // region 1 x 1, cell (0,0) = 25
    Form1->reset->click();     // picture back, region still 1 x 1
    Form1->_HAAR->click();     // region 2 x 2 over the gray levels: [10+30, ...]
    Form1->_HAAR->click();     // region 4 x 4: the whole plane
    // Taken before the second reset, when the inverse steps have written to the whole plane, so
    // the cells outside the picture have values worth keeping.
    const auto after = Bench.CoefPlane;
    Form1->reset->click();
    QCOMPARE(TopLeft(2, 2), (std::vector<float>{10, 20, 30, 40}));
    // Checks the 12 of 16 cells that lie below or to the right of the 2 x 2 picture.
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            if (r >= 2 || c >= 2)
                QCOMPARE(Bench.CoefPlane[r * 4 + c], after[r * 4 + c]);
    QCOMPARE(Bench.RegionRows, 4);
}

void tst_Operations::showPaintsGrayLevels()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(3, 1, {0, 128, 255}), dir.filePath("p.bmp")));
    Form1->show->click();
    QVERIFY(w.TakeBoxes().isEmpty());
    const QImage& painted = ShowPho->Image2->Picture()->Image();
    QCOMPARE(vcl::PixelColour(painted, 0, 0), TColor(0));
    QCOMPARE(vcl::PixelColour(painted, 1, 0), TColor(0x808080));
    QCOMPARE(vcl::PixelColour(painted, 2, 0), TColor(0xFFFFFF));
    // What the viewer shows: level 255 is white, not the panel behind it.
    const QImage shown = ShowPho->Image2->grab().toImage();
    QCOMPARE(shown.size(), QSize(3, 1));
    // The mask removes the alpha byte that QRgb keeps above the colour.
    QCOMPARE(shown.pixel(2, 0) & 0xFFFFFFu, 0xFFFFFFu);
    QCOMPARE(shown.pixel(1, 0) & 0xFFFFFFu, 0x808080u);
    QCOMPARE(shown.pixel(0, 0) & 0xFFFFFFu, 0u);
}

void tst_Operations::showIsNotTransposed()
{
    QTemporaryDir dir;
    const QImage picture = testpics::RandomGray(256, 128, 5);
    guitest::Windows w;
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    Form1->show->click();
    // With 256 by 128 pixels a transposed result would have its sides exchanged, which a square
    // picture could not reveal.
    QCOMPARE(ShowPho->Image2->UnzoomedWidth(), 256);
    QCOMPARE(ShowPho->Image2->UnzoomedHeight(), 128);
    const auto levels = testpics::LevelsOf(picture);
    const QImage& painted = ShowPho->Image2->Picture()->Image();
    // The first and last row and column are included, so an offset of one cell would be noticed at
    // the edges.
    for (int y : {0, 77, 127})
        for (int x : {0, 200, 255})
            QCOMPARE(vcl::PixelColour(painted, x, y), TColor(levels[std::size_t(y) * 256 + std::size_t(x)] * 0x010101u));
}

void tst_Operations::showResizesTheControl()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(512, 512, 8), dir.filePath("big.bmp")));
    Form1->show->click();
    QCOMPARE(ShowPho->Image2->size(), QSize(512, 512));
    // The picture behind the control is larger than the result; the control's size is what limits
    // the view to 512 x 512.
    QCOMPARE(ShowPho->Image2->Picture()->Width(), 1024);
    w.Open(testpics::SaveBmp(testpics::Gray(2, 3, {1, 2, 3, 4, 5, 6}), dir.filePath("small.bmp")));
    Form1->show->click();
    // The control must also shrink, or the larger result from before would remain visible around
    // the small one.
    QCOMPARE(ShowPho->Image2->size(), QSize(2, 3));
    // Column 1 of row 2 is the sixth cell of a picture two wide, so level 6.
    QCOMPARE(vcl::PixelColour(ShowPho->Image2->Picture()->Image(), 1, 2), TColor(6 * 0x010101u));
    // The viewer keeps its layout size, above its status line.
    QCOMPARE(ShowPho->Panel2->size(), ShowPho->ClientRect().size());
}

void tst_Operations::showHoldsAWideResultWhole()
{
    QTemporaryDir dir;
    const QImage picture = testpics::RandomGray(2048, 100, 9);
    guitest::Windows w;
    w.Open(testpics::SaveBmp(picture, dir.filePath("wide.bmp")));
    Form1->show->click();
    QCOMPARE(ShowPho->Image2->size(), QSize(2048, 100));
    // A result wider than the 1024 columns the picture starts with has to make it grow; otherwise
    // the right half would be lost.
    QVERIFY(ShowPho->Image2->Picture()->Width() >= 2048);
    const auto levels = testpics::LevelsOf(picture);
    QCOMPARE(vcl::PixelColour(ShowPho->Image2->Picture()->Image(), 2047, 99), TColor(levels.back() * 0x010101u));
    QCOMPARE(vcl::PixelColour(ShowPho->Image2->Picture()->Image(), 1500, 3), TColor(levels[3 * 2048 + 1500] * 0x010101u));
    const QImage shown = ShowPho->Image2->grab().toImage();
    // Column 2000 lies in the part that only exists after growing, and grab() shows that it
    // reaches the screen too.
    QCOMPARE(shown.pixel(2000, 50) & 0xFFFFFFu, levels[50 * 2048 + 2000] * 0x010101u);
}

void tst_Operations::showTwiceAndViewers()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(2, 2, {10, 20, 30, 40}), dir.filePath("p.bmp")));
    Form1->show->click();
    // QImage shares its pixels until one side writes, so this keeps the first painting even if the
    // viewer paints over its own.
    const QImage first = ShowPho->Image2->Picture()->Image();
    // Later changes of the planes do not reach the viewer until "show".
    Form1->HAAR->click();
    QCOMPARE(ShowPho->Image2->Picture()->Image(), first);
    Form1->show->click();
    // After one level the top-left cell is the mean of 10, 20, 30 and 40, which is 25.
    QCOMPARE(vcl::PixelColour(ShowPho->Image2->Picture()->Image(), 0, 0), TColor(25 * 0x010101u));
    Form1->show->click();
    // The cell beside it is a detail, (10 - 20 + 30 - 40) / 4 = -5, which appears in the byte
    // plane as 256 - 5 = 251. The second show must paint the same bytes again.
    QCOMPARE(vcl::PixelColour(ShowPho->Image2->Picture()->Image(), 1, 0), TColor(251 * 0x010101u));
    QVERIFY(Form2->isVisible());
    QVERIFY(ShowPho->isVisible());
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Operations::storedBytesShowTheBytePlane_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("bits24"); // a 24-bit picture with colour pixels
    QTest::addColumn<int>("levels"); // "HAAR" clicks before "show"
    QTest::addColumn<QString>("before"); // the painting shown before: "eye", "outlines" or none
    QTest::addColumn<bool>("outlines");
    // Both sides are odd, so the levels also have to deal with a last row and column that have no
    // partner.
    const QSize odd(37, 23);
    // Larger than the result picture the window starts with (1024 x 1024).
    const QSize large(1030, 1025);
    QTest::newRow("8-bit, opened") << odd << false << 0 << "" << false;
    QTest::newRow("8-bit, two levels") << odd << false << 2 << "" << false;
    QTest::newRow("24-bit with colours, one level") << odd << true << 1 << "" << false;
    QTest::newRow("outlines with no level to outline") << odd << false << 0 << "" << true;
    QTest::newRow("after bands for the eye and back") << odd << false << 1 << "eye" << false;
    QTest::newRow("24-bit, after outlines and back") << odd << true << 1 << "outlines" << false;
    QTest::newRow("large, after bands for the eye and back") << large << false << 1 << "eye" << false;
    QTest::newRow("large 24-bit, two levels") << large << true << 2 << "" << false;
}

// The stored bytes are the byte plane cell for cell, in the result picture
// and on the screen, whatever the picture's bits and the painting before.
void tst_Operations::storedBytesShowTheBytePlane()
{
    QFETCH(QSize, size);
    QFETCH(bool, bits24);
    QFETCH(int, levels);
    QFETCH(QString, before);
    QFETCH(bool, outlines);
    const int w = size.width(), h = size.height();
    // Colour pixels are allowed only for the 24-bit rows, because PictureOf keeps just one byte a
    // pixel for the others.
    const std::vector<std::uint32_t> colours = RandomColours(w, h, bits24, 11);
    reference::Bench model;
    model.Open(h, w, colours);
    // The model takes as many forward steps as the window gets clicks, so its byte plane is the
    // expected picture in all the rows.
    for (int i = 0; i < levels; ++i)
        model.Forward();

    QTemporaryDir dir;
    guitest::Windows win;
    win.Open(testpics::SaveBmp(PictureOf(colours, w, h, bits24), dir.filePath("p.bmp")));
    for (int i = 0; i < levels; ++i)
        Form1->HAAR->click();
    if (!before.isEmpty()) {
        // Shows a different painting first, so leftovers of it in the picture or the control would
        // appear in the comparison below.
        ShowPho->SetPainting({.forTheEye = before == u"eye", .outlines = before == u"outlines"});
        Form1->show->click();
        // Lets the viewer handle its pending paint events, so the earlier painting has really been
        // drawn before it is replaced.
        QApplication::processEvents();
    }
    ShowPho->SetPainting({.forTheEye = false, .outlines = outlines});
    Form1->show->click();
    QApplication::processEvents();
    QVERIFY(win.TakeBoxes().isEmpty());

    const QImage& painted = ShowPho->Image2->Picture()->Image();
    QString diff = FirstDifference(model.gray, w, h, [&](int x, int y) { return vcl::PixelColour(painted, x, y); });
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("the result picture: ") + diff));
    if (painted.width() <= w && painted.height() <= h)
        QCOMPARE(painted.depth(), 8); // a picture the bytes cover holds a byte a pixel
    QCOMPARE(ShowPho->Image2->size(), size);
    // One fixed format makes the reading of pixels independent of what the screen grab happens to
    // use.
    const QImage shown = ShowPho->Image2->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Repacks each pixel with red in the low byte, the order FirstDifference expects; QRgb has red
    // in bits 16-23.
    diff = FirstDifference(model.gray, w, h, [&](int x, int y) {
        const QRgb c = shown.pixel(x, y);
        return std::uint32_t(qRed(c)) | std::uint32_t(qGreen(c)) << 8 | std::uint32_t(qBlue(c)) << 16;
    });
    QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("the viewer: ") + diff));
}

QTEST_MAIN(tst_Operations)
#include "tst_operations.moc"
