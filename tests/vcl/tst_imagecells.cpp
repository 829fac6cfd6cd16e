// An image in a scroll box, as a viewer of the component layer shows it:
// the cell under the pointer and the one double-clicked at each zoom, none
// beyond what the control shows, the outline of a marked cell and the
// scroll to it, the outline of a block of cells (read back from the pixels
// at every zoom, scrolled, cut to what is shown), fitting what is shown to the window (the whole picture, or
// the corner a sized control shows) and keeping it fitted, the zoom keys
// from a fit, the zoom in words, the context menu, the reduction below 1:1
// by area averaging at any ratio (against a box filter computed here), and
// a picture kept as indices into a colour table, shown as its colours at
// every zoom.
#include "support/BoxFilter.h"
#include "support/OutlineShot.h"
#include "vcl/Vcl.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

using Cell = std::optional<QPoint>;
Q_DECLARE_METATYPE(Cell)

namespace {

const TFormSpec ViewerLayout{
    0, 0, 400, 300, "viewer", TSysColor::BtnFace,
    {
        {"Box", TControlClass::ScrollBox, nullptr, 0, 0, 400, 300, nullptr, -1, {}, alClient},
        {"Image", TControlClass::Image, "Box", 0, 0, 400, 300, nullptr, -1, {}, alClient},
    }};

// The image a control of its own size, as the result viewer's is: it shows
// the top-left corner of a larger picture.
const TFormSpec SizedLayout{
    0, 0, 400, 300, "viewer", TSysColor::BtnFace,
    {
        {"Box", TControlClass::ScrollBox, nullptr, 0, 0, 400, 300, nullptr, -1, {}, alClient},
        {"Image", TControlClass::Image, "Box", 0, 0, 1024, 1024, nullptr, -1, {}, 0},
    }};

QImage Filled(int width, int height, int level)
{
    QImage img(width, height, QImage::Format_RGBX8888);
    img.fill(qRgb(level, level, level));
    return img;
}

// The picture of `size` with `level` in its top-left `corner` and `beyond`
// elsewhere.
QImage Corner(QSize size, QSize corner, int level, int beyond)
{
    QImage img = Filled(size.width(), size.height(), beyond);
    for (int y = 0; y < corner.height(); ++y)
        for (int x = 0; x < corner.width(); ++x)
            img.setPixel(x, y, qRgb(level, level, level));
    return img;
}

// A viewer with a client area of 400 x 300 and `picture`, shown; with
// `shows`, an image control of that size at 1:1 that shows the picture's
// corner, else one that fills the box.
struct Viewer {
    TForm form;
    TScrollBox* box = form.FindComponent<TScrollBox>("Box");
    TImage* image = form.FindComponent<TImage>("Image");
    // The picture as it is when `asItIs`, else as 32-bit colour values.
    explicit Viewer(const QImage& picture, bool asItIs = false, QSize shows = {})
        : form(shows.isEmpty() ? ViewerLayout : SizedLayout)
    {
        image->Picture()->Assign(asItIs ? picture : picture.convertToFormat(QImage::Format_RGBX8888));
        image->PictureChanged();
        if (!shows.isEmpty()) {
            image->SetUnzoomedWidth(shows.width());
            image->SetUnzoomedHeight(shows.height());
        }
        form.show();
        // After the first activation, which fits the window to its frame.
        QApplication::processEvents();
        form.resize(400, 300);
        QApplication::processEvents();
    }
    // Where a point of the viewport is on the image.
    QPoint OnImage(QPoint viewportPoint) const { return image->mapFrom(box->viewport(), viewportPoint); }
    void MoveTo(QPoint viewportPoint) const
    {
        const QPoint at = OnImage(viewportPoint);
        QMouseEvent move(QEvent::MouseMove, at, image->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(image, &move);
    }
    QImage Shot() const { return box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

int Gray(const QImage& shot, QPoint p)
{
    return qGray(shot.pixel(p));
}

// A zone plate: concentric rings whose frequency grows with the distance
// from the centre, up to half the sampling rate at the edge.
QImage ZonePlate(int n)
{
    QImage img(n, n, QImage::Format_RGBX8888);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double dx = x - n / 2.0, dy = y - n / 2.0;
            const int g = int(std::lround(127.5 + 127.5 * std::cos(M_PI * (dx * dx + dy * dy) / n)));
            img.setPixel(x, y, qRgb(g, g, g));
        }
    return img;
}

// A picture of indices into a table of strong colours, 301 x 203 (blocks
// cut off at every reduction), the table `entries` long and partly see-
// through; indices past the table appear.
QImage IndexedPicture(int entries)
{
    QImage img(301, 203, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < entries; ++i)
        table << qRgba((i * 97) % 256, (i * 41 + 60) % 256, 255 - i, i % 3 ? 255 : 128);
    img.setColorTable(table);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.scanLine(y)[x] = uchar((x * 7 + y * 13 + (x / 5) * (y / 7)) % 256);
    return img;
}

// The same picture as opaque 32-bit colours: an index past the table black.
QImage OpaqueColours(const QImage& indexed)
{
    QImage out(indexed.size(), QImage::Format_RGBX8888);
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x) {
            const int i = indexed.scanLine(y)[x];
            out.setPixel(x, y, i < indexed.colorCount() ? indexed.color(i) | 0xFF000000u : qRgb(0, 0, 0));
        }
    return out;
}

} // namespace

class tst_ImageCells : public QObject {
    Q_OBJECT
private slots:
    void pointerCell_data();
    void pointerCell();
    void pointerLeaves();
    void doubleClickCell_data();
    void doubleClickCell();
    void noCellBeyondWhatIsShown_data();
    void noCellBeyondWhatIsShown();
    void markedCellOutline_data();
    void markedCellOutline();
    void outlinedBlock_data();
    void outlinedBlock();
    void scrollToCellOnlyWhenOutOfView();
    void fit_data();
    void fit();
    void fitFollowsTheWindow_data();
    void fitFollowsTheWindow();
    void zoomKeysFromAFit_data();
    void zoomKeysFromAFit();
    void zoomText_data();
    void zoomText();
    void resetZoom();
    void contextMenu();
    void reductionIsTheBoxFilter_data();
    void reductionIsTheBoxFilter();
    void reductionLeavesNoFalseRings();
    void reductionFollowsThePictureAndTheControl();
    void indexedPictureShowsItsColours_data();
    void indexedPictureShowsItsColours();
    void indexedPictureKeptAndRead();
};

void tst_ImageCells::pointerCell_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("fit"); // fitted to the window instead of `step`
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QPoint>("pointer"); // in the viewport
    QTest::addColumn<Cell>("cell");
    const QSize large(1024, 1024);
    QTest::newRow("1:8, top left") << large << -3 << false << QPoint(0, 0) << QPoint(0, 0) << Cell(QPoint(0, 0));
    QTest::newRow("1:8, a block of 8 x 8 cells") << large << -3 << false << QPoint(0, 0) << QPoint(10, 20) << Cell(QPoint(80, 160));
    QTest::newRow("1:8, the last block") << large << -3 << false << QPoint(0, 0) << QPoint(127, 127) << Cell(QPoint(1016, 1016));
    QTest::newRow("1:8, past the picture") << large << -3 << false << QPoint(0, 0) << QPoint(128, 20) << Cell();
    QTest::newRow("1:1") << large << 0 << false << QPoint(0, 0) << QPoint(37, 5) << Cell(QPoint(37, 5));
    QTest::newRow("1:1, scrolled") << large << 0 << false << QPoint(600, 700) << QPoint(37, 5) << Cell(QPoint(637, 705));
    QTest::newRow("4:1") << large << 2 << false << QPoint(0, 0) << QPoint(37, 5) << Cell(QPoint(9, 1));
    QTest::newRow("4:1, the last pixel of a cell") << large << 2 << false << QPoint(0, 0) << QPoint(39, 7) << Cell(QPoint(9, 1));
    QTest::newRow("16:1") << large << 4 << false << QPoint(0, 0) << QPoint(37, 5) << Cell(QPoint(2, 0));
    QTest::newRow("16:1, scrolled") << large << 4 << false << QPoint(1600, 320) << QPoint(37, 5) << Cell(QPoint(102, 20));
    // Scrolled to the end, at the viewport's bottom-right corner.
    QTest::newRow("16:1, the far corner") << large << 4 << false << QPoint(-1, -1) << QPoint(-1, -1) << Cell(QPoint(1023, 1023));
    // 450 x 450 fitted into 400 x 300: 2:3. Screen point d lies on the
    // picture at d * 3 / 2; its cell is the whole part.
    const QSize reduced(450, 450);
    QTest::newRow("fitted 2:3, pixel 1 at 1.5") << reduced << 0 << true << QPoint(0, 0) << QPoint(1, 1) << Cell(QPoint(1, 1));
    QTest::newRow("fitted 2:3, pixels 2 and 5") << reduced << 0 << true << QPoint(0, 0) << QPoint(2, 5) << Cell(QPoint(3, 7));
    QTest::newRow("fitted 2:3, the last pixel") << reduced << 0 << true << QPoint(0, 0) << QPoint(299, 299) << Cell(QPoint(448, 448));
    QTest::newRow("fitted 2:3, past the picture") << reduced << 0 << true << QPoint(0, 0) << QPoint(300, 10) << Cell();
    // 200 x 200 fitted into 400 x 300: 3:2. Cell c is drawn on the pixels
    // from floor(1.5 c) to floor(1.5 (c + 1)) - 1: cell 1 on 1 and 2, cell 2
    // on 3, cell 3 on 4 and 5.
    const QSize magnified(200, 200);
    QTest::newRow("fitted 3:2, pixels 1 and 2") << magnified << 0 << true << QPoint(0, 0) << QPoint(1, 2) << Cell(QPoint(1, 1));
    QTest::newRow("fitted 3:2, pixels 3 and 5") << magnified << 0 << true << QPoint(0, 0) << QPoint(3, 5) << Cell(QPoint(2, 3));
    QTest::newRow("fitted 3:2, the last pixel") << magnified << 0 << true << QPoint(0, 0) << QPoint(299, 298) << Cell(QPoint(199, 199));
    QTest::newRow("fitted 3:2, past the picture") << magnified << 0 << true << QPoint(0, 0) << QPoint(300, 10) << Cell();
}

void tst_ImageCells::pointerCell()
{
    QFETCH(QSize, picture);
    QFETCH(int, step);
    QFETCH(bool, fit);
    QFETCH(QPoint, scroll);
    QFETCH(QPoint, pointer);
    QFETCH(Cell, cell);
    Viewer v(Filled(picture.width(), picture.height(), 100));
    if (fit)
        v.box->FitToWindow();
    else
        v.box->SetZoomStep(step, {});
    QApplication::processEvents();
    if (scroll.x() < 0) {
        scroll = {v.box->horizontalScrollBar()->maximum(), v.box->verticalScrollBar()->maximum()};
        pointer = v.box->viewport()->rect().bottomRight();
    }
    v.box->ScrollTo(scroll);
    QApplication::processEvents();
    QCOMPARE(v.box->ScrollPosition(), scroll);
    std::vector<Cell> told;
    v.image->OnPointerCell = [&](Cell c) { told.push_back(c); };
    // From a cell that is surely another, so that the move is told.
    v.MoveTo(pointer == QPoint(0, 0) ? QPoint(3, 3) : QPoint(0, 0));
    told.clear();
    v.MoveTo(pointer);
    if (cell) {
        QCOMPARE(told.size(), std::size_t(1));
        QCOMPARE(told.back(), cell);
    } else {
        QVERIFY(!told.empty());
        QVERIFY(!told.back().has_value());
    }
    QCOMPARE(v.image->CellAt(v.OnImage(pointer)), cell);
    // A move within the same cell is not told again.
    told.clear();
    v.MoveTo(pointer);
    QVERIFY(told.empty());
}

void tst_ImageCells::pointerLeaves()
{
    Viewer v(Filled(64, 64, 100));
    std::vector<Cell> told;
    v.image->OnPointerCell = [&](Cell c) { told.push_back(c); };
    v.MoveTo({5, 6});
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(v.image, &leave);
    QCOMPARE(told, (std::vector<Cell>{QPoint(5, 6), Cell()}));
}

void tst_ImageCells::doubleClickCell_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<Cell>("cell");
    QTest::newRow("1:8") << -3 << QPoint(10, 20) << Cell(QPoint(80, 160));
    QTest::newRow("1:1") << 0 << QPoint(10, 20) << Cell(QPoint(10, 20));
    QTest::newRow("16:1") << 4 << QPoint(40, 20) << Cell(QPoint(2, 1));
    QTest::newRow("off the picture") << -3 << QPoint(200, 20) << Cell();
}

void tst_ImageCells::doubleClickCell()
{
    QFETCH(int, step);
    QFETCH(QPoint, pointer);
    QFETCH(Cell, cell);
    Viewer v(Filled(1024, 1024, 100));
    v.box->SetZoomStep(step, {});
    QApplication::processEvents();
    Cell clicked;
    int calls = 0;
    v.image->OnDoubleClickCell = [&](QPoint c) {
        clicked = c;
        ++calls;
    };
    QTest::mouseDClick(v.image, Qt::LeftButton, {}, v.OnImage(pointer));
    QCOMPARE(calls, cell ? 1 : 0);
    QCOMPARE(clicked, cell);
}

void tst_ImageCells::noCellBeyondWhatIsShown_data()
{
    // A control of 75 x 50 at 1:1 showing the corner of a 1024 x 1024
    // picture; the pointer where a drag with the button held takes it, or
    // where a zoom leaves it, beyond the control.
    QTest::addColumn<bool>("fit");
    QTest::addColumn<QPointF>("point"); // on the control
    QTest::addColumn<Cell>("cell");
    QTest::newRow("1:1, its last cell") << false << QPointF(74, 49) << Cell(QPoint(74, 49));
    QTest::newRow("1:1, right of it") << false << QPointF(75, 10) << Cell();
    QTest::newRow("1:1, below it") << false << QPointF(10, 50) << Cell();
    QTest::newRow("1:1, far beyond it") << false << QPointF(151, 41) << Cell();
    // Fitted at 16:3: its 75 columns on 400 pixels.
    QTest::newRow("fitted, its last cell") << true << QPointF(399, 265) << Cell(QPoint(74, 49));
    QTest::newRow("fitted, right of it") << true << QPointF(401, 10) << Cell();
}

void tst_ImageCells::noCellBeyondWhatIsShown()
{
    QFETCH(bool, fit);
    QFETCH(QPointF, point);
    QFETCH(Cell, cell);
    Viewer v(Filled(1024, 1024, 100), false, QSize(75, 50));
    if (fit)
        v.box->FitToWindow();
    QApplication::processEvents();
    QCOMPARE(v.image->ShownCells(), QSize(75, 50));
    QCOMPARE(v.image->CellAt(point), cell);
    QCOMPARE(v.image->ShowsCell(QPoint(74, 49)), true);
    QCOMPARE(v.image->ShowsCell(QPoint(75, 0)), false);
    QCOMPARE(v.image->ShowsCell(QPoint(0, 50)), false);
    // Moved there, the pointer is told the cell, or that it is on none;
    // double-clicked, only a cell shown is.
    Cell told = QPoint(-1, -1);
    v.image->OnPointerCell = [&](Cell c) { told = c; };
    QMouseEvent move(QEvent::MouseMove, point, v.image->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v.image, &move);
    QVERIFY(told != Cell(QPoint(-1, -1)) || !cell);
    if (told != Cell(QPoint(-1, -1)))
        QCOMPARE(told, cell);
    int clicked = 0;
    v.image->OnDoubleClickCell = [&](QPoint) { ++clicked; };
    QTest::mouseDClick(v.image, Qt::LeftButton, {}, point.toPoint());
    QCOMPARE(clicked, cell ? 1 : 0);
}

void tst_ImageCells::markedCellOutline_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<QRect>("inner"); // what the outline goes around, in the viewport
    QTest::newRow("16:1: the cell's square") << 4 << QPoint(10, 5) << QRect(160, 80, 16, 16);
    QTest::newRow("4:1: a 5 x 5 square around the cell") << 2 << QPoint(10, 5) << QRect(40, 20, 5, 5);
    QTest::newRow("1:1") << 0 << QPoint(30, 40) << QRect(28, 38, 5, 5);
    QTest::newRow("1:8: around the pixel of its block") << -3 << QPoint(80, 40) << QRect(8, 3, 5, 5);
    QTest::newRow("1:8, a cell within the block") << -3 << QPoint(87, 47) << QRect(8, 3, 5, 5);
}

void tst_ImageCells::markedCellOutline()
{
    QFETCH(int, step);
    QFETCH(QPoint, cell);
    QFETCH(QRect, inner);
    Viewer v(Filled(1024, 1024, 128));
    v.box->SetZoomStep(step, {});
    QApplication::processEvents();
    const QImage before = v.Shot();
    v.image->SetMarkedCell(cell);
    QCOMPARE(v.image->MarkedCell(), std::optional<QPoint>(cell));
    const QImage shot = v.Shot();
    // A dark ring right around it and a light one outside that; inside, the picture.
    const QRect dark = inner.adjusted(-1, -1, 1, 1), light = inner.adjusted(-2, -2, 2, 2);
    for (int x = light.left(); x <= light.right(); ++x)
        for (int y = light.top(); y <= light.bottom(); ++y) {
            const QPoint p(x, y);
            const bool onLight = x == light.left() || x == light.right() || y == light.top() || y == light.bottom();
            const bool onDark = !onLight && (x == dark.left() || x == dark.right() || y == dark.top() || y == dark.bottom());
            const int expected = onLight ? 255 : onDark ? 0 : 128;
            QVERIFY2(Gray(shot, p) == expected, qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                                               .arg(x)
                                                               .arg(y)
                                                               .arg(Gray(shot, p))
                                                               .arg(expected)));
        }
    // Nothing else changes, and taking the mark off gives the picture back.
    for (const QPoint p : {light.topLeft() - QPoint(1, 1), light.bottomRight() + QPoint(1, 1),
                           QPoint(light.right() + 20, light.top())})
        QCOMPARE(Gray(shot, p), 128);
    v.image->SetMarkedCell(std::nullopt);
    QCOMPARE(v.Shot(), before);
}

void tst_ImageCells::outlinedBlock_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("fit"); // fitted to the window instead of `step`
    QTest::addColumn<QPoint>("scroll");
    QTest::addColumn<QRect>("block"); // left, top, columns, rows
    const QSize large(1024, 1024);
    QTest::newRow("1:1, 7 x 5") << large << 0 << false << QPoint(0, 0) << QRect(30, 41, 7, 5);
    QTest::newRow("1:1, one cell") << large << 0 << false << QPoint(0, 0) << QRect(3, 3, 1, 1);
    QTest::newRow("1:1, a row of cells") << large << 0 << false << QPoint(0, 0) << QRect(9, 4, 11, 1);
    QTest::newRow("1:1, scrolled") << large << 0 << false << QPoint(600, 700) << QRect(650, 710, 9, 3);
    QTest::newRow("1:1, cut by the viewport") << large << 0 << false << QPoint(600, 700) << QRect(590, 690, 20, 30);
    QTest::newRow("4:1, 3 x 2") << large << 2 << false << QPoint(0, 0) << QRect(10, 5, 3, 2);
    QTest::newRow("4:1, one cell") << large << 2 << false << QPoint(0, 0) << QRect(10, 5, 1, 1);
    QTest::newRow("16:1, scrolled") << large << 4 << false << QPoint(900, 600) << QRect(60, 40, 5, 3);
    QTest::newRow("1:2, 5 x 3 from odd cells") << large << -1 << false << QPoint(0, 0) << QRect(31, 17, 5, 3);
    QTest::newRow("1:8, 13 x 9, cells sharing pixels") << large << -3 << false << QPoint(0, 0) << QRect(81, 43, 13, 9);
    QTest::newRow("1:8, a block within one pixel") << large << -3 << false << QPoint(0, 0) << QRect(80, 40, 3, 2);
    QTest::newRow("1:8, past the picture's edge: the part shown")
        << large << -3 << false << QPoint(0, 0) << QRect(1015, 1020, 20, 20);
    QTest::newRow("beyond the picture: nothing") << large << 0 << false << QPoint(0, 0) << QRect(2000, 5, 4, 4);
    // 1000 x 700 fitted into 400 x 300: 1:2.5, cells drawn across two pixels.
    QTest::newRow("fitted 1:2.5") << QSize(1000, 700) << 0 << true << QPoint(0, 0) << QRect(101, 51, 7, 5);
    // 300 x 100 fitted: 4:3, cells of one pixel and of two.
    QTest::newRow("fitted 4:3") << QSize(300, 100) << 0 << true << QPoint(0, 0) << QRect(10, 20, 5, 3);
}

void tst_ImageCells::outlinedBlock()
{
    QFETCH(QSize, picture);
    QFETCH(int, step);
    QFETCH(bool, fit);
    QFETCH(QPoint, scroll);
    QFETCH(QRect, block);
    // A gray ramp: no pixel of it has the outline's colour.
    QImage ramp(picture, QImage::Format_RGBX8888);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ramp.setPixel(x, y, qRgb((x + 3 * y) % 256, (x + 3 * y) % 256, (x + 3 * y) % 256));
    Viewer v(ramp);
    const QImage held = v.image->Picture()->Image();
    // Outlined before the zoom and the scroll: the outline follows both.
    v.image->SetOutlinedBlock(block);
    QCOMPARE(v.image->OutlinedBlock(), std::optional<QRect>(block));
    if (fit)
        v.box->FitToWindow();
    else
        v.box->SetZoomStep(step, {});
    v.box->ScrollTo(scroll);
    QApplication::processEvents();
    const QImage shot = v.Shot();
    v.image->SetOutlinedBlock(std::nullopt);
    QVERIFY(!v.image->OutlinedBlock());
    const QImage before = v.Shot();
    const TZoom z = v.image->Zoom();
    const QStringList faults = outlineshot::Faults(shot, before, v.OnImage(QPoint(0, 0)), z.num, z.den, block, picture,
                                                   TImage::OutlineColour);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    // Seen where it is shown; the picture itself untouched.
    if (QRect(QPoint(0, 0), picture).intersects(block))
        QVERIFY(shot != before);
    QCOMPARE(v.image->Picture()->Image(), held);
    QCOMPARE(v.image->Picture()->Image().cacheKey(), held.cacheKey());
    // An empty block outlines nothing.
    v.image->SetOutlinedBlock(QRect(block.topLeft(), QSize(0, 3)));
    QVERIFY(!v.image->OutlinedBlock());
    QCOMPARE(v.Shot(), before);
}

void tst_ImageCells::scrollToCellOnlyWhenOutOfView()
{
    Viewer v(Filled(1024, 1024, 100));
    v.box->ScrollTo({100, 50});
    v.image->ScrollToCell({150, 60});
    QCOMPARE(v.box->ScrollPosition(), QPoint(100, 50));
    v.image->ScrollToCell({900, 700});
    const QRect seen(v.box->ScrollPosition(), v.box->viewport()->size());
    QVERIFY(seen.contains(QPoint(900, 700)));
    const QPoint after = v.box->ScrollPosition();
    v.image->ScrollToCell({905, 705});
    QCOMPARE(v.box->ScrollPosition(), after);
    // At 16:1 the cell's whole square comes into view.
    v.box->SetZoomStep(4, {});
    v.image->ScrollToCell({10, 1000});
    QVERIFY(QRect(v.box->ScrollPosition(), v.box->viewport()->size()).contains(QRect(160, 16000, 16, 16)));
}

void tst_ImageCells::fit_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("shows"); // empty: the control fills the box and shows it all
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("step"); // the nearest power of two
    QTest::newRow("twice too wide: 1:2") << QSize(800, 400) << QSize() << QSize(400, 200) << "1:2" << -1;
    QTest::newRow("1000 x 700: 1:2.5") << QSize(1000, 700) << QSize() << QSize(400, 280) << "1:2.5" << -1;
    QTest::newRow("small: magnified 4:3") << QSize(300, 100) << QSize() << QSize(400, 133) << "1.33:1" << 0;
    QTest::newRow("tall and small: 15:1") << QSize(10, 20) << QSize() << QSize(150, 300) << "15:1" << 4;
    QTest::newRow("exactly the window") << QSize(400, 300) << QSize() << QSize(400, 300) << "1:1" << 0;
    // A control that shows the corner of a larger picture fits that corner.
    QTest::newRow("75 x 50 of 1024 x 1024: 16:3") << QSize(1024, 1024) << QSize(75, 50) << QSize(400, 266) << "5.33:1" << 2;
    QTest::newRow("512 x 512 of 1024 x 1024: 75:128") << QSize(1024, 1024) << QSize(512, 512) << QSize(300, 300) << "1:1.71" << -1;
    QTest::newRow("8 x 8 of 1024 x 1024: 75:2") << QSize(1024, 1024) << QSize(8, 8) << QSize(300, 300) << "37.5:1" << 5;
}

void tst_ImageCells::fit()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, shows);
    QFETCH(QSize, shown);
    QFETCH(QString, text);
    QFETCH(int, step);
    const QSize corner = shows.isEmpty() ? picture : shows;
    // What the control does not show is of another level, to be seen if it showed.
    Viewer v(Corner(picture, corner, 77, 200), false, shows);
    int told = 0;
    v.box->OnZoomChanged = [&] { ++told; };
    QTest::keyClick(v.box, Qt::Key_9, Qt::ControlModifier);
    QVERIFY(v.box->Fitted());
    QCOMPARE(v.image->ShownPictureSize(), shown);
    QCOMPARE(v.image->size(), shows.isEmpty() ? v.box->viewport()->size() : shown);
    QCOMPARE(v.box->ZoomText(), text);
    QCOMPARE(v.box->ZoomStep(), step);
    QCOMPARE(told, text == "1:1" ? 0 : 1);
    // Whole, without scroll bars, and drawn to its last pixel.
    QApplication::processEvents();
    QVERIFY(!v.box->horizontalScrollBar()->isVisible());
    QVERIFY(!v.box->verticalScrollBar()->isVisible());
    const QImage shot = v.Shot();
    QCOMPARE(Gray(shot, QPoint(shown.width() - 1, shown.height() - 1)), 77);
    // The last cell is where the last screen pixel is.
    QCOMPARE(v.image->CellAt(QPointF(shown.width() - 0.01, shown.height() - 0.01)),
             Cell(QPoint(corner.width() - 1, corner.height() - 1)));
}

void tst_ImageCells::fitFollowsTheWindow_data()
{
    // 1000 x 700 fitted in 400 x 300 (1:2.5), then the window's new size.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("shown");
    QTest::newRow("larger: 3:7") << QSize(500, 300) << "1:2.33" << QSize(429, 300);
    QTest::newRow("smaller: 3:10") << QSize(300, 250) << "1:3.33" << QSize(300, 210);
    QTest::newRow("narrower only: 1:5") << QSize(200, 300) << "1:5" << QSize(200, 140);
    QTest::newRow("shorter only: 1:5") << QSize(400, 140) << "1:5" << QSize(200, 140);
}

void tst_ImageCells::fitFollowsTheWindow()
{
    QFETCH(QSize, window);
    QFETCH(QString, text);
    QFETCH(QSize, shown);
    Viewer v(Filled(1000, 700, 50));
    v.box->FitToWindow();
    QCOMPARE(v.box->ZoomText(), QStringLiteral("1:2.5"));
    v.form.resize(window);
    QApplication::processEvents();
    QVERIFY(v.box->Fitted());
    // Still whole, with no scroll bars taking room from it.
    QVERIFY(!v.box->horizontalScrollBar()->isVisible());
    QVERIFY(!v.box->verticalScrollBar()->isVisible());
    QCOMPARE(v.box->viewport()->size(), window);
    QCOMPARE(v.box->ScrollPosition(), QPoint(0, 0));
    QCOMPARE(v.image->ShownPictureSize(), shown);
    QCOMPARE(v.box->ZoomText(), text);
}

void tst_ImageCells::zoomKeysFromAFit_data()
{
    // From a fit, Ctrl++ and Ctrl+- go on to the next power of two; from
    // one that is a power of two, to the next one.
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QString>("fitted");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("step");
    QTest::newRow("1:2.5, Ctrl+-: 1:4") << QSize(1000, 700) << "1:2.5" << int(Qt::Key_Minus) << "1:4" << -2;
    QTest::newRow("1:2.5, Ctrl++: 1:2") << QSize(1000, 700) << "1:2.5" << int(Qt::Key_Plus) << "1:2" << -1;
    QTest::newRow("exactly 1:2, Ctrl++: 1:1") << QSize(800, 400) << "1:2" << int(Qt::Key_Plus) << "1:1" << 0;
    QTest::newRow("exactly 1:2, Ctrl+-: 1:4") << QSize(800, 400) << "1:2" << int(Qt::Key_Minus) << "1:4" << -2;
    QTest::newRow("exactly 2:1, Ctrl++: 4:1") << QSize(200, 150) << "2:1" << int(Qt::Key_Plus) << "4:1" << 2;
    QTest::newRow("1.33:1, Ctrl+-: 1:1") << QSize(300, 100) << "1.33:1" << int(Qt::Key_Minus) << "1:1" << 0;
}

void tst_ImageCells::zoomKeysFromAFit()
{
    QFETCH(QSize, picture);
    QFETCH(QString, fitted);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, step);
    Viewer v(Filled(picture.width(), picture.height(), 50));
    v.box->FitToWindow();
    QCOMPARE(v.box->ZoomText(), fitted);
    QTest::keyClick(v.box, Qt::Key(key), Qt::ControlModifier);
    QVERIFY(!v.box->Fitted());
    QCOMPARE(v.box->ZoomText(), text);
    QCOMPARE(v.box->ZoomStep(), step);
    // No longer fitted: the window's size leaves the zoom alone.
    v.form.resize(300, 200);
    QApplication::processEvents();
    QCOMPARE(v.box->ZoomText(), text);
}

void tst_ImageCells::zoomText_data()
{
    QTest::addColumn<qint64>("num");
    QTest::addColumn<qint64>("den");
    QTest::addColumn<QString>("text");
    QTest::newRow("1:1") << qint64(1) << qint64(1) << "1:1";
    QTest::newRow("4:1") << qint64(4) << qint64(1) << "4:1";
    QTest::newRow("16:1") << qint64(16) << qint64(1) << "16:1";
    QTest::newRow("1:8") << qint64(1) << qint64(8) << "1:8";
    QTest::newRow("2/5, exact") << qint64(2) << qint64(5) << "1:2.5";
    QTest::newRow("4/5, exact") << qint64(4) << qint64(5) << "1:1.25";
    QTest::newRow("5/2, exact") << qint64(5) << qint64(2) << "2.5:1";
    QTest::newRow("512/515, not 1:1") << qint64(512) << qint64(515) << "1:1.01";
    QTest::newRow("1000/1001, not 1:1 either") << qint64(1000) << qint64(1001) << "1:1.00";
    QTest::newRow("515/2048") << qint64(515) << qint64(2048) << "1:3.98";
    QTest::newRow("513/2048") << qint64(513) << qint64(2048) << "1:3.99";
    QTest::newRow("300/4096") << qint64(300) << qint64(4096) << "1:13.65";
    QTest::newRow("5/12, exact") << qint64(5) << qint64(12) << "1:2.4";
    QTest::newRow("10000/24001: 2.4001 with its zero") << qint64(10000) << qint64(24001) << "1:2.40";
    QTest::newRow("4/3") << qint64(4) << qint64(3) << "1.33:1";
    QTest::newRow("40/3") << qint64(40) << qint64(3) << "13.33:1";
}

void tst_ImageCells::zoomText()
{
    QFETCH(qint64, num);
    QFETCH(qint64, den);
    QFETCH(QString, text);
    QCOMPARE(TScrollBox::ZoomText(TZoom{num, den}), text);
}

void tst_ImageCells::resetZoom()
{
    Viewer v(Filled(1024, 1024, 50));
    v.box->SetZoomStep(3, {});
    v.box->ScrollTo({500, 700});
    int told = 0;
    v.box->OnZoomChanged = [&] { ++told; };
    v.box->ResetZoom();
    QCOMPARE(v.box->ZoomStep(), 0);
    QCOMPARE(v.box->ZoomText(), QStringLiteral("1:1"));
    QCOMPARE(v.box->ScrollPosition(), QPoint(0, 0));
    QCOMPARE(v.image->ShownPictureSize(), QSize(1024, 1024));
    QCOMPARE(told, 1);
}

void tst_ImageCells::contextMenu()
{
    Viewer v(Filled(1000, 700, 50));
    QAction own(QStringLiteral("Program's entry"));
    int triggered = 0;
    connect(&own, &QAction::triggered, this, [&] { ++triggered; });
    v.box->AddContextAction(&own);
    QMenu* menu = v.box->CreateContextMenu();
    QStringList names;
    for (QAction* a : menu->actions())
        names << (a->isSeparator() ? QStringLiteral("-") : a->objectName().isEmpty() ? a->text() : a->objectName());
    QCOMPARE(names, QStringList({"Fit", "ActualSize", "ZoomIn", "ZoomOut", "-", "Program's entry"}));
    QAction* fit = menu->findChild<QAction*>(QStringLiteral("Fit"));
    QVERIFY(fit->text().contains(QKeySequence(QStringLiteral("Ctrl+9")).toString(QKeySequence::NativeText)));
    QVERIFY(!fit->isChecked());
    fit->trigger();
    QVERIFY(v.box->Fitted());
    QCOMPARE(v.box->ZoomText(), QStringLiteral("1:2.5"));
    menu->actions().back()->trigger();
    QCOMPARE(triggered, 1);
    delete menu;
    menu = v.box->CreateContextMenu();
    QVERIFY(menu->findChild<QAction*>(QStringLiteral("Fit"))->isChecked());
    delete menu;
}

void tst_ImageCells::reductionIsTheBoxFilter_data()
{
    QTest::addColumn<qint64>("num");
    QTest::addColumn<qint64>("den");
    QTest::addColumn<QString>("picture");
    QTest::newRow("1:2, zone plate") << qint64(1) << qint64(2) << "zone";
    QTest::newRow("1:4, zone plate") << qint64(1) << qint64(4) << "zone";
    QTest::newRow("1:8, zone plate") << qint64(1) << qint64(8) << "zone";
    QTest::newRow("1:4, stripes one pixel wide, cut-off blocks") << qint64(1) << qint64(4) << "stripes";
    QTest::newRow("1:8, stripes one pixel wide, cut-off blocks") << qint64(1) << qint64(8) << "stripes";
    // Ratios that are not powers of two: pixels that share cells.
    QTest::newRow("2:5, zone plate") << qint64(2) << qint64(5) << "zone";
    QTest::newRow("3:7, stripes one pixel wide") << qint64(3) << qint64(7) << "stripes";
    // 2048 fitted into 515: blocks of 4 cells and now and then of 3, which
    // drew seams every 43 pixels when each cell went whole to one pixel.
    QTest::newRow("515:2048, stripes one pixel wide") << qint64(515) << qint64(2048) << "wide stripes";
    QTest::newRow("515:2048, zone plate") << qint64(515) << qint64(2048) << "wide zone";
}

void tst_ImageCells::reductionIsTheBoxFilter()
{
    QFETCH(qint64, num);
    QFETCH(qint64, den);
    QFETCH(QString, picture);
    QImage img;
    if (picture.endsWith("zone")) {
        img = ZonePlate(picture.startsWith("wide") ? 2048 : 512);
    } else {
        // Black and white columns and rows: 301 x 203, not a whole number
        // of blocks, or 2048 x 400.
        img = picture.startsWith("wide") ? QImage(2048, 400, QImage::Format_RGBX8888)
                                         : QImage(301, 203, QImage::Format_RGBX8888);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    Viewer v(img);
    v.image->SetZoom(TZoom{num, den});
    QApplication::processEvents();
    const QImage expected = boxfilter::BoxFilter(img, num, den);
    QCOMPARE(v.image->ShownPictureSize(), expected.size());
    const QImage shot = v.Shot();
    // What the viewport shows of it.
    const QRect seen = QRect(QPoint(0, 0), expected.size()) & shot.rect();
    for (int y = seen.top(); y <= seen.bottom(); ++y)
        for (int x = seen.left(); x <= seen.right(); ++x)
            QVERIFY2(Gray(shot, {x, y}) == expected.scanLine(y)[x],
                     qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                    .arg(x)
                                    .arg(y)
                                    .arg(Gray(shot, {x, y}))
                                    .arg(expected.scanLine(y)[x])));
    // The fine checkerboard becomes flat gray, not black or white.
    if (picture == "stripes" && den % num == 0)
        QCOMPARE(Gray(shot, {3, 3}), 128);
}

// Every pixel of the reduced view against the box filter, after each change
// that keeps the zoom: another picture of the same size, a drawing into the
// picture, and the control's size at 1:1 cut mid-pixel (2:5 of 101 cells is
// 40.4 pixels: the last pixel then holds cell 100 alone).
void tst_ImageCells::reductionFollowsThePictureAndTheControl()
{
    const auto picture = [](int seed) {
        QImage img(301, 203, QImage::Format_RGBX8888);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const int g = (x * 7 + y * 13 + seed * (x / 3 + 1) * (y / 5 + 1)) % 256;
                img.setPixel(x, y, qRgb(g, g, g));
            }
        return img;
    };
    QImage img = picture(0);
    Viewer v(img, false, QSize(200, 150));
    v.image->SetZoom(TZoom{2, 5});
    QApplication::processEvents();
    const auto same = [&v](const QImage& shown, QSize cells) {
        const QImage expected = boxfilter::BoxFilter(shown.copy(QRect(QPoint(0, 0), cells)), 2, 5);
        if (v.image->ShownPictureSize() != expected.size())
            return QStringLiteral("%1 x %2 shown, %3 x %4 expected")
                .arg(v.image->ShownPictureSize().width())
                .arg(v.image->ShownPictureSize().height())
                .arg(expected.width())
                .arg(expected.height());
        const QImage shot = v.Shot();
        const QRect seen = QRect(QPoint(0, 0), expected.size()) & shot.rect();
        for (int y = seen.top(); y <= seen.bottom(); ++y)
            for (int x = seen.left(); x <= seen.right(); ++x)
                if (Gray(shot, {x, y}) != expected.scanLine(y)[x])
                    return QStringLiteral("(%1, %2): %3, expected %4")
                        .arg(x)
                        .arg(y)
                        .arg(Gray(shot, {x, y}))
                        .arg(expected.scanLine(y)[x]);
        return QString();
    };
    QCOMPARE(same(img, {200, 150}), QString());
    // Another picture of the same size.
    img = picture(1);
    v.image->Picture()->Assign(img);
    v.image->PictureChanged();
    QApplication::processEvents();
    QCOMPARE(same(img, {200, 150}), QString());
    // Drawn into where it is, as "show" paints: a black block at the top left.
    std::ptrdiff_t stride = 0;
    TColor* area = v.image->Canvas()->Area(30, 20, stride);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            area[y * stride + x] = 0;
            img.setPixel(x, y, qRgb(0, 0, 0));
        }
    v.image->Canvas()->Changed();
    QApplication::processEvents();
    QCOMPARE(same(img, {200, 150}), QString());
    // The control's size at 1:1, smaller and then larger again.
    for (const QSize cells : {QSize(101, 77), QSize(200, 150)}) {
        v.image->SetUnzoomedWidth(cells.width());
        v.image->SetUnzoomedHeight(cells.height());
        QApplication::processEvents();
        QCOMPARE(same(img, cells), QString());
    }
}

void tst_ImageCells::reductionLeavesNoFalseRings()
{
    // At 1:4 the rings of a 512 zone plate that are finer than the reduced
    // picture can hold (beyond a radius of 64) fold back as false rings of
    // full contrast if one pixel of each block is picked; averaged, the
    // finest of them (radius 160 to 250) fade to gray.
    const QImage plate = ZonePlate(512);
    Viewer v(plate);
    v.box->SetZoomStep(-2, {});
    QApplication::processEvents();
    const QImage shot = v.Shot();
    const auto deviation = [](const std::vector<int>& levels) {
        double mean = 0, square = 0;
        for (int l : levels)
            mean += l;
        mean /= double(levels.size());
        for (int l : levels)
            square += (l - mean) * (l - mean);
        return std::sqrt(square / double(levels.size()));
    };
    std::vector<int> shown, picked, inner;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const double r = std::hypot(x * 4 + 2 - 256.0, y * 4 + 2 - 256.0);
            if (r >= 160 && r < 250) {
                shown.push_back(Gray(shot, {x, y}));
                picked.push_back(qGray(plate.pixel(x * 4 + 2, y * 4 + 2)));
            } else if (r < 40) {
                inner.push_back(Gray(shot, {x, y}));
            }
        }
    // Picking pixels keeps the fine rings' full contrast; averaging leaves
    // a fraction of it, while the coarse rings in the middle keep theirs.
    QVERIFY2(deviation(picked) > 60, qPrintable(QString::number(deviation(picked))));
    QVERIFY2(deviation(shown) < 20, qPrintable(QString::number(deviation(shown))));
    QVERIFY2(deviation(inner) > 60, qPrintable(QString::number(deviation(inner))));
}

void tst_ImageCells::indexedPictureShowsItsColours_data()
{
    QTest::addColumn<int>("num");
    QTest::addColumn<int>("den");
    QTest::addColumn<int>("entries");
    QTest::newRow("1:1") << 1 << 1 << 256;
    QTest::newRow("3:1") << 3 << 1 << 256;
    QTest::newRow("3:2, not whole") << 3 << 2 << 256;
    QTest::newRow("1:2, reduced") << 1 << 2 << 256;
    QTest::newRow("2:5, reduced, not whole") << 2 << 5 << 256;
    QTest::newRow("1:1, short table") << 1 << 1 << 200;
    QTest::newRow("3:2, short table") << 3 << 2 << 200;
    QTest::newRow("1:4, short table") << 1 << 4 << 200;
}

// Kept indexed, the picture is painted exactly as its opaque colours are.
void tst_ImageCells::indexedPictureShowsItsColours()
{
    QFETCH(int, num);
    QFETCH(int, den);
    QFETCH(int, entries);
    const QImage indexed = IndexedPicture(entries);
    Viewer kept(indexed, true);
    Viewer colours(OpaqueColours(indexed), true);
    QCOMPARE(kept.image->Picture()->Image().format(), QImage::Format_Indexed8);
    for (Viewer* v : {&kept, &colours}) {
        v->image->SetZoom(TZoom{num, den});
        QApplication::processEvents();
    }
    const QImage a = kept.Shot(), b = colours.Shot();
    QCOMPARE(a.size(), b.size());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            QVERIFY2(a.pixel(x, y) == b.pixel(x, y), qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                                                                    .arg(x)
                                                                    .arg(y)
                                                                    .arg(a.pixel(x, y), 0, 16)
                                                                    .arg(b.pixel(x, y), 0, 16)));
}

void tst_ImageCells::indexedPictureKeptAndRead()
{
    // A whole opaque table: the picture's pixels are shared, not copied.
    QImage whole = IndexedPicture(256);
    QList<QRgb> table = whole.colorTable();
    for (QRgb& c : table)
        c |= 0xFF000000u;
    whole.setColorTable(table);
    TPicture picture;
    picture.Assign(whole);
    QCOMPARE(picture.Image().format(), QImage::Format_Indexed8);
    QCOMPARE(picture.Image().constBits(), whole.constBits());

    // A short, see-through table becomes 256 opaque colours, black past it.
    const QImage shortTable = IndexedPicture(200);
    picture.Assign(shortTable);
    QCOMPARE(picture.Image().colorCount(), 256);
    const QImage expected = OpaqueColours(shortTable);
    TCanvas canvas([&picture]() -> QImage& { return picture.Image(); });
    for (const QPoint p : {QPoint(0, 0), QPoint(300, 202), QPoint(17, 150), QPoint(250, 3)}) {
        const QRgb c = expected.pixel(p);
        const TColor colour = TColor(qRed(c)) | TColor(qGreen(c)) << 8 | TColor(qBlue(c)) << 16;
        QCOMPARE(vcl::PixelColour(picture.Image(), p.x(), p.y()), colour);
    }
    QVERIFY(shortTable.pixelIndex(250, 3) >= 200); // an index past the table: black
    QCOMPARE(vcl::PixelColour(picture.Image(), 250, 3), TColor(0));

    // Drawing writes colour values: the picture becomes 32-bit, its colours kept.
    std::ptrdiff_t stride = 0;
    TColor* area = canvas.Area(2, 1, stride);
    area[0] = 0x123456u;
    QCOMPARE(picture.Image().format(), QImage::Format_RGBX8888);
    QCOMPARE(vcl::PixelColour(picture.Image(), 0, 0), TColor(0x123456u));
    for (int y = 0; y < expected.height(); ++y)
        for (int x = y == 0 ? 1 : 0; x < expected.width(); ++x)
            QCOMPARE(picture.Image().pixel(x, y), expected.pixel(x, y));
}

QTEST_MAIN(tst_ImageCells)
#include "tst_imagecells.moc"
