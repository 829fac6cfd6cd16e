// What the memo tells its program and what the program can ask of it: the
// caret's moves (with or without the focus), a range selected and brought
// into view, and Ctrl+G handed to the program.
#include "vcl/Vcl.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <cstdlib>
#include <string>

using vcl::MemoPosition;

namespace {

// A memo of the main window's size, shown, holding `lines` lines of
// `fields` fields of 6 characters each, as a listing has them.
struct Listing {
    // Declared before the two controls because their initialisers use its address; as their parent
    // it also deletes them, so the raw pointers need no cleanup.
    QWidget window;
    TMemo* memo = new TMemo(&window);
    QPushButton* other = new QPushButton(QStringLiteral("other"), &window);
    Listing(int lines, int fields)
    {
        window.resize(660, 520);
        memo->setGeometry(16, 16, 625, 461);
        other->setGeometry(16, 485, 80, 25);
        std::string text;
        for (int l = 0; l < lines; ++l) {
            for (int f = 0; f < fields; ++f) {
                const std::string n = std::to_string((l * 7 + f) % 256);
                text += std::string(6 - n.size(), ' ') + n;
            }
            // The last line ends in a newline too, so the memo has an empty line after the
            // listing; with 20 lines, selecting all ends at {20, 0}.
            text += '\n';
        }
        memo->Lines()->SetText(std::move(text));
        window.show();
        window.activateWindow();
        // The focus starts off the memo, so that the tests can tell moves made without it from
        // moves made with it.
        other->setFocus();
    }
};

} // namespace

// Each slot ending in _data supplies the rows for the slot it is named after. Every run builds its
// own Listing, so no caret, text or focus carries over from one row to the next.
class tst_MemoHooks : public QObject {
    Q_OBJECT
private slots:
    void caretMovesAreTold_data();
    void caretMovesAreTold();
    void selectRange_data();
    void selectRange();
    void ctrlGGoesToTheProgram();
    void ctrlGWithoutAHandlerTypesNothing();
};

// Each name in the second column picks a branch of caretMovesAreTold; a row without a branch there
// would fail, as nothing would move the caret.
void tst_MemoHooks::caretMovesAreTold_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("caret set") << "caret";
    QTest::newRow("selection set") << "selection";
    QTest::newRow("range selected") << "range";
    QTest::newRow("all selected") << "all";
    QTest::newRow("new text") << "text";
    QTest::newRow("cleared") << "clear";
    QTest::newRow("typed, with the focus") << "typed";
    QTest::newRow("arrow key, with the focus") << "key";
    QTest::newRow("click") << "click";
}

void tst_MemoHooks::caretMovesAreTold()
{
    QFETCH(QString, what);
    Listing l(20, 10);
    int told = 0;
    MemoPosition seen;
    l.memo->OnCaretMoved = [&] {
        ++told;
        // Read inside the handler, so the caret must already be at its new place when the program
        // is told.
        seen = l.memo->Caret();
    };
    MemoPosition expected;
    if (what == "caret") {
        l.memo->SetCaret({3, 14});
        expected = {3, 14};
    } else if (what == "selection") {
        l.memo->SetSelection({1, 0}, {2, 6});
        expected = {2, 6};
    } else if (what == "range") {
        l.memo->SelectRange(5, 12, 18);
        expected = {5, 18};
    } else if (what == "all") {
        l.memo->SelectAll();
        expected = {20, 0};
    } else if (what == "text") {
        // Moved away from the start first, so that the new text really brings the caret back to
        // {0, 0}; the count is then reset to leave this move out.
        l.memo->SetCaret({3, 3});
        told = 0;
        l.memo->Lines()->SetText("  1  2\n");
        expected = {0, 0};
    } else if (what == "clear") {
        l.memo->SetCaret({3, 3});
        told = 0;
        l.memo->Clear();
        expected = {0, 0};
    } else if (what == "typed") {
        l.memo->setFocus();
        // Anything told because of the focus change is not counted, only what the keys cause.
        told = 0;
        QTest::keyClicks(l.memo, "ab");
        expected = {0, 2};
    } else if (what == "key") {
        l.memo->setFocus();
        told = 0;
        QTest::keyClick(l.memo, Qt::Key_Down);
        expected = {1, 0};
    } else if (what == "click") {
        // The point lies just inside the character's left edge, so the click lands before column 7
        // and not after it. Mouse events go to the viewport, whose coordinates CharacterRect uses.
        QTest::mouseClick(l.memo->viewport(), Qt::LeftButton, {}, l.memo->CharacterRect({2, 7}).topLeft() + QPoint(1, 2));
        expected = {2, 7};
    }
    // At least one call, not exactly one: typing two characters may tell of two moves.
    QVERIFY(told >= 1);
    QCOMPARE(seen, expected);
    if (what != "typed" && what != "key" && what != "click")
        QVERIFY(!l.memo->hasFocus());
}

void tst_MemoHooks::selectRange_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("selected");
    // Where the line comes to be: in the middle of the view, or as near as
    // the text's first ("top") or last ("bottom") line lets it.
    QTest::addColumn<QString>("place");
    QTest::newRow("first field") << 0 << 0 << 6 << "     0" << "top";
    QTest::newRow("row 300, column 512, far right and down") << 300 << 512 * 6 << 513 * 6 << "    52" << "middle";
    QTest::newRow("row 40, below the first view") << 40 << 0 << 6 << "    24" << "middle";
    QTest::newRow("last field of the last line") << 599 << 4095 * 6 << 4096 * 6 << "    96" << "bottom";
    // A line is 4096 * 6 = 24576 characters long, so the range from 24573 to 24586 keeps only the
    // last three, the " 13" of the field "    13".
    QTest::newRow("past the line's end: cut there") << 2 << 4096 * 6 - 3 << 4096 * 6 + 10 << " 13" << "top";
}

void tst_MemoHooks::selectRange()
{
    QFETCH(int, line);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, selected);
    QFETCH(QString, place);
    Listing l(600, 4096);
    l.memo->SelectRange(line, from, to);
    QCOMPARE(l.memo->SelectedText(), selected);
    QCOMPARE(l.memo->Caret().line, qsizetype(line));
    // The whole range is in view.
    const QRect view = l.memo->viewport()->rect();
    const QRect start = l.memo->CharacterRect(l.memo->Anchor());
    QVERIFY(view.contains(start));
    const MemoPosition caret = l.memo->Caret();
    // The caret stands after the last selected character, so the one before it is checked; this
    // needs a range that isn't empty.
    QVERIFY(view.contains(l.memo->CharacterRect({caret.line, caret.column - 1})));
    const QScrollBar* down = l.memo->verticalScrollBar();
    // One line's height of slack is allowed, as a whole line may not fall exactly on the middle.
    // Near the text's ends the scroll bar must be at its limit instead.
    if (place == "middle")
        QVERIFY2(std::abs(start.center().y() - view.center().y()) <= start.height(),
                 qPrintable(QStringLiteral("line at %1 in a view of %2").arg(start.center().y()).arg(view.height())));
    else
        QCOMPARE(down->value(), place == "top" ? down->minimum() : down->maximum());
}

void tst_MemoHooks::ctrlGGoesToTheProgram()
{
    Listing l(5, 5);
    int asked = 0;
    l.memo->OnGoTo = [&] {
        ++asked;
        // The handler itself moves the caret, which shows that the memo can be changed from within
        // the call.
        l.memo->SelectRange(3, 6, 12);
    };
    l.memo->setFocus();
    const QString before = l.memo->Lines()->Text();
    QTest::keyClick(l.memo, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(asked, 1);
    // Unchanged text shows that the key neither typed a character nor replaced the range just
    // selected.
    QCOMPARE(l.memo->Lines()->Text(), before);
    // The outer parentheses keep the macro from splitting its arguments at the comma in the
    // braces.
    QCOMPARE(l.memo->Caret(), (MemoPosition{3, 12}));
}

void tst_MemoHooks::ctrlGWithoutAHandlerTypesNothing()
{
    Listing l(5, 5);
    l.memo->setFocus();
    const QString before = l.memo->Lines()->Text();
    QTest::keyClick(l.memo, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(l.memo->Lines()->Text(), before);
    QCOMPARE(l.memo->Caret(), MemoPosition{});
}

QTEST_MAIN(tst_MemoHooks)
#include "tst_memohooks.moc"
