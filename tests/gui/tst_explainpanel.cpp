// The panel "Explain" with the windows as the program starts them: opened
// by Ctrl+Shift+E from every window and from the context menus; it follows
// the memo's caret, the pointer in either viewer and a band's row in the
// lab, and the workbench after a click; its text can be selected and copied.
// The numbers it must show are those of the 4 x 4 picture worked by hand.
// While it is shown, the source viewer outlines the cell's block of source
// pixels (read back from the viewer's pixels at 1:1, magnified, reduced and
// scrolled, against the block worked out here), and the outline stays out
// of "Save picture as…" and "Copy picture".
#include "app/ExplainPanel.h"
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "app/lab/LabForm.h"
#include "support/GuiTest.h"
#include "support/OutlineShot.h"
#include "support/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include <optional>
#include <vector>

namespace {

// The picture of the worked example: two levels make HL1 at (1, 3) -5.25
// from the pixels 110, 120 / 150, 161, and LL2 at (0, 0) 85.0625.
const std::vector<std::uint8_t> Four{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 161};

TExplainPanel* Panel()
{
    return Form1->findChild<TExplainPanel*>(QStringLiteral("ExplainPanel"));
}

bool Says(const QString& words)
{
    return Panel()->Text().contains(words);
}

// The block of source pixels that cell (row, column) of a rows x columns
// picture depends on after `levels` forward levels, as (left, top, columns,
// rows); nothing for a cell of a row or column a level left unpaired (it
// came back as 0). Level j works on the means of the level below, the
// picture's sides halved j - 1 times with truncation; a detail of level j,
// or a mean of the last level, at place (r, c) of its band stands for the
// 2^j x 2^j pixels from (2^j r, 2^j c).
std::optional<QRect> SourceBlock(int rows, int columns, int levels, int row, int column)
{
    int h = rows, w = columns;
    for (int j = 1; j <= levels; ++j) {
        const int halfRows = h / 2, halfColumns = w / 2, side = 1 << j;
        if (row >= 2 * halfRows || column >= 2 * halfColumns)
            return std::nullopt;
        if (row >= halfRows || column >= halfColumns)
            return QRect((column % halfColumns) * side, (row % halfRows) * side, side, side);
        if (j == levels)
            return QRect(column * side, row * side, side, side);
        h = halfRows;
        w = halfColumns;
    }
    return QRect(column, row, 1, 1);
}

QImage ViewportShot()
{
    return Form2->ScrollBox1->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A zoom of the source viewer (a power of two) and where it is scrolled to.
struct View {
    int step;
    QPoint scroll;
};

void Look(const View& view)
{
    Form2->ScrollBox1->SetZoomStep(view.step, {});
    Form2->ScrollBox1->ScrollTo(view.scroll);
    QApplication::processEvents();
}

// An odd picture, 45 columns by 37 rows: three levels leave an unpaired
// row and column at the first level (37, 45) and an unpaired row and column
// at the third (9 x 11).
constexpr int Rows = 37, Columns = 45, Levels = 3;

// Whether every byte of padding that ends each stored row of an 8-bit BMP
// of Columns x Rows at a multiple of 4 bytes is 0: a save is then the same
// bytes every time, whatever the memory behind the picture held.
bool RowPaddingIsZero(const QByteArray& bmp)
{
    constexpr int Stride = (Columns + 3) / 4 * 4;
    if (bmp.size() < 14)
        return false;
    const int offset = int(uchar(bmp[10])) | int(uchar(bmp[11])) << 8 | int(uchar(bmp[12])) << 16;
    if (bmp.size() != offset + Stride * Rows)
        return false;
    for (int y = 0; y < Rows; ++y)
        for (int x = Columns; x < Stride; ++x)
            if (bmp[offset + y * Stride + x] != 0)
                return false;
    return true;
}

} // namespace

class TestExplainPanel : public QObject {
    Q_OBJECT
private slots:
    void opensFromEveryWindow()
    {
        guitest::Windows w;
        QVERIFY(Panel());
        QWidget* windows[] = {Form1, Form2, ShowPho, LabForm};
        for (QWidget* window : windows) {
            Panel()->hide();
            QAction* open = window->findChild<QAction*>(QStringLiteral("ExplainCell"));
            QVERIFY(open);
            QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
            open->trigger();
            QVERIFY(Panel()->isVisible());
        }
        // The context menus of the memo and of both viewers hold the entry.
        for (QMenu* menu : {Form1->Memo1->CreateContextMenu(), Form2->ScrollBox1->CreateContextMenu(),
                            ShowPho->ScrollBox2->CreateContextMenu()}) {
            bool found = false;
            for (QAction* a : menu->actions())
                found = found || a->objectName() == QStringLiteral("ExplainCell");
            QVERIFY(found);
            delete menu;
        }
        // Before a picture the panel says so.
        Panel()->Choose(0, 0);
        QVERIFY(Says(QStringLiteral("no picture yet")));
    }

    void followsTheChosenCell()
    {
        QTemporaryDir dir;
        guitest::Windows w;
        w.Open(testpics::SaveBmp(testpics::Gray(4, 4, Four), dir.filePath("four.bmp")));
        Form1->HAAR->click();
        Form1->HAAR->click();
        Panel()->ShowInFront();
        // The memo's caret.
        Form1->Navigation().GoToCell(1, 3);
        QTRY_VERIFY(Says(QStringLiteral("Cell (row 1, column 3)")));
        QVERIFY(Says(QStringLiteral("HL1")));
        QVERIFY(Says(QStringLiteral("Its value: -5.25")));
        QVERIFY(Says(QStringLiteral("rows 2 to 3, columns 2 to 3 (2 x 2)")));
        QVERIFY(Says(QStringLiteral("(150 + 161) / 2 = 155.5")));
        QVERIFY(Says(QStringLiteral("cV1")));
        QVERIFY(Says(QStringLiteral("Its stored byte: 251")));
        // The pointer over the source viewer.
        Form2->ShowInFront();
        guitest::PointAt(Form2->Image1, QPoint(0, 0));
        QTRY_VERIFY(Says(QStringLiteral("Cell (row 0, column 0)")));
        QVERIFY(Says(QStringLiteral("85.0625")));
        QVERIFY(Says(QStringLiteral("the plane's value")));
        // Not while "Follow the pointer" is off.
        Panel()->FollowPointer->setChecked(false);
        guitest::PointAt(Form2->Image1, QPoint(2, 3));
        QTest::qWait(300);
        QVERIFY(Says(QStringLiteral("Cell (row 0, column 0)")));
        // After a click the same cell is explained again: LL1 after -HAAR.
        Form1->_HAAR->click();
        QTRY_VERIFY(Says(QStringLiteral("LL1, the means of level 1")));
        QVERIFY(Says(QStringLiteral("Its value: 35")));
        // A band's row in the lab's table: its first cell.
        LabForm->ShowInFront();
        QTRY_VERIFY_WITH_TIMEOUT(!LabForm->Computing(), 20000);
        for (int row = 0; row < LabForm->Statistics->rowCount(); ++row)
            if (LabForm->Statistics->item(row, 0)->text() == QStringLiteral("HH1"))
                LabForm->Statistics->selectRow(row);
        QTRY_VERIFY(Says(QStringLiteral("Cell (row 2, column 2)")));
        QVERIFY(Says(QStringLiteral("HH1")));
        // Selectable and copyable.
        QVERIFY(Panel()->Words->textInteractionFlags() & Qt::TextSelectableByMouse);
        Panel()->Words->selectAll();
        Panel()->Words->copy();
        QCOMPARE(QApplication::clipboard()->text(), Panel()->Text());
    }

    void outlinesTheSourceBlock_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::newRow("HL1") << 5 << 30;
        QTest::newRow("HH1, the last pair before the unpaired row and column") << 35 << 43;
        QTest::newRow("LH2") << 12 << 7;
        QTest::newRow("HL3") << 2 << 6;
        QTest::newRow("LL3") << 3 << 4;
        QTest::newRow("the row the first level zeroed: no outline") << 36 << 3;
        QTest::newRow("the column the first level zeroed: no outline") << 3 << 44;
        QTest::newRow("the row the third level zeroed: no outline") << 8 << 2;
    }

    void outlinesTheSourceBlock()
    {
        QFETCH(int, row);
        QFETCH(int, column);
        const std::optional<QRect> block = SourceBlock(Rows, Columns, Levels, row, column);
        QTemporaryDir dir;
        guitest::Windows w;
        w.Open(testpics::SaveBmp(testpics::RandomGray(Columns, Rows, 7), dir.filePath("odd.bmp")));
        for (int i = 0; i < Levels; ++i)
            Form1->HAAR->click();
        Panel()->FollowPointer->setChecked(false);
        // Another cell's block first, taken off when the panel is hidden.
        Form1->Navigation().GoToCell(0, 0);
        Panel()->ShowInFront();
        QTRY_COMPARE(Form2->Image1->OutlinedBlock(), std::optional<QRect>(QRect(0, 0, 8, 8)));
        Panel()->hide();
        QVERIFY(!Form2->Image1->OutlinedBlock());
        QVERIFY(!Form2->Image1->accessibleDescription().contains(QStringLiteral("outlined")));

        // The viewer without the outline (the caret's mark on the cell), then with it.
        Form1->Navigation().GoToCell(row, column);
        const View views[] = {{0, {0, 0}}, {2, {0, 0}}, {-1, {0, 0}}, {4, {200, 150}}};
        std::vector<QImage> before;
        for (const View& view : views) {
            Look(view);
            before.push_back(ViewportShot());
        }
        Panel()->ShowInFront();
        QTRY_COMPARE(Panel()->Cell(), std::optional<QPoint>(QPoint(column, row)));
        QCOMPARE(Form2->Image1->OutlinedBlock(), block);
        if (block)
            QVERIFY(Form2->Image1->accessibleDescription().endsWith(
                QStringLiteral("; outlined: rows %1 to %2, columns %3 to %4")
                    .arg(block->top())
                    .arg(block->bottom())
                    .arg(block->left())
                    .arg(block->right())));
        for (std::size_t i = 0; i < std::size(views); ++i) {
            Look(views[i]);
            const QImage shot = ViewportShot();
            if (!block) {
                QCOMPARE(shot, before[i]);
                continue;
            }
            const std::int64_t num = views[i].step >= 0 ? std::int64_t(1) << views[i].step : 1;
            const std::int64_t den = views[i].step >= 0 ? 1 : std::int64_t(1) << -views[i].step;
            const QPoint origin = Form2->Image1->mapFrom(Form2->ScrollBox1->viewport(), QPoint(0, 0));
            const QStringList faults = outlineshot::Faults(shot, before[i], origin, num, den, *block,
                                                           QSize(Columns, Rows), TImage::OutlineColour);
            QVERIFY2(
                faults.isEmpty(),
                qPrintable(QStringLiteral("zoom step %1: %2").arg(views[i].step).arg(faults.join(QStringLiteral("; ")))));
            QVERIFY(shot != before[i]);
        }
        // Another cell: its block in place of this one.
        Form1->Navigation().GoToCell(0, 0);
        QTRY_COMPARE(Form2->Image1->OutlinedBlock(), std::optional<QRect>(QRect(0, 0, 8, 8)));
    }

    void saveAndCopyLeaveTheOutlineOut()
    {
        QTemporaryDir dir;
        guitest::Windows w;
        w.Open(testpics::SaveBmp(testpics::RandomGray(Columns, Rows, 8), dir.filePath("odd.bmp")));
        Form1->HAAR->click();
        Form1->Navigation().GoToCell(5, 30);
        Form2->ScrollBox1->SetZoomStep(2, {});
        const auto saveAndCopy = [&](const QString& stem) {
            for (const char* extension : {".png", ".bmp"}) {
                w.AnswerOpenDialog(dir.filePath(stem + QString::fromLatin1(extension)));
                Form2->SavePictureAction->trigger();
            }
            Form2->CopyPictureAction->trigger();
            return QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
        };
        const QImage plain = saveAndCopy(QStringLiteral("plain"));
        Panel()->ShowInFront();
        QTRY_COMPARE(Form2->Image1->OutlinedBlock(), std::optional<QRect>(QRect(16, 10, 2, 2)));
        const QImage outlined = saveAndCopy(QStringLiteral("outlined"));
        QCOMPARE(outlined, plain);
        QCOMPARE(outlined, Form2->Image1->Picture()->Image().convertToFormat(QImage::Format_RGB32));
        const QByteArray png = testpics::ReadFile(dir.filePath(QStringLiteral("plain.png")));
        QVERIFY(!png.isEmpty());
        QCOMPARE(testpics::ReadFile(dir.filePath(QStringLiteral("outlined.png"))), png);
        const QByteArray bmp = testpics::ReadFile(dir.filePath(QStringLiteral("plain.bmp")));
        QVERIFY(RowPaddingIsZero(bmp));
        QCOMPARE(testpics::ReadFile(dir.filePath(QStringLiteral("outlined.bmp"))), bmp);
        QVERIFY(w.TakeBoxes().isEmpty());
    }
};

QTEST_MAIN(TestExplainPanel)
#include "tst_explainpanel.moc"
