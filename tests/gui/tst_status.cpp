// The status lines and the ways between the pictures and the numbers, in the
// real windows: the main window's picture, region, levels, caret and base
// through open, HAAR, -HAAR and reset, and its notice for a colour picture;
// the readout under the pointer at every kind of zoom, and none beside the
// result; a double click selecting the cell's field in the middle of the
// memo; the caret marking the cell; Ctrl+G; the result viewer's paintings;
// the status lines' contrast.
#include "app/GoToDialog.h"
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "output/Render.h"
#include "support/GuiTest.h"
#include "support/ListingOracle.h"
#include "support/Pictures.h"
#include "support/ReferenceModel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace {

QString MainStatus(int panel)
{
    return Form1->StatusBar()->PanelText(panel);
}

void DoubleClickAt(TImage* image, QPoint cell)
{
    const double z = image->Zoom().Value();
    const QPointF at((cell.x() + 0.5) * z, (cell.y() + 0.5) * z);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                    QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, image->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(image, &e);
    }
}

// The model of the workbench after the same clicks, to read cells from.
struct Model {
    reference::Bench m;
    explicit Model(const QImage& picture)
    {
        std::vector<std::uint32_t> colours;
        for (const std::uint8_t v : testpics::LevelsOf(picture))
            colours.push_back(std::uint32_t(v) * 0x010101u);
        m.Open(picture.height(), picture.width(), colours);
    }
    // The working value as "%10.2f" prints it, without the blanks.
    QString Value(int row, int column)
    {
        char field[64];
        std::snprintf(field, sizeof field, "%10.2f", double(m.C(row, column)));
        return QString::fromLatin1(field).trimmed();
    }
    int Byte(int row, int column) { return m.gray[std::size_t(row) * std::size_t(m.W) + std::size_t(column)]; }
};

// The contrast of two colours as the Web Content Accessibility Guidelines
// count it: (L1 + 0.05) / (L2 + 0.05) of their relative luminances.
double Contrast(QRgb a, QRgb b)
{
    const auto luminance = [](QRgb c) {
        const auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(qRed(c)) + 0.7152 * linear(qGreen(c)) + 0.0722 * linear(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Answers the next "Go to" dialog with a row and a column.
void AnswerGoTo(int row, int column)
{
    QTimer::singleShot(0, [row, column] {
        auto* dialog = qobject_cast<TGoToDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            AnswerGoTo(row, column);
            return;
        }
        dialog->Row()->setValue(row);
        dialog->Column()->setValue(column);
        dialog->accept();
    });
}

} // namespace

class tst_Status : public QObject {
    Q_OBJECT
private slots:
    void mainStatusThroughTheClicks_data();
    void mainStatusThroughTheClicks();
    void baseAndRadio();
    void readoutUnderThePointer_data();
    void readoutUnderThePointer();
    void readoutOfAColourTable();
    void resultReadoutAndCurrency();
    void noReadoutBesideTheResult_data();
    void noReadoutBesideTheResult();
    void doubleClickSelectsTheField_data();
    void doubleClickSelectsTheField();
    void caretMarksTheCell();
    void goToAsksForRowAndColumn();
    void paintingsFromTheContextMenu();
    void statusLinesAreReadable_data();
    void statusLinesAreReadable();
};

void tst_Status::mainStatusThroughTheClicks_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // After the open, HAAR, HAAR, reset, -HAAR, -HAAR: "region R rows × C columns · what the plane holds".
    QTest::addColumn<QStringList>("after");
    // Before it, where a -HAAR will not (or did not) give the picture back,
    // the warning: after the reset the region is smaller than the picture.
    const QString noLevel = QStringLiteral(
        "The next -HAAR undoes no level and will not give the picture back: the plane holds it now · ");
    const QString afterReset = QStringLiteral("That -HAAR did not give the picture back: reset re-reads it · ");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("640 x 480")
        << 640 << 480
        << QStringList{"region 480 rows × 640 columns · 0 levels since open",
                       "region 240 rows × 320 columns · 1 level since open",
                       "region 120 rows × 160 columns · 2 levels since open",
                       "region 120 rows × 160 columns · 0 levels since reset",
                       "region 240 rows × 320 columns · an inverse level with no level to undo: reset re-reads the "
                       "picture",
                       "region 480 rows × 640 columns · 2 inverse levels with no level to undo: reset re-reads the "
                       "picture"}
        << QStringList{"", "", "", noLevel, afterReset, afterReset};
    // Odd sizes halve truncating; undoing doubles what is left.
    QTest::newRow("7 x 5") << 7 << 5
                           << QStringList{"region 5 rows × 7 columns · 0 levels since open",
                                          "region 2 rows × 3 columns · 1 level since open",
                                          "region 1 rows × 1 columns · 2 levels since open · the next HAAR zeroes "
                                          "the mean",
                                          "region 1 rows × 1 columns · 0 levels since reset · the next HAAR zeroes "
                                          "the mean",
                                          "region 2 rows × 2 columns · an inverse level with no level to undo: reset "
                                          "re-reads the picture",
                                          "region 4 rows × 4 columns · 2 inverse levels with no level to undo: reset "
                                          "re-reads the picture"}
                           << QStringList{"", "", "", noLevel, afterReset, afterReset};
}

void tst_Status::mainStatusThroughTheClicks()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QStringList, after);
    QFETCH(QStringList, warnings);
    QTemporaryDir dir;
    guitest::Windows w;
    QCOMPARE(MainStatus(0), QStringLiteral("No picture open"));
    QCOMPARE(MainStatus(1), QString());
    QCOMPARE(MainStatus(2), QString());
    w.Open(testpics::SaveBmp(testpics::RandomGray(width, height, 5), dir.filePath("p.bmp")));
    const QString picture = QStringLiteral("Picture %1 × %2 · ").arg(width).arg(height);
    QCOMPARE(MainStatus(0), warnings[0] + picture + after[0]);
    Form1->HAAR->click();
    QCOMPARE(MainStatus(0), warnings[1] + picture + after[1]);
    Form1->HAAR->click();
    QCOMPARE(MainStatus(0), warnings[2] + picture + after[2]);
    Form1->reset->click();
    QCOMPARE(MainStatus(0), warnings[3] + picture + after[3]);
    Form1->_HAAR->click();
    QCOMPARE(MainStatus(0), warnings[4] + picture + after[4]);
    Form1->_HAAR->click();
    QCOMPARE(MainStatus(0), warnings[5] + picture + after[5]);
    // Each listing puts the caret at the start: row 0, column 0.
    QCOMPARE(MainStatus(1), QStringLiteral("row 0, column 0"));
    // A gray picture needs no word on its colours.
    QCOMPARE(MainStatus(3), QString());
    QCOMPARE(Form1->StatusBar()->PanelToolTip(3), QString());
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Status::baseAndRadio()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 4, 5), dir.filePath("p.bmp")));
    QCOMPARE(MainStatus(2), QStringLiteral("decimal"));
    Form1->Radio2->click();
    QCOMPARE(MainStatus(2), QStringLiteral("decimal; next: hexadecimal"));
    Form1->HAAR->click();
    QCOMPARE(MainStatus(2), QStringLiteral("hexadecimal"));
    Form1->Radio1->click();
    QCOMPARE(MainStatus(2), QStringLiteral("hexadecimal; next: decimal"));
    Form1->Radio2->click();
    QCOMPARE(MainStatus(2), QStringLiteral("hexadecimal"));
}

void tst_Status::readoutUnderThePointer_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("zoom");
    QTest::newRow("1/8") << -3 << "1:8";
    QTest::newRow("1:1") << 0 << "1:1";
    QTest::newRow("4") << 2 << "4:1";
    QTest::newRow("16") << 4 << "16:1";
}

void tst_Status::readoutUnderThePointer()
{
    QFETCH(int, step);
    QFETCH(QString, zoom);
    QTemporaryDir dir;
    guitest::Windows w;
    const QImage picture = testpics::RandomGray(203, 121, 9);
    const auto levels = testpics::LevelsOf(picture);
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->show->click();
    Model model(picture);
    model.m.Forward();
    for (TScrollBox* box : {Form2->ScrollBox1, ShowPho->ScrollBox2})
        box->SetZoomStep(step);
    QApplication::processEvents();
    QCOMPARE(Form2->StatusBar()->PanelText(1), zoom);
    QCOMPARE(ShowPho->StatusBar()->PanelText(1), zoom);
    // The corners, the last column and row (zeroed by the level: 203 and
    // 121 are odd), and cells of each band.
    const QList<QPoint> cells{{0, 0}, {202, 120}, {202, 0}, {0, 120}, {57, 33}, {150, 20}, {20, 100}, {140, 90}, {101, 59}};
    for (const QPoint c : cells) {
        guitest::PointAt(Form2->Image1, c);
        QCOMPARE(Form2->StatusBar()->Text(),
                 QStringLiteral("row %1, column %2: gray %3")
                     .arg(c.y())
                     .arg(c.x())
                     .arg(levels[std::size_t(c.y()) * 203 + std::size_t(c.x())]));
        guitest::PointAt(ShowPho->Image2, c);
        // The band by the quarters of one level over 121 x 203: 60 rows and
        // 101 columns of means; the last row and column belong to none.
        const QString band = c.y() == 120 || c.x() == 202 ? QStringLiteral("zeroed by level 1")
                             : c.y() < 60                  ? (c.x() < 101 ? QStringLiteral("LL1") : QStringLiteral("HL1"))
                                                           : (c.x() < 101 ? QStringLiteral("LH1") : QStringLiteral("HH1"));
        // A band of level 1 (not the zeroed lines) adds its orthonormal value, twice the listed one.
        const QString orthonormal = band.startsWith(QLatin1String("zeroed"))
                                        ? QString()
                                        : QStringLiteral(" · orthonormal %1").arg(2.0 * model.m.C(c.y(), c.x()), 0, 'g', 9);
        QCOMPARE(ShowPho->StatusBar()->Text(), QStringLiteral("row %1, column %2: byte %3 · value %4 · %5")
                                                       .arg(c.y())
                                                       .arg(c.x())
                                                       .arg(model.Byte(c.y(), c.x()))
                                                       .arg(model.Value(c.y(), c.x()), band)
                                                   + orthonormal);
    }
    // Off the picture: no readout, the zoom stays.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Form2->Image1, &leave);
    QCOMPARE(Form2->StatusBar()->Text(), QString());
    QCOMPARE(Form2->StatusBar()->PanelText(1), zoom);
}

// A picture of indices into a table of colours, kept as such by the viewer:
// each cell reads, lists and resets as its colour value / 65793, not as its
// index, and is painted in its colour.
void tst_Status::readoutOfAColourTable()
{
    QTemporaryDir dir;
    guitest::Windows w;
    QImage picture(37, 23, QImage::Format_Indexed8);
    const QList<QRgb> table{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(10, 20, 30), qRgb(200, 200, 200)};
    picture.setColorTable(table);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.scanLine(y)[x] = uchar((x + 3 * y) % table.size());
    const auto level = [&](QPoint c) {
        const QRgb rgb = table[picture.pixelIndex(c)];
        return int((std::uint32_t(qRed(rgb)) | std::uint32_t(qGreen(rgb)) << 8 | std::uint32_t(qBlue(rgb)) << 16)
                   / 65793u);
    };
    std::vector<std::uint8_t> levels;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            levels.push_back(std::uint8_t(level({x, y})));
    w.Open(testpics::SaveBmp(picture, dir.filePath("colours.bmp")));
    QCOMPARE(Form2->Image1->Picture()->Image().format(), QImage::Format_Indexed8);
    QCOMPARE(std::vector<std::uint8_t>(Bench.GrayPlane.begin(), Bench.GrayPlane.begin() + 37 * 23), levels);
    // Red, green, blue, dark and light gray: 0, 0, 254, 30 and 200.
    for (const QPoint c : {QPoint(0, 0), QPoint(1, 0), QPoint(2, 0), QPoint(3, 0), QPoint(4, 0), QPoint(36, 22)}) {
        guitest::PointAt(Form2->Image1, c);
        QCOMPARE(Form2->StatusBar()->Text(),
                 QStringLiteral("row %1, column %2: gray %3").arg(c.y()).arg(c.x()).arg(level(c)));
    }
    QCOMPARE(level({2, 0}), 254);
    QCOMPARE(vcl::PixelColour(Form2->Image1->Picture()->Image(), 2, 0), TColor(0xFF0000u));
    Form1->HAAR->click();
    Form1->reset->click();
    QCOMPARE(std::vector<std::uint8_t>(Bench.GrayPlane.begin(), Bench.GrayPlane.begin() + 37 * 23), levels);
    QVERIFY(testpics::ReadFile(dir.filePath("1.txt"))
            == QByteArray::fromStdString(oracle::GrayListing(levels, 23, 37, false)));

    // The main status line says how the colours became gray levels, in a
    // panel of its own whose tooltip explains it with the pure colours.
    QCOMPARE(MainStatus(3), QStringLiteral("colour picture: gray = colour value / 65793"));
    const QString tip = Form1->StatusBar()->PanelToolTip(3);
    for (const char* said : {"65793", "blue pixel gives 254", "red or pure green 0", "gray pixel its own level"})
        QVERIFY2(tip.contains(QLatin1String(said)), said);
    const QRect panel = Form1->StatusBar()->PanelRect(3);
    QVERIFY(!panel.isEmpty());
    QHelpEvent help(QEvent::ToolTip, panel.center(), Form1->StatusBar()->mapToGlobal(panel.center()));
    QApplication::sendEvent(Form1->StatusBar(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), tip);
    QToolTip::hideText();
    // A gray picture opened next takes the notice away.
    w.Open(testpics::SaveBmp(testpics::RandomGray(8, 8, 3), dir.filePath("gray.bmp")));
    QCOMPARE(MainStatus(3), QString());
    QCOMPARE(Form1->StatusBar()->PanelToolTip(3), QString());
}

void tst_Status::resultReadoutAndCurrency()
{
    QTemporaryDir dir;
    guitest::Windows w;
    const QImage picture = testpics::Gray(4, 4, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 161});
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    Form1->show->click();
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QString());
    guitest::PointAt(ShowPho->Image2, {3, 1});
    QCOMPARE(ShowPho->StatusBar()->Text(),
             QStringLiteral("row 1, column 3: byte 80 · value 80.00 · the picture's gray level"));
    Form1->HAAR->click();
    // The readout follows the planes; the picture is older and says so.
    QCOMPARE(ShowPho->StatusBar()->Text(), QStringLiteral("row 1, column 3: byte 251 · value -5.25 · HL1 · orthonormal -10.5"));
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QStringLiteral("not current: click show"));
    Form1->show->click();
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QString());
    Form1->HAAR->click();
    QCOMPARE(ShowPho->StatusBar()->Text(), QStringLiteral("row 1, column 3: byte 251 · value -5.25 · HL1 · orthonormal -10.5"));
    guitest::PointAt(ShowPho->Image2, {1, 1});
    // HH2 holds 0.0625, times 4 on the orthonormal scale.
    QCOMPARE(ShowPho->StatusBar()->Text(), QStringLiteral("row 1, column 1: byte 0 · value 0.06 · HH2 · orthonormal 0.25"));
    // A refused click changes nothing, so the picture stays current.
    Form1->show->click();
    Form1->_HAAR->click();
    Form1->_HAAR->click();
    Form1->_HAAR->click();
    Form1->show->click();
    Form1->_HAAR->click(); // refused: no level left to undo
    QCOMPARE(w.TakeBoxes().size(), 1);
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QString());
    QCOMPARE(MainStatus(0),
             QStringLiteral("Picture 4 × 4 · region 8 rows × 8 columns · an inverse level past the picture: reset "
                            "re-reads it"));
}

void tst_Status::noReadoutBesideTheResult_data()
{
    QTest::addColumn<QSize>("result");
    QTest::addColumn<QSize>("listed"); // opened after "show"
    QTest::addColumn<bool>("fit");
    QTest::newRow("8 x 8 at 1:1") << QSize(8, 8) << QSize(8, 8) << false;
    QTest::newRow("8 x 8 at 1:1, 64 x 64 opened since") << QSize(8, 8) << QSize(64, 64) << false;
    QTest::newRow("75 x 50 fitted") << QSize(75, 50) << QSize(75, 50) << true;
    QTest::newRow("75 x 50 fitted, 300 x 200 opened since") << QSize(75, 50) << QSize(300, 200) << true;
}

// Beside the result painted the result viewer's picture holds older pixels
// (or white): the pointer there reads nothing, a double click there selects
// nothing and a caret's cell there is not marked, whatever the planes hold.
void tst_Status::noReadoutBesideTheResult()
{
    QFETCH(QSize, result);
    QFETCH(QSize, listed);
    QFETCH(bool, fit);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(result.width(), result.height(), 4), dir.filePath("a.bmp")));
    Form1->show->click();
    if (listed != result)
        w.Open(testpics::SaveBmp(testpics::RandomGray(listed.width(), listed.height(), 5), dir.filePath("b.bmp")));
    if (fit)
        QTest::keyClick(ShowPho->ScrollBox2, Qt::Key_9, Qt::ControlModifier);
    QApplication::processEvents();
    TImage* image = ShowPho->Image2;
    // Where a drag with the button held, or a zoom under a pointer that
    // stays, puts the pointer: beyond the control, over the cells right and
    // below the result.
    for (const QPoint beyond : {QPoint(result.width() + 3, result.height() + 3), QPoint(result.width(), 0),
                                QPoint(0, result.height())}) {
        guitest::PointAt(image, QPoint(0, 0));
        QVERIFY(ShowPho->StatusBar()->Text().startsWith(QStringLiteral("row 0, column 0")));
        guitest::PointAt(image, beyond);
        QCOMPARE(ShowPho->StatusBar()->Text(), QString());
        DoubleClickAt(image, beyond);
        QVERIFY(!Form1->Memo1->HasSelection());
    }
    // A cell of the listing beyond the result: the source viewer marks it,
    // the result viewer does not.
    if (listed != result) {
        Form1->Memo1->SetCaret({result.height() + 1, (result.width() + 1) * 6});
        QCOMPARE(Form2->Image1->MarkedCell(), std::optional<QPoint>(QPoint(result.width() + 1, result.height() + 1)));
        QCOMPARE(image->MarkedCell(), std::nullopt);
    }
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Status::doubleClickSelectsTheField_data()
{
    QTest::addColumn<bool>("coefficients");
    QTest::addColumn<bool>("hex");
    QTest::addColumn<bool>("inResult");
    QTest::newRow("bytes, decimal, source viewer") << false << false << false;
    QTest::newRow("bytes, hexadecimal, source viewer") << false << true << false;
    QTest::newRow("coefficients, decimal, result viewer") << true << false << true;
    QTest::newRow("coefficients, hexadecimal, result viewer") << true << true << true;
}

void tst_Status::doubleClickSelectsTheField()
{
    QFETCH(bool, coefficients);
    QFETCH(bool, hex);
    QFETCH(bool, inResult);
    QTemporaryDir dir;
    guitest::Windows w;
    const QImage picture = testpics::RandomGray(300, 200, 11);
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    if (hex)
        Form1->Radio2->click();
    if (coefficients)
        Form1->HAAR->click();
    else
        Form1->reset->click();
    Form1->show->click();
    Model model(picture);
    if (coefficients)
        model.m.Forward();
    TImage* image = inResult ? ShowPho->Image2 : Form2->Image1;
    for (const QPoint c : {QPoint(0, 0), QPoint(299, 199), QPoint(250, 3), QPoint(17, 140)}) {
        DoubleClickAt(image, c);
        // The number of the field, as the listing prints it.
        const std::string want = coefficients
                                     ? oracle::CoefListing(model.m.coef, model.m.H, model.m.W, hex)
                                     : oracle::GrayListing(model.m.gray, model.m.H, model.m.W, hex);
        const int fieldWidth = coefficients ? 10 : 6;
        const std::size_t lineBytes = std::size_t(300 * fieldWidth + 2);
        const QString field = QString::fromStdString(
            want.substr(std::size_t(c.y()) * lineBytes + std::size_t(c.x() * fieldWidth), std::size_t(fieldWidth)));
        QCOMPARE(Form1->Memo1->SelectedText(), field.trimmed());
        QCOMPARE(Form1->Memo1->Caret().line, qsizetype(c.y()));
        QCOMPARE(Form1->Navigation().CaretCell(), std::optional<QPoint>(c));
        QCOMPARE(MainStatus(1), QStringLiteral("row %1, column %2 · 1 × 1 selected").arg(c.y()).arg(c.x()));
        // Both viewers mark it.
        QCOMPARE(Form2->Image1->MarkedCell(), std::optional<QPoint>(c));
        QCOMPARE(ShowPho->Image2->MarkedCell(), std::optional<QPoint>(c));
        // The field in the middle of the memo, as near as the listing's first
        // and last lines allow, and whole across.
        TMemo* memo = Form1->Memo1;
        const QRect view = memo->viewport()->rect();
        const qsizetype from = std::min(memo->Anchor().column, memo->Caret().column);
        const qsizetype to = std::max(memo->Anchor().column, memo->Caret().column);
        const QRect first = memo->CharacterRect({c.y(), from});
        const QRect last = memo->CharacterRect({c.y(), to - 1});
        QVERIFY(view.contains(first) && view.contains(last));
        const QScrollBar* down = memo->verticalScrollBar();
        if (down->value() > down->minimum() && down->value() < down->maximum())
            QVERIFY2(std::abs(first.center().y() - view.center().y()) <= first.height(),
                     qPrintable(QStringLiteral("line at %1 in a view of %2").arg(first.center().y()).arg(view.height())));
        else
            QCOMPARE(down->value(), c.y() < 100 ? down->minimum() : down->maximum());
    }
}

void tst_Status::caretMarksTheCell()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(40, 30, 2), dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->show->click();
    // A fresh listing marks nothing.
    QCOMPARE(Form2->Image1->MarkedCell(), std::nullopt);
    // Any column of a field's ten characters is on that field; the line's
    // end is on its last field.
    for (const auto& [column, field] : {std::pair{0, 0}, {9, 0}, {10, 1}, {125, 12}, {399, 39}, {400, 39}}) {
        Form1->Memo1->SetCaret({7, column});
        QCOMPARE(Form1->Navigation().CaretCell(), std::optional<QPoint>(QPoint(field, 7)));
        QCOMPARE(Form2->Image1->MarkedCell(), std::optional<QPoint>(QPoint(field, 7)));
        QCOMPARE(ShowPho->Image2->MarkedCell(), std::optional<QPoint>(QPoint(field, 7)));
        QCOMPARE(MainStatus(1), QStringLiteral("row 7, column %1").arg(field));
    }
    // A selection over three rows, from field 2 to field 5.
    Form1->Memo1->SetSelection({3, 25}, {5, 55});
    QCOMPARE(MainStatus(1), QStringLiteral("row 5, column 5 · 3 × 4 selected"));
    // Below the last row there is no cell: no mark, no position.
    Form1->Memo1->SetCaret({30, 0});
    QCOMPARE(Form2->Image1->MarkedCell(), std::nullopt);
    QCOMPARE(MainStatus(1), QString());
    // The outline is drawn on the picture: the result viewer's pixels around
    // the cell change, and nothing else.
    Form1->Memo1->SetCaret({0, 0});
    Form1->Memo1->SetCaret({10, 205});
    QApplication::processEvents();
    const QImage marked = ShowPho->Image2->grab().toImage();
    Form1->Memo1->SetCaret({30, 0});
    QApplication::processEvents();
    const QImage plain = ShowPho->Image2->grab().toImage();
    QVERIFY(marked != plain);
    const QRect near = ShowPho->Image2->CellRect({20, 10}).adjusted(-6, -6, 6, 6);
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (!near.contains(x, y))
                QCOMPARE(marked.pixel(x, y), plain.pixel(x, y));
}

void tst_Status::goToAsksForRowAndColumn()
{
    QTemporaryDir dir;
    guitest::Windows w;
    const QImage picture = testpics::RandomGray(2048, 40, 6);
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    Form2->ScrollBox1->SetZoomStep(4);
    QApplication::processEvents();
    AnswerGoTo(33, 1500);
    QTest::keyClick(Form1->Memo1, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(Form1->Navigation().CaretCell(), std::optional<QPoint>(QPoint(1500, 33)));
    QCOMPARE(Form1->Memo1->SelectedText(),
             QString::number(testpics::LevelsOf(picture)[std::size_t(33) * 2048 + 1500]));
    QCOMPARE(MainStatus(1), QStringLiteral("row 33, column 1500 · 1 × 1 selected"));
    // The source viewer, at 16:1, scrolled to show the cell.
    const QRect cell = Form2->Image1->CellRect({1500, 33});
    const QRect seen(Form2->ScrollBox1->ScrollPosition(), Form2->ScrollBox1->viewport()->size());
    QVERIFY2(seen.contains(cell), qPrintable(QStringLiteral("cell at %1,%2 not within the view at %3,%4")
                                                 .arg(cell.x())
                                                 .arg(cell.y())
                                                 .arg(seen.x())
                                                 .arg(seen.y())));
    // Cancel goes nowhere.
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<TGoToDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    QTest::keyClick(Form1->Memo1, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(Form1->Navigation().CaretCell(), std::optional<QPoint>(QPoint(1500, 33)));
}

void tst_Status::paintingsFromTheContextMenu()
{
    QTemporaryDir dir;
    guitest::Windows w;
    const QImage picture = testpics::RandomGray(64, 64, 12);
    w.Open(testpics::SaveBmp(picture, dir.filePath("p.bmp")));
    Form1->HAAR->click();
    Form1->show->click();
    const auto levels = testpics::LevelsOf(picture);
    const auto shown = [] {
        std::vector<std::uint32_t> cells;
        const QImage& img = ShowPho->Image2->Picture()->Image();
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                cells.push_back(vcl::PixelColour(img, x, y));
        return cells;
    };
    const std::vector<std::uint32_t> bytes = shown();
    QCOMPARE(bytes[0], std::uint32_t(Bench.GrayPlane[0]) * 0x010101u);
    QCOMPARE(ShowPho->ForTheEyeAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    QCOMPARE(ShowPho->OutlinesAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    QVERIFY(ShowPho->StoredBytesAction->isChecked());
    // The viewer's context menu offers the three after its zooms.
    const std::unique_ptr<QMenu> menu(ShowPho->ScrollBox2->CreateContextMenu());
    const QList<QAction*> entries = menu->actions();
    for (QAction* a : {ShowPho->StoredBytesAction, ShowPho->ForTheEyeAction, ShowPho->OutlinesAction})
        QVERIFY2(entries.contains(a), qPrintable(a->text()));

    // The keys work in the result window once it has the keyboard.
    ShowPho->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ShowPho));
    const auto press = [](Qt::Key key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : ShowPho;
        QTest::keyClick(target, key, Qt::ControlModifier);
    };

    // The picture is current: the new painting shows at once.
    press(Qt::Key_B);
    QVERIFY(!ShowPho->StoredBytesAction->isChecked());
    std::vector<std::uint32_t> eye(64 * 64);
    vantorel::RenderBandsForTheEye(Bench.CoefPlane.data(), Bench.CoefPlane.size(), Bench.CoefStride(), 64, 64, Bench.Stack,
                                   eye.data(), 64);
    vantorel::DrawBandMarks(eye.data(), 64, 64, 64, Bench.Stack, {.outlines = false, .labels = true, .regionRows = 32,
                                                         .regionCols = 32});
    for (auto& c : eye)
        c &= 0xFFFFFFu;
    QCOMPARE(shown(), eye);
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QStringLiteral("bands for the eye"));
    // Ctrl+B again: back to the stored bytes, exactly as before.
    press(Qt::Key_B);
    QVERIFY(ShowPho->StoredBytesAction->isChecked());
    QCOMPARE(shown(), bytes);

    // An older picture waits for "show".
    Form1->reset->click();
    press(Qt::Key_L);
    QVERIFY(ShowPho->OutlinesAction->isChecked());
    QCOMPARE(shown(), bytes);
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QStringLiteral("not current: click show"));
    Form1->show->click();
    QCOMPARE(ShowPho->StatusBar()->PanelText(2), QStringLiteral("stored bytes, outlined"));
    // After reset the planes hold the picture again and no level: nothing
    // to outline, the gray levels alone.
    std::vector<std::uint32_t> grays;
    for (const std::uint8_t v : levels)
        grays.push_back(std::uint32_t(v) * 0x010101u);
    QCOMPARE(shown(), grays);
    // One level over the region the reset left (32 x 32): its outlines
    // split that block, and the picture beside it is outlined where it starts.
    Form1->HAAR->click();
    Form1->show->click();
    const std::vector<std::uint32_t> outlined = shown();
    QCOMPARE(outlined[std::size_t(5 * 64 + 16)], vantorel::OutlineColour & 0xFFFFFFu);
    QCOMPARE(outlined[std::size_t(16 * 64 + 3)], vantorel::OutlineColour & 0xFFFFFFu);
    QCOMPARE(outlined[std::size_t(5 * 64 + 32)], vantorel::OutlineColour & 0xFFFFFFu);
    QCOMPARE(outlined[std::size_t(40 * 64 + 40)], std::uint32_t(levels[40 * 64 + 40]) * 0x010101u);
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_Status::statusLinesAreReadable_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window") << "main";
    QTest::newRow("source viewer, on the desktop's blue") << "source";
    QTest::newRow("result viewer") << "result";
}

// Each status line in the normal window colours, whatever its window's own:
// its text against its background at 4.5:1 at least.
void tst_Status::statusLinesAreReadable()
{
    QFETCH(QString, window);
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::RandomGray(64, 64, 2), dir.filePath("p.bmp")));
    Form1->show->click();
    QApplication::processEvents();
    TForm* form = window == "main" ? static_cast<TForm*>(Form1)
                  : window == "source" ? static_cast<TForm*>(Form2)
                                       : static_cast<TForm*>(ShowPho);
    TStatusBar* bar = form->StatusBar();
    QVERIFY(!bar->PanelText(window == "main" ? 0 : 1).isEmpty());
    const QImage shot = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The background is what most of it is; the text, what differs most from it.
    std::map<QRgb, int> counts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            ++counts[shot.pixel(x, y)];
    const QRgb background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
            ->first;
    QCOMPARE(background, QApplication::palette().color(QPalette::Window).rgb());
    double contrast = 0;
    for (const auto& [colour, n] : counts)
        contrast = std::max(contrast, Contrast(colour, background));
    QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
}

QTEST_MAIN(tst_Status)
#include "tst_status.moc"
