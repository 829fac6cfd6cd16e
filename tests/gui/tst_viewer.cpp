// The two viewers: where their scroll bars appear, what they show at each
// zoom and scroll position (read back from the window's pixels), the wheel
// and the keys, fitting what each shows, the result viewer's panel caption
// under its picture, that each keeps its zoom across "show" and "Open
// image(O)", and that a reduced view follows each new picture of its size.
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "support/BoxFilter.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

namespace {

// A colour of its own for every point up to 1024 x 1024.
QRgb ColourOf(int x, int y)
{
    return qRgb(x & 0xFF, y & 0xFF, (x >> 8) | ((y >> 8) << 2) | 0x80);
}

QImage Distinct(int width, int height)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, ColourOf(x, y));
    return img;
}

// Squares of `side` pixels, each of one colour and all of them different:
// a reduced view shows one pixel of each, whichever it picks.
QImage Squares(int width, int height, int side)
{
    QImage img(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.setPixel(x, y, ColourOf(x / side, y / side));
    return img;
}

// A window's client area at `client`: the window is as much taller as its
// status line.
void ResizeClient(TForm* form, QSize client)
{
    form->resize(client + QSize(0, form->StatusBar() ? form->StatusBar()->height() : 0));
}

// The source viewer with `picture`, shown, its client area at `client` size.
void ShowSource(const QImage& picture, QSize client = {521, 540})
{
    Form2->Image1->Picture()->Assign(picture);
    Form2->Image1->PictureChanged();
    Form2->ShowInFront();
    // After the window's first activation, which fits it to its frame.
    QApplication::processEvents();
    ResizeClient(Form2, client);
    QApplication::processEvents();
}

// What a window shows at a point of a viewer's viewport (colour value).
QRgb ShownAt(const QImage& shot, const TScrollBox* box, QPoint p)
{
    return shot.pixel(box->viewport()->mapTo(box->window(), p)) & 0xFFFFFFu;
}

QImage Shot(const TScrollBox* box)
{
    return box->window()->grab().toImage();
}

void WheelAt(TScrollBox* box, QPoint at, int notches, Qt::KeyboardModifiers mods)
{
    QWheelEvent e(at, box->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(box->viewport(), &e);
}

} // namespace

class tst_Viewer : public QObject {
    Q_OBJECT
private slots:
    void aPictureThatFitsLooksAsWithoutScrolling();
    void scrollBars_data();
    void scrollBars();
    void zoomAndScrollMapping_data();
    void zoomAndScrollMapping();
    void zoomKeepsThePointUnderThePointer_data();
    void zoomKeepsThePointUnderThePointer();
    void keys_data();
    void keys();
    void wheel_data();
    void wheel();
    void zoomKeys_data();
    void zoomKeys();
    void fitFitsWhatIsShown_data();
    void fitFitsWhatIsShown();
    void resultViewerShowsEveryPixelOfShow();
    void noCaptionBesideASmallResult();
    void eachViewerKeepsItsZoom();
    void anotherSizeStartsAtOneToOne();
    void reducedViewFollowsEachPicture_data();
    void reducedViewFollowsEachPicture();
};

void tst_Viewer::aPictureThatFitsLooksAsWithoutScrolling()
{
    guitest::Windows w;
    const QImage picture = Distinct(300, 200);
    ShowSource(picture);
    // The window's background, then the picture at its own size at the top
    // left; the status line below.
    QImage expected(Form2->ClientRect().size(), QImage::Format_RGB32);
    expected.fill(Form2->palette().color(QPalette::Window));
    QPainter(&expected).drawImage(0, 0, picture);
    QCOMPARE(Form2->grab(Form2->ClientRect()).toImage().convertToFormat(QImage::Format_RGB32), expected);
    QVERIFY(!Form2->ScrollBox1->horizontalScrollBar()->isVisible());
    QVERIFY(!Form2->ScrollBox1->verticalScrollBar()->isVisible());
}

void tst_Viewer::scrollBars_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<bool>("across");
    QTest::addColumn<bool>("down");
    // The layout's size, and the client area a window manager's frame leaves.
    QTest::newRow("512, no frame") << QSize(512, 512) << QSize(521, 540) << 0 << false << false;
    QTest::newRow("512, framed") << QSize(512, 512) << QSize(513, 513) << 0 << false << false;
    QTest::newRow("513 x 513 in 513 x 513") << QSize(513, 513) << QSize(513, 513) << 0 << false << false;
    QTest::newRow("514 wide: one bar, then the other") << QSize(514, 505) << QSize(513, 513) << 0 << true << true;
    QTest::newRow("wide") << QSize(900, 100) << QSize(513, 513) << 0 << true << false;
    QTest::newRow("tall") << QSize(100, 900) << QSize(513, 513) << 0 << false << true;
    QTest::newRow("2048") << QSize(2048, 2048) << QSize(513, 513) << 0 << true << true;
    QTest::newRow("2048 at 1/4") << QSize(2048, 2048) << QSize(521, 540) << -2 << false << false;
    QTest::newRow("2048 at 1/8, framed") << QSize(2048, 2048) << QSize(513, 513) << -3 << false << false;
    QTest::newRow("8 x 8 at 16") << QSize(8, 8) << QSize(513, 513) << 4 << false << false;
    QTest::newRow("40 x 8 at 16") << QSize(40, 8) << QSize(513, 513) << 4 << true << false;
    QTest::newRow("4096 at 16") << QSize(4096, 4096) << QSize(513, 513) << 4 << true << true;
}

void tst_Viewer::scrollBars()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, client);
    QFETCH(int, zoom);
    QFETCH(bool, across);
    QFETCH(bool, down);
    guitest::Windows w;
    QImage img(picture, QImage::Format_RGB32);
    img.fill(qRgb(10, 20, 30));
    // Its last 8 x 8 pixels stand out, to be found at the far corner even
    // when one pixel of each 8 x 8 square is shown.
    for (int y = std::max(0, picture.height() - 8); y < picture.height(); ++y)
        for (int x = std::max(0, picture.width() - 8); x < picture.width(); ++x)
            img.setPixel(x, y, qRgb(250, 0, 0));
    ShowSource(img, client);
    TScrollBox* box = Form2->ScrollBox1;
    box->SetZoomStep(zoom, {});
    QApplication::processEvents();
    QCOMPARE(box->horizontalScrollBar()->isVisible(), across);
    QCOMPARE(box->verticalScrollBar()->isVisible(), down);
    // Scrolled to the end, the picture's last pixel is at the viewport's
    // bottom-right corner, or where the picture ends if it fits.
    QTest::keyClick(box, Qt::Key_End);
    const QSize shown = Form2->Image1->ShownPictureSize();
    const QRect view = box->viewport()->rect();
    const QPoint corner(across ? view.right() : shown.width() - 1, down ? view.bottom() : shown.height() - 1);
    QVERIFY(view.contains(corner));
    QCOMPARE(ShownAt(Shot(box), box, corner), 0xFA0000u);
    QCOMPARE(box->horizontalScrollBar()->maximum() + (across ? view.width() : shown.width()), shown.width());
}

void tst_Viewer::zoomAndScrollMapping_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QPoint>("scroll");
    QTest::newRow("1:1 at the top left") << 0 << QPoint(0, 0);
    QTest::newRow("1:1 scrolled") << 0 << QPoint(117, 43);
    QTest::newRow("2:1 at an odd point") << 1 << QPoint(101, 33);
    QTest::newRow("4:1") << 2 << QPoint(1000, 603);
    QTest::newRow("16:1 near the end") << 4 << QPoint(15000, 9000);
    QTest::newRow("1/2") << -1 << QPoint(9, 5);
    QTest::newRow("1/8, cut-off squares at the edges") << -3 << QPoint(0, 0);
}

void tst_Viewer::zoomAndScrollMapping()
{
    QFETCH(int, zoom);
    QFETCH(QPoint, scroll);
    guitest::Windows w;
    // Reduced views are read on squares of one colour; magnified ones pixel by pixel.
    const int side = zoom < 0 ? 1 << -zoom : 1;
    const QImage picture = zoom < 0 ? Squares(1004, 900, side) : Distinct(1000, 700);
    ShowSource(picture, {513, 513});
    TScrollBox* box = Form2->ScrollBox1;
    box->SetZoomStep(zoom, {});
    box->ScrollTo(scroll);
    QApplication::processEvents();
    const QPoint at = box->ScrollPosition();
    QVERIFY2(at == scroll || zoom < 0, "the scroll range is too short for the test");
    const QImage shot = Shot(box);
    const QSize shown = Form2->Image1->ShownPictureSize();
    QCOMPARE(shown, zoom >= 0 ? picture.size() * (1 << zoom) : QSize((1004 + side - 1) / side, (900 + side - 1) / side));
    const QRgb background = Form2->palette().color(QPalette::Window).rgb() & 0xFFFFFFu;
    int wrong = 0;
    QString first;
    const QRect view = box->viewport()->rect();
    for (int y = view.top(); y <= view.bottom(); ++y) {
        for (int x = view.left(); x <= view.right(); ++x) {
            const QPoint c = QPoint(x, y) + at; // in the picture as shown
            QRgb expected = background;
            if (c.x() < shown.width() && c.y() < shown.height())
                expected = (zoom >= 0 ? picture.pixel(c.x() >> zoom, c.y() >> zoom)
                                      : picture.pixel(c.x() * side, c.y() * side))
                           & 0xFFFFFFu;
            if (ShownAt(shot, box, {x, y}) != expected && wrong++ == 0)
                first = QStringLiteral("(%1, %2): %3, expected %4")
                            .arg(x)
                            .arg(y)
                            .arg(ShownAt(shot, box, {x, y}), 6, 16)
                            .arg(expected, 6, 16);
        }
    }
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 pixels differ, first at %2").arg(wrong).arg(first)));
}

void tst_Viewer::zoomKeepsThePointUnderThePointer_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("notches");
    QTest::addColumn<QPoint>("pointer");
    QTest::newRow("1:1 to 2:1") << 0 << 1 << QPoint(300, 200);
    QTest::newRow("1:1 to 8:1") << 0 << 3 << QPoint(17, 450);
    QTest::newRow("4:1 to 1:1") << 2 << -2 << QPoint(250, 250);
    QTest::newRow("8:1 to 2:1, near an edge") << 3 << -2 << QPoint(480, 5);
}

void tst_Viewer::zoomKeepsThePointUnderThePointer()
{
    QFETCH(int, from);
    QFETCH(int, notches);
    QFETCH(QPoint, pointer);
    guitest::Windows w;
    const QImage picture = Squares(1024, 1024, 4);
    ShowSource(picture, {513, 513});
    TScrollBox* box = Form2->ScrollBox1;
    box->SetZoomStep(from, {});
    box->ScrollTo(QPoint(1000, 900) * box->Zoom().Value() / 2);
    QApplication::processEvents();
    const QRgb before = ShownAt(Shot(box), box, pointer);
    WheelAt(box, pointer, notches, Qt::ControlModifier);
    QApplication::processEvents();
    QCOMPARE(box->ZoomStep(), from + notches);
    QCOMPARE(ShownAt(Shot(box), box, pointer), before);
}

void tst_Viewer::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QPoint>("expected"); // -1: the far end; -2: the start plus a page
    QTest::newRow("Down") << int(Qt::Key_Down) << QPoint(400, 420);
    QTest::newRow("Up") << int(Qt::Key_Up) << QPoint(400, 380);
    QTest::newRow("Right") << int(Qt::Key_Right) << QPoint(420, 400);
    QTest::newRow("Left") << int(Qt::Key_Left) << QPoint(380, 400);
    QTest::newRow("PageDown") << int(Qt::Key_PageDown) << QPoint(400, -2);
    QTest::newRow("Home") << int(Qt::Key_Home) << QPoint(0, 0);
    QTest::newRow("End") << int(Qt::Key_End) << QPoint(-1, -1);
}

void tst_Viewer::keys()
{
    QFETCH(int, key);
    QFETCH(QPoint, expected);
    guitest::Windows w;
    ShowSource(Distinct(1000, 2000), {513, 513});
    TScrollBox* box = Form2->ScrollBox1;
    box->ScrollTo({400, 400});
    // A click on the picture gives the viewer the keyboard.
    QTest::mouseClick(Form2->Image1, Qt::LeftButton, {}, {450, 450});
    QCOMPARE(QApplication::focusWidget(), box);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    const QScrollBar* h = box->horizontalScrollBar();
    const QScrollBar* v = box->verticalScrollBar();
    if (expected.x() == -1)
        expected = {h->maximum(), v->maximum()};
    if (expected.y() == -2)
        expected.setY(400 + box->viewport()->height());
    QCOMPARE(box->ScrollPosition(), expected);
}

void tst_Viewer::wheel_data()
{
    QTest::addColumn<int>("notches");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("moved"); // in wheel scroll lines of 20 pixels
    QTest::newRow("down") << -1 << int(Qt::NoModifier) << QPoint(0, 1);
    QTest::newRow("up twice") << 2 << int(Qt::NoModifier) << QPoint(0, -2);
    QTest::newRow("Shift: right") << -1 << int(Qt::ShiftModifier) << QPoint(1, 0);
    QTest::newRow("Shift: left") << 1 << int(Qt::ShiftModifier) << QPoint(-1, 0);
}

void tst_Viewer::wheel()
{
    QFETCH(int, notches);
    QFETCH(int, modifiers);
    QFETCH(QPoint, moved);
    guitest::Windows w;
    ShowSource(Distinct(1000, 1000), {513, 513});
    TScrollBox* box = Form2->ScrollBox1;
    box->ScrollTo({400, 400});
    WheelAt(box, {100, 100}, notches, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(box->ScrollPosition(), QPoint(400, 400) + moved * 20 * QApplication::wheelScrollLines());
    QCOMPARE(box->ZoomStep(), 0);
}

void tst_Viewer::zoomKeys_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("step");
    QTest::newRow("Ctrl++") << "+" << 1;
    QTest::newRow("Ctrl+= as Ctrl++") << "=" << 1;
    QTest::newRow("Ctrl+-") << "-" << -1;
    QTest::newRow("stops at 16") << "+ + + + + +" << 4;
    QTest::newRow("stops at 1/8") << "- - - - -" << -3;
    QTest::newRow("Ctrl+0 back to 1:1") << "+ + 0" << 0;
    QTest::newRow("Ctrl+0 from below") << "- - 0" << 0;
    QTest::newRow("keypad") << "k+ k+ k-" << 1;
}

void tst_Viewer::zoomKeys()
{
    QFETCH(QString, keys);
    QFETCH(int, step);
    guitest::Windows w;
    ShowSource(Distinct(64, 64));
    TScrollBox* box = Form2->ScrollBox1;
    box->setFocus();
    for (const QString& k : keys.split(QLatin1Char(' '))) {
        const bool keypad = k.startsWith(QLatin1Char('k'));
        const QChar c = k.back();
        const Qt::Key key = c == '+' ? Qt::Key_Plus : c == '=' ? Qt::Key_Equal : c == '-' ? Qt::Key_Minus : Qt::Key_0;
        QTest::keyClick(box, key, Qt::ControlModifier | (keypad ? Qt::KeypadModifier : Qt::NoModifier));
    }
    QCOMPARE(box->ZoomStep(), step);
    QCOMPARE(Form2->Image1->ShownPictureSize(), step >= 0 ? QSize(64, 64) * (1 << step) : QSize(64, 64) / (1 << -step));
}

void tst_Viewer::fitFitsWhatIsShown_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("result"); // the result viewer, else the source viewer
    for (const QSize size : {QSize(512, 512), QSize(75, 50), QSize(8, 8)})
        for (const bool result : {false, true})
            QTest::addRow("%d x %d, %s viewer", size.width(), size.height(), result ? "result" : "source")
                << size << result;
}

// Ctrl+9 fits the picture opened, or the result painted (which the result
// viewer shows in the corner of a larger picture), as large as the viewer
// holds it whole: one side fills the viewport.
void tst_Viewer::fitFitsWhatIsShown()
{
    QFETCH(QSize, picture);
    QFETCH(bool, result);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(picture.width(), picture.height(), 5), dir.filePath("p.bmp")));
    Form1->show->click();
    QApplication::processEvents();
    TScrollBox* box = result ? ShowPho->ScrollBox2 : Form2->ScrollBox1;
    TImage* image = result ? ShowPho->Image2 : Form2->Image1;
    QTest::keyClick(box, Qt::Key_9, Qt::ControlModifier);
    QApplication::processEvents();
    const QSize room = box->viewport()->size();
    const double zoom = std::min(double(room.width()) / picture.width(), double(room.height()) / picture.height());
    QVERIFY2(std::abs(box->Zoom().Value() - zoom) < 1e-12,
             qPrintable(QStringLiteral("%1, expected %2").arg(box->Zoom().Value()).arg(zoom)));
    const QSize shown = image->ShownPictureSize();
    QVERIFY(shown.width() <= room.width() && shown.height() <= room.height());
    QVERIFY(shown.width() == room.width() || shown.height() == room.height());
    QVERIFY(!box->horizontalScrollBar()->isVisible());
    QVERIFY(!box->verticalScrollBar()->isVisible());
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Viewer::resultViewerShowsEveryPixelOfShow()
{
    // A 512 x 512 result in the client area a window frame leaves (504 x 513):
    // the viewer scrolls to its last columns, and white stays white.
    QTemporaryDir dir;
    std::vector<std::uint8_t> levels(512 * 512, 255);
    for (int i = 0; i < 512; ++i)
        levels[std::size_t(i) * 512 + std::size_t(i)] = 0;
    levels[511 * 512 + 510] = 7;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(512, 512, levels), dir.filePath("p.bmp")));
    Form1->show->click();
    QApplication::processEvents();
    ResizeClient(ShowPho, {504, 513});
    QApplication::processEvents();
    TScrollBox* box = ShowPho->ScrollBox2;
    QVERIFY(box->horizontalScrollBar()->isVisible());
    QCOMPARE(ShowPho->Image2->size(), QSize(512, 512));
    for (const QPoint scroll : {QPoint(0, 0), QPoint(box->horizontalScrollBar()->maximum(), box->verticalScrollBar()->maximum())}) {
        box->ScrollTo(scroll);
        const QImage shot = Shot(box);
        const QRect view = box->viewport()->rect();
        for (int y = view.top(); y <= view.bottom(); ++y)
            for (int x = view.left(); x <= view.right(); ++x) {
                const QPoint c = QPoint(x, y) + scroll;
                const QRgb level = levels[std::size_t(c.y()) * 512 + std::size_t(c.x())];
                QCOMPARE(ShownAt(shot, box, {x, y}), level * 0x010101u);
            }
    }
    QCOMPARE(ShownAt(Shot(box), box, box->viewport()->rect().bottomRight() - QPoint(1, 0)), 7 * 0x010101u);
}

// The panel's caption lies under the picture: beside a result smaller than
// the window there is the window's background, and nothing written on it.
void tst_Viewer::noCaptionBesideASmallResult()
{
    QTemporaryDir dir;
    guitest::Windows w;
    const QImage picture = testpics::RandomGray(75, 50, 8);
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    Form1->show->click();
    QApplication::processEvents();
    QCOMPARE(ShowPho->Panel2->Caption(), QStringLiteral("Panel2"));
    const QImage shot = ShowPho->grab(ShowPho->ClientRect()).toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb background = ShowPho->palette().color(QPalette::Window).rgb();
    const auto levels = testpics::LevelsOf(picture);
    // Inside the panel's bevel (two pixels along each edge).
    int written = 0;
    for (int y = 2; y < shot.height() - 2; ++y)
        for (int x = 2; x < shot.width() - 2; ++x) {
            const bool onPicture = x < 75 && y < 50;
            const QRgb expected = onPicture ? qRgb(0, 0, 0) + levels[std::size_t(y) * 75 + std::size_t(x)] * 0x010101u
                                            : background;
            if (shot.pixel(x, y) != expected)
                ++written;
        }
    QCOMPARE(written, 0);
}

void tst_Viewer::eachViewerKeepsItsZoom()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(32, 24, 3), dir.filePath("a.bmp")));
    Form1->show->click();
    Form2->ScrollBox1->SetZoomStep(1);
    ShowPho->ScrollBox2->SetZoomStep(3);
    const QImage second = testpics::RandomGray(32, 24, 4);
    w.Open(testpics::SaveBmp(second, dir.filePath("b.bmp")));
    Form1->show->click();
    QApplication::processEvents();
    QCOMPARE(Form2->ScrollBox1->ZoomStep(), 1);
    QCOMPARE(ShowPho->ScrollBox2->ZoomStep(), 3);
    QCOMPARE(Form2->Image1->ShownPictureSize(), QSize(64, 48));
    // "show" sets the result's size at 1:1; it is drawn eight times larger.
    QCOMPARE(ShowPho->Image2->UnzoomedWidth(), 32);
    QCOMPARE(ShowPho->Image2->UnzoomedHeight(), 24);
    QCOMPARE(ShowPho->Image2->size(), QSize(256, 192));
    const auto levels = testpics::LevelsOf(second);
    const QImage shot = Shot(ShowPho->ScrollBox2);
    for (const QPoint p : {QPoint(0, 0), QPoint(31, 23), QPoint(17, 5)})
        for (const QPoint in : {QPoint(0, 0), QPoint(7, 7), QPoint(3, 6)})
            QCOMPARE(ShownAt(shot, ShowPho->ScrollBox2, p * 8 + in),
                     levels[std::size_t(p.y()) * 32 + std::size_t(p.x())] * 0x010101u);
    QVERIFY(w.TakeBoxes().isEmpty());
}

// A picture of another size is seen from its top left at 1:1, in the source
// viewer when it opens and in the result viewer at the next "show".
void tst_Viewer::anotherSizeStartsAtOneToOne()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(64, 48, 3), dir.filePath("a.bmp")));
    Form1->show->click();
    Form2->ScrollBox1->SetZoomStep(4);
    ShowPho->ScrollBox2->SetZoomStep(-2);
    QApplication::processEvents();
    Form2->ScrollBox1->ScrollTo({300, 200});
    w.Open(testpics::SaveBmp(testpics::RandomGray(2048, 16, 4), dir.filePath("b.bmp")));
    QCOMPARE(Form2->ScrollBox1->ZoomStep(), 0);
    QCOMPARE(Form2->ScrollBox1->ScrollPosition(), QPoint(0, 0));
    QCOMPARE(Form2->Image1->ShownPictureSize(), QSize(2048, 16));
    // The result viewer still shows the last result, at its zoom, until "show".
    QCOMPARE(ShowPho->ScrollBox2->ZoomStep(), -2);
    Form1->show->click();
    QCOMPARE(ShowPho->ScrollBox2->ZoomStep(), 0);
    QCOMPARE(ShowPho->ScrollBox2->Fitted(), false);
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Viewer::reducedViewFollowsEachPicture_data()
{
    QTest::addColumn<bool>("result"); // the result viewer, else the source viewer
    QTest::newRow("result viewer") << true;
    QTest::newRow("source viewer") << false;
}

// Fitted, a large picture is shown reduced (below 1:1); every pixel of the
// view is the box filter of what the viewer holds, after each "show" of a
// result of the same size, each picture of the same size opened, and each
// new size of the window (a new fit).
void tst_Viewer::reducedViewFollowsEachPicture()
{
    QFETCH(bool, result);
    QTemporaryDir dir;
    guitest::Windows w;
    const int width = 1024, height = 768;
    w.Open(testpics::SaveBmp(testpics::RandomGray(width, height, 31), dir.filePath("a.bmp")));
    Form1->show->click();
    TForm* form = result ? static_cast<TForm*>(ShowPho) : static_cast<TForm*>(Form2);
    TScrollBox* box = result ? ShowPho->ScrollBox2 : Form2->ScrollBox1;
    TImage* image = result ? ShowPho->Image2 : Form2->Image1;
    ResizeClient(form, {521, 540});
    QApplication::processEvents();
    box->FitToWindow();
    QApplication::processEvents();
    QVERIFY(box->Zoom().Value() < 1);
    // What the viewer shows now: the stored bytes in the result viewer, the
    // opened picture in the source viewer.
    const auto held = [result, width, height] {
        if (!result)
            return testpics::Gray(width, height, testpics::LevelsOf(Form2->Image1->Picture()->Image()));
        std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height));
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = Bench.GrayPlane[i];
        return testpics::Gray(width, height, bytes);
    };
    const auto difference = [&] {
        QApplication::processEvents();
        const TZoom z = box->Zoom();
        const QImage expected = boxfilter::BoxFilter(held(), z.num, z.den);
        if (image->ShownPictureSize() != expected.size())
            return QStringLiteral("%1 x %2 shown, %3 x %4 expected")
                .arg(image->ShownPictureSize().width())
                .arg(image->ShownPictureSize().height())
                .arg(expected.width())
                .arg(expected.height());
        const QImage shot = box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint origin = image->mapTo(box->viewport(), QPoint(0, 0));
        const QRect seen = QRect(origin, expected.size()) & shot.rect();
        for (int y = seen.top(); y <= seen.bottom(); ++y)
            for (int x = seen.left(); x <= seen.right(); ++x) {
                const int e = expected.scanLine(y - origin.y())[x - origin.x()];
                if (qGray(shot.pixel(x, y)) != e)
                    return QStringLiteral("(%1, %2): %3, expected %4").arg(x).arg(y).arg(qGray(shot.pixel(x, y))).arg(e);
            }
        return QString();
    };
    QCOMPARE(difference(), QString());
    // A "show" of the same size, after a level.
    Form1->HAAR->click();
    Form1->show->click();
    QCOMPARE(difference(), QString());
    // Another picture of the same size, shown.
    w.Open(testpics::SaveBmp(testpics::RandomGray(width, height, 32), dir.filePath("b.bmp")));
    Form1->show->click();
    QCOMPARE(box->Zoom().Value() < 1, true);
    QCOMPARE(difference(), QString());
    // Another size of the window: a new fit.
    const TZoom before = box->Zoom();
    ResizeClient(form, {400, 380});
    QApplication::processEvents();
    QVERIFY(!(box->Zoom() == before));
    QCOMPARE(difference(), QString());
    QVERIFY(w.TakeBoxes().isEmpty());
}

QTEST_MAIN(tst_Viewer)
#include "tst_viewer.moc"
