// The panel "Explain" with the windows as the program starts them: opened
// by Ctrl+Shift+E from every window and from the context menus; it follows
// the memo's caret, the pointer in either viewer and a band's row in the
// lab, and the workbench after a click; its text can be selected and copied.
// The numbers it must show are those of the 4 x 4 picture worked by hand.
#include "app/ExplainPanel.h"
#include "app/GetPixels.h"
#include "app/Lab.h"
#include "app/Show.h"
#include "app/Unit2.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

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
};

QTEST_MAIN(TestExplainPanel)
#include "tst_explainpanel.moc"
