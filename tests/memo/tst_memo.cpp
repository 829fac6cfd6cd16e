// The memo on its own: loading text, editing by keys, focus, scrolling and
// painting far rows and columns, selecting, the clipboard, undo, the
// context menu, and what the accessibility interface tells.
#include "support/MemoFile.h"
#include "vcl/Vcl.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>
#include <string>

namespace {

// The file is opened without the Text flag, so CR LF and stray bytes reach the disk unchanged, and
// WriteOnly truncates, so a second write under the same name replaces the first wholly. f closes
// when the function returns, which flushes the bytes before the caller reads the path.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    // A failed write ends the whole run with qFatal: a QVERIFY here would only return from a
    // function that has to give a path.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A memo of the main window's size, shown and focused.
struct ShownMemo {
    // Declared before memo, whose initializer takes its address. The window owns the memo as its
    // Qt child and deletes it, so the struct needs no destructor.
    QWidget window;
    TMemo* memo = new TMemo(&window);
    ShownMemo()
    {
        window.resize(660, 500);
        memo->setGeometry(16, 16, 625, 461);
        window.show();
        window.activateWindow();
        memo->setFocus();
        // Showing and activating a window partly happens through queued events; they are handled
        // here so that the tests start with a settled layout and focus.
        QCoreApplication::processEvents();
    }
    // Every load of one test writes the same "1.txt", so a later load in the same directory
    // overwrites the earlier file. The directory has to outlive the call only.
    void Load(const QTemporaryDir& dir, const QByteArray& bytes)
    {
        testmemo::LoadMemoFromFile(memo, WriteFile(dir, QStringLiteral("1.txt"), bytes));
    }
};

// Presses keys written as words: a word in quotes is typed, others are key
// names with modifiers ("Ctrl+Shift+End").
void Press(QWidget* target, const QString& keys)
{
    // Built once and shared by all calls. The letters are here for shortcuts such as Ctrl+C; plain
    // text goes through the quoted form instead. A new key in a data row needs an entry here
    // first.
    static const QHash<QString, Qt::Key> named{
        {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},       {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},     {"Home", Qt::Key_Home},         {"End", Qt::Key_End},
        {"Enter", Qt::Key_Return},  {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete},
        {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}, {"Tab", Qt::Key_Tab},
        {"Insert", Qt::Key_Insert}, {"A", Qt::Key_A},               {"C", Qt::Key_C},
        {"V", Qt::Key_V},           {"X", Qt::Key_X},               {"Z", Qt::Key_Z}};
    // Words are split at blanks before the quotes are looked at, so a quoted word can't hold a
    // blank.
    for (const QString& k : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (k.startsWith(QLatin1Char('\''))) {
            // Drops the two quotes: "'xy'" has size 4, and mid(1, 2) gives "xy".
            QTest::keyClicks(target, k.mid(1, k.size() - 2));
            continue;
        }
        // "Ctrl+Shift+End" gives three parts; takeLast removes "End" as the key and leaves "Ctrl"
        // and "Shift" as modifiers.
        QStringList parts = k.split(QLatin1Char('+'));
        const QString name = parts.takeLast();
        Qt::KeyboardModifiers mods;
        for (const QString& m : parts)
            mods |= m == "Ctrl" ? Qt::ControlModifier : m == "Shift" ? Qt::ShiftModifier : Qt::AltModifier;
        // On an unknown name this marks the test as failed and returns from Press alone; the
        // calling test runs on with the remaining keys not pressed.
        QVERIFY2(named.contains(name), qPrintable(name));
        QTest::keyClick(target, named.value(name), mods);
    }
}

// Reads the raw bytes of the plain text format, not the clipboard's text(), so that the tests can
// compare the encoding and the line ends exactly. A clipboard without data gives an empty array.
QByteArray Clipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data(QStringLiteral("text/plain")) : QByteArray();
}

// Pixels of the viewport that are not its background.
int InkIn(QWidget* viewport)
{
    // grab() renders the widget afresh, so what was painted on the screen before plays no part.
    // Any pixel that differs from the base colour counts, including blurred glyph edges, a caret
    // or a highlight.
    const QImage img = viewport->grab().toImage();
    const QRgb background = viewport->palette().color(QPalette::Base).rgb();
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink += img.pixel(x, y) != background;
    return ink;
}

} // namespace

// QtTest runs each slot that has a "_data" partner once per row of that partner's table. Each test
// builds its own memo, so the tests share no text or undo steps; they do share the system
// clipboard, and a test whose result depends on it fills or clears it first.
class tst_Memo : public QObject {
    Q_OBJECT
private slots:
    void loadedText_data();
    void loadedText();
    void keys_data();
    void keys();
    void clickTakesFocusAndPlacesTheCaret();
    void clickGoesToTheNearestBoundary_data();
    void clickGoesToTheNearestBoundary();
    void scrollsBothWaysAndPaintsFarColumns();
    void wheelScrolls();
    void accessibleText();
    void selectionByKeys_data();
    void selectionByKeys();
    void editingTheSelection_data();
    void editingTheSelection();
    void undo();
    void clipboardKeys_data();
    void clipboardKeys();
    void copyGivesUtf8WithThePlatformsLineEnds();
    void selectionByMouse();
    void dragPastAnEdgeScrolls();
    void doubleClickSelectsANumber_data();
    void doubleClickSelectsANumber();
    void contextMenuEnablesWhatApplies_data();
    void contextMenuEnablesWhatApplies();
    void contextMenuActions();
    void contextMenuOpensByMouseAndKeyboard();
    void selectionIsHighlighted();
    void accessibleSelection();
    void textBufferComesBack();
};

void tst_Memo::loadedText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    // The count is the number of line ends plus one: two ended rows leave an empty third line,
    // where the caret can stand.
    QTest::newRow("listing, CR LF") << QByteArray("     0     7\r\n   128   255\r\n")
                                    << QStringLiteral("     0     7\n   128   255\n") << 3;
    QTest::newRow("empty") << QByteArray() << QString() << 1;
    QTest::newRow("no line end") << QByteArray("x") << QStringLiteral("x") << 1;
    QTest::newRow("LF only") << QByteArray("a\nb") << QStringLiteral("a\nb") << 2;
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QStringLiteral("\n\n") << 3;
    QTest::newRow("UTF-8") << QByteArray("\xe9\x96\x8b \xc3\xa9\r\nok") << QStringLiteral("開 é\nok") << 2;
    // A CR without an LF is dropped and joins its neighbours, while the tab stays as a character
    // of its own.
    QTest::newRow("stray CR and tab") << QByteArray("a\rb\tc\r\n") << QStringLiteral("ab\tc\n") << 2;
}

void tst_Memo::loadedText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(int, lines);
    QTemporaryDir dir;
    ShownMemo m;
    // An earlier text comes first, so that a load that appended, or that did nothing for an empty
    // file, would show.
    m.Load(dir, "old text\r\n");
    m.Load(dir, file);
    QCOMPARE(m.memo->Lines()->Text(), text);
    QCOMPARE(m.memo->Content().LineCount(), lines);
    // The caret goes back to the start with every new text.
    QCOMPARE(m.memo->Caret(), vcl::MemoPosition{});
    m.memo->Clear();
    QCOMPARE(m.memo->Lines()->Text(), QString());
}

void tst_Memo::keys_data()
{
    // Keys as words: a word in quotes is typed; the caret starts at the top left
    // of "ab\ncd\nef".
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::newRow("type at the start") << "'X'" << "Xab\ncd\nef" << 0 << 1;
    // A line end is one step for the caret: three Rights go (0,1), (0,2), (1,0), and the X typed
    // there leaves the caret at (1,1).
    QTest::newRow("Right past a line end") << "Right Right Right 'X'" << "ab\nXcd\nef" << 1 << 1;
    // The same step backwards: from (1,0) Left goes to (0,2), the end of the line above.
    QTest::newRow("Left past a line start") << "Down Left 'X'" << "abX\ncd\nef" << 0 << 3;
    QTest::newRow("Enter splits") << "Right Enter" << "a\nb\ncd\nef" << 1 << 0;
    QTest::newRow("Backspace joins") << "Down Backspace" << "abcd\nef" << 0 << 2;
    QTest::newRow("Delete joins") << "End Delete" << "abcd\nef" << 0 << 2;
    // The third Delete meets the line end left at column 0 and removes it, so the emptied first
    // line disappears.
    QTest::newRow("Delete a character") << "Delete Delete Delete" << "cd\nef" << 0 << 0;
    QTest::newRow("Backspace at the very start") << "Backspace" << "ab\ncd\nef" << 0 << 0;
    QTest::newRow("Up keeps the column") << "Down Down End Up Up 'X'" << "abX\ncd\nef" << 0 << 3;
    // "abxy", "cd", "efgh": from column 3 through the shorter line, back to column 3.
    QTest::newRow("Down through a shorter line keeps the column")
        << "End 'xy' Down Down End 'gh' Ctrl+Home Right Right Right Down Down 'X'" << "abxy\ncd\nefgXh" << 2 << 4;
    QTest::newRow("Home and End") << "Down End 'Y' Home 'X'" << "ab\nXcdY\nef" << 1 << 1;
    QTest::newRow("Ctrl+End, Ctrl+Home") << "Ctrl+End 'Z' Ctrl+Home 'A'" << "Aab\ncd\nefZ" << 0 << 1;
    QTest::newRow("PageDown, PageUp") << "PageDown 'Z' PageUp 'A'" << "aAb\ncd\nZef" << 0 << 2;
    // Tab is left to moving the focus between controls; neither the text nor the caret may change.
    QTest::newRow("Tab does not insert") << "Tab" << "ab\ncd\nef" << 0 << 0;
}

void tst_Memo::keys()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "ab\r\ncd\r\nef");
    Press(m.memo, keys);
    QCOMPARE(m.memo->Lines()->Text(), text);
    // The extra parentheses are needed: the preprocessor would take the comma inside the braces as
    // one between macro arguments. The same holds for the other positions compared in this way.
    QCOMPARE(m.memo->Caret(), (vcl::MemoPosition{line, column}));
    QVERIFY(!m.memo->HasSelection());
}

void tst_Memo::clickTakesFocusAndPlacesTheCaret()
{
    QTemporaryDir dir;
    ShownMemo m;
    // Declared after m, so it is destroyed before the window that is its parent; in the other
    // order the window would delete an object on the stack.
    QPushButton other(&m.window);
    other.show();
    other.setFocus();
    m.Load(dir, "line 0\r\nline 1\r\nline 2\r\n");
    // Loading a text must not pull the focus to the memo; it also makes sure that the click below
    // has something to change.
    QVERIFY(!m.memo->hasFocus());
    const QRect cell = m.memo->CharacterRect({2, 3});
    // Clicked in the left half of a character, the caret goes before it.
    QTest::mouseClick(m.memo->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(1, 2));
    QVERIFY(m.memo->hasFocus());
    QCOMPARE(m.memo->Caret(), (vcl::MemoPosition{2, 3}));
    // The keys are sent to the memo itself whatever has the focus, so they check the caret's place
    // only; the focus has its own check above.
    QTest::keyClicks(m.memo, "X");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("line 0\nline 1\nlinXe 2\n"));
}

void tst_Memo::clickGoesToTheNearestBoundary_data()
{
    // On "line 0", "line 1", "line 2": a click at a fraction of a character's
    // cell, or past the text.
    QTest::addColumn<vcl::MemoPosition>("cell");
    QTest::addColumn<double>("across");
    QTest::addColumn<vcl::MemoPosition>("caret");
    using P = vcl::MemoPosition;
    QTest::newRow("left half: before it") << P{1, 2} << 0.25 << P{1, 2};
    QTest::newRow("right half: after it") << P{1, 2} << 0.75 << P{1, 3};
    QTest::newRow("right half of the last character") << P{0, 5} << 0.75 << P{0, 6};
    QTest::newRow("past the line's end") << P{2, 30} << 0.5 << P{2, 6};
}

void tst_Memo::clickGoesToTheNearestBoundary()
{
    QFETCH(vcl::MemoPosition, cell);
    QFETCH(double, across);
    QFETCH(vcl::MemoPosition, caret);
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "line 0\r\nline 1\r\nline 2");
    // The width of a character from the whole first line (CharacterRect
    // stops at a line's end).
    const QRect first = m.memo->CharacterRect({cell.line, 0});
    // Taken over six characters and divided as a double, because the rectangles hold whole pixels:
    // a rounding error of one cell would grow with the column, up to 30 here. It relies on all
    // characters being equally wide.
    const double advance = double(m.memo->CharacterRect({0, 6}).left() - m.memo->CharacterRect({0, 0}).left()) / 6;
    // For cell {1, 2} and 0.75 the click lands 2.75 character widths from the line's left edge,
    // past the middle of that character, so the caret belongs at column 3.
    const QPoint at(int(std::lround(first.left() + (double(cell.column) + across) * advance)), first.center().y());
    QTest::mouseClick(m.memo->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(m.memo->Caret(), caret);
}

void tst_Memo::scrollsBothWaysAndPaintsFarColumns()
{
    // 400 lines; the last one has its only characters 5000 columns in.
    QByteArray file;
    for (int i = 0; i < 399; ++i)
        file += QByteArray::number(i).rightJustified(8) + "\r\n";
    file += QByteArray(5000, ' ') + "WWWW\r\n";
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, file);
    QScrollBar* v = m.memo->verticalScrollBar();
    QScrollBar* h = m.memo->horizontalScrollBar();
    // 401 and not 400: the last line end opens one more empty line. The bar counts lines, and its
    // maximum puts the last line at the bottom of the page.
    QCOMPARE(v->maximum(), 401 - v->pageStep());
    // The bar moves in finer steps than columns: the longest line has 5004 of them, far below the
    // 20000 asked for here.
    QVERIFY(h->maximum() > 5000 * 4);
    // The end of the text: both bars move so that the caret is in view, and
    // the far characters are painted.
    m.memo->SetCaret({399, 5004});
    QVERIFY(v->value() > 0);
    QVERIFY(h->value() > 0);
    // The four W stand in columns 5000 to 5003, so the last of them has to be in view when the
    // caret stands after it at 5004.
    QVERIFY(m.memo->viewport()->rect().contains(m.memo->CharacterRect({399, 5003})));
    // InkIn counts a caret's pixels too, so the ink is measured with the memo out of focus.
    m.memo->clearFocus();
    v->setValue(v->maximum());
    const int inkAtEnd = InkIn(m.memo->viewport());
    QVERIFY(inkAtEnd > 20);
    // Only "WWWW" is in view there; scrolled left by a screen, nothing is.
    h->setValue(h->value() - h->pageStep());
    v->setValue(v->maximum());
    QCOMPARE(InkIn(m.memo->viewport()), 0);
    // Back home, the first line numbers show again.
    m.memo->SetCaret({});
    QCOMPARE(v->value(), 0);
    QCOMPARE(h->value(), 0);
}

void tst_Memo::wheelScrolls()
{
    // Many more lines than the memo shows, or the bar would have no room to move.
    QByteArray file;
    for (int i = 0; i < 200; ++i)
        file += "row\r\n";
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, file);
    const QPoint at = m.memo->viewport()->rect().center();
    // An angle of -120 is one notch of a common wheel towards the user. The pixel delta is left
    // empty, so the angle alone has to do the scrolling.
    QWheelEvent down(at, m.memo->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(m.memo->viewport(), &down);
    // One notch moves by the user's system setting, not by a fixed number. The comparison works
    // because the bar's value counts lines.
    QCOMPARE(m.memo->verticalScrollBar()->value(), QApplication::wheelScrollLines());
}

void tst_Memo::accessibleText()
{
    QTemporaryDir dir;
    ShownMemo m;
    m.memo->setObjectName(QStringLiteral("Memo1"));
    m.Load(dir, "   200    26\r\n   128   255\r\n");
    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(m.memo);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::EditableText);
    QVERIFY(a->state().editable);
    QVERIFY(a->state().multiLine);
    QVERIFY(a->state().focusable);
    QAccessibleTextInterface* t = a->textInterface();
    QVERIFY(t);
    const QString all = m.memo->Lines()->Text();
    QCOMPARE(t->characterCount(), all.size());
    QCOMPARE(t->text(0, t->characterCount()), all);
    QCOMPARE(t->text(16, 19), QStringLiteral("128"));
    // Starts from values that no answer can have, so an interface that leaves them unset fails the
    // checks below.
    int start = -1, end = -1;
    // The line includes its line end, so it runs from 13 up to but not including 26: twelve
    // characters and the "\n".
    QCOMPARE(t->textAtOffset(20, QAccessible::LineBoundary, &start, &end), QStringLiteral("   128   255\n"));
    QCOMPARE(start, 13);
    QCOMPARE(end, 26);
    t->setCursorPosition(16);
    QCOMPARE(m.memo->Caret(), (vcl::MemoPosition{1, 3}));
    QCOMPARE(t->cursorPosition(), 16);
    // The interface takes screen coordinates, while CharacterRect gives the viewport's. Cell (1,4)
    // is offset 13 + 4 = 17, and the point lies in its left half, so it doesn't round up to 18.
    QCOMPARE(t->offsetAtPoint(m.memo->viewport()->mapToGlobal(m.memo->CharacterRect({1, 4}).topLeft() + QPoint(1, 2))),
             17);
    // Typing from outside goes through the editable-text interface.
    QAccessibleEditableTextInterface* e = a->editableTextInterface();
    QVERIFY(e);
    e->replaceText(16, 19, QStringLiteral("x"));
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("   200    26\n   x   255\n"));
    QCOMPARE(a->text(QAccessible::Value), m.memo->Lines()->Text());
}

void tst_Memo::selectionByKeys_data()
{
    // On "ab\ncd\nef", the caret at the top left.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<vcl::MemoPosition>("anchor");
    QTest::addColumn<vcl::MemoPosition>("caret");
    using P = vcl::MemoPosition;
    QTest::newRow("Shift+Right twice") << "Shift+Right Shift+Right" << "ab" << P{0, 0} << P{0, 2};
    QTest::newRow("Shift+Right past a line end") << "End Shift+Right" << "\n" << P{0, 2} << P{1, 0};
    QTest::newRow("Shift+End") << "Shift+End" << "ab" << P{0, 0} << P{0, 2};
    // The anchor stays where the selecting began, so it lies after the caret here; SelectedText
    // still gives the text in reading order.
    QTest::newRow("Shift+Home, backwards") << "Down End Shift+Home" << "cd" << P{1, 2} << P{1, 0};
    QTest::newRow("Shift+Down") << "Right Shift+Down" << "b\nc" << P{0, 1} << P{1, 1};
    QTest::newRow("Shift+Up") << "Down Down Shift+Up" << "cd\n" << P{2, 0} << P{1, 0};
    // The page stops at the last line but keeps column 0, so "ef" stays outside the selection.
    QTest::newRow("Shift+PageDown") << "Shift+PageDown" << "ab\ncd\n" << P{0, 0} << P{2, 0};
    QTest::newRow("Shift+PageUp") << "Down Down End Shift+PageUp" << "\ncd\nef" << P{2, 2} << P{0, 2};
    QTest::newRow("Ctrl+Shift+End") << "Right Ctrl+Shift+End" << "b\ncd\nef" << P{0, 1} << P{2, 2};
    QTest::newRow("Ctrl+Shift+Home") << "Down Right Ctrl+Shift+Home" << "ab\nc" << P{1, 1} << P{0, 0};
    QTest::newRow("Ctrl+A") << "Down Ctrl+A" << "ab\ncd\nef" << P{0, 0} << P{2, 2};
    // A selection of no length counts as none: anchor and caret have met again.
    QTest::newRow("back to nothing") << "Shift+Right Shift+Left" << "" << P{0, 0} << P{0, 0};
    QTest::newRow("back by one") << "Shift+Right Shift+Right Shift+Left" << "a" << P{0, 0} << P{0, 1};
    // With a selection, Left goes to its start and not one step back from the caret, which would
    // be (2,1) here.
    QTest::newRow("Left goes to the start") << "Ctrl+A Left" << "" << P{0, 0} << P{0, 0};
    // Selected from (0,1) to (1,1): Right only drops the selection and stays at its end, where a
    // step from the caret would give (1,2).
    QTest::newRow("Right goes to the end") << "Right Shift+Down Right" << "" << P{1, 1} << P{1, 1};
    // Up and Down differ from Left and Right: they move on from the caret, here from (0,1) to
    // (1,1).
    QTest::newRow("Down leaves the selection") << "Shift+Right Down" << "" << P{1, 1} << P{1, 1};
    QTest::newRow("Home leaves the selection") << "Shift+End Home" << "" << P{0, 0} << P{0, 0};
}

void tst_Memo::selectionByKeys()
{
    QFETCH(QString, keys);
    QFETCH(QString, selected);
    QFETCH(vcl::MemoPosition, anchor);
    QFETCH(vcl::MemoPosition, caret);
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "ab\r\ncd\r\nef");
    Press(m.memo, keys);
    QCOMPARE(m.memo->SelectedText(), selected);
    // The two must agree in every row: a selection is reported exactly when it holds at least one
    // character, a line end included.
    QCOMPARE(m.memo->HasSelection(), !selected.isEmpty());
    QCOMPARE(m.memo->Anchor(), anchor);
    QCOMPARE(m.memo->Caret(), caret);
    // Selecting changes nothing of the text.
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("ab\ncd\nef"));
}

void tst_Memo::editingTheSelection_data()
{
    // On "ab\ncd\nef"; then Ctrl+Z gives the text back with the removed part selected.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<vcl::MemoPosition>("caret");
    using P = vcl::MemoPosition;
    // The keys select from (0,1) to (1,2), "b\ncd"; the Q takes its place after the "a", so the
    // caret ends at (0,2).
    QTest::newRow("typing replaces it") << "Right Shift+Down Shift+Right 'Q'" << "aQ\nef" << P{0, 2};
    QTest::newRow("Delete removes it") << "Shift+Down Delete" << "cd\nef" << P{0, 0};
    // Only the characters of the line were selected, not its end, so an empty line stays between
    // "ab" and "ef".
    QTest::newRow("Backspace removes it") << "Down Shift+End Backspace" << "ab\n\nef" << P{1, 0};
    QTest::newRow("Enter replaces it") << "Ctrl+A Enter" << "\n" << P{1, 0};
    QTest::newRow("Ctrl+X cuts") << "Shift+End Ctrl+X" << "\ncd\nef" << P{0, 0};
    QTest::newRow("Shift+Delete cuts") << "Ctrl+A Shift+Delete" << "" << P{0, 0};
}

void tst_Memo::editingTheSelection()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(vcl::MemoPosition, caret);
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "ab\r\ncd\r\nef");
    Press(m.memo, keys);
    QCOMPARE(m.memo->Lines()->Text(), text);
    QCOMPARE(m.memo->Caret(), caret);
    QVERIFY(!m.memo->HasSelection());
    // Kept for the last check, which shows that the keys did change the text; otherwise an edit
    // that did nothing would pass as a perfect undo.
    const QString removedThenTyped = m.memo->Lines()->Text();
    Press(m.memo, "Ctrl+Z");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("ab\ncd\nef"));
    QVERIFY(m.memo->HasSelection());
    // One Ctrl+Z was enough: removing the selection and putting something in its place make a
    // single undo step.
    QVERIFY(!m.memo->CanUndo());
    QVERIFY(removedThenTyped != m.memo->Lines()->Text());
}

void tst_Memo::undo()
{
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "ab\r\ncd");
    // Typing in one run goes back in one step; a jump of the caret starts another.
    Press(m.memo, "'xyz' Left 'Q' Delete");
    // Step by step: "xyz" before "ab", the caret back between y and z, Q typed there, and Delete
    // removing the z after it. The three undos below take back the Delete, the Q and the whole of
    // "xyz" in turn.
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("xyQab\ncd"));
    Press(m.memo, "Ctrl+Z");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("xyQzab\ncd"));
    Press(m.memo, "Ctrl+Z");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("xyzab\ncd"));
    Press(m.memo, "Ctrl+Z");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("ab\ncd"));
    // With no step left, one more Ctrl+Z has to leave the text as it is.
    QVERIFY(!m.memo->CanUndo());
    Press(m.memo, "Ctrl+Z");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("ab\ncd"));
    // A new listing replaces the text: nothing before it can be undone.
    Press(m.memo, "'typed'");
    // Makes sure that there is a step to lose, so that the check after the load proves something.
    QVERIFY(m.memo->CanUndo());
    m.Load(dir, "next\r\n");
    QVERIFY(!m.memo->CanUndo());
    QVERIFY(!m.memo->HasSelection());
}

void tst_Memo::clipboardKeys_data()
{
    // On "ab\ncd\nef" with "b\nc" selected; the clipboard holds "X\r\nY" before.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("clipboard");
    QTest::newRow("Ctrl+C") << "Ctrl+C" << "ab\ncd\nef" << QByteArray("b\nc");
    QTest::newRow("Ctrl+Insert") << "Ctrl+Insert" << "ab\ncd\nef" << QByteArray("b\nc");
    QTest::newRow("Ctrl+X") << "Ctrl+X" << "ad\nef" << QByteArray("b\nc");
    QTest::newRow("Shift+Delete") << "Shift+Delete" << "ad\nef" << QByteArray("b\nc");
    // The CR LF on the clipboard becomes a single line end in the memo; the clipboard itself keeps
    // its bytes.
    QTest::newRow("Ctrl+V") << "Ctrl+V" << "aX\nYd\nef" << QByteArray("X\r\nY");
    QTest::newRow("Shift+Insert") << "Shift+Insert" << "aX\nYd\nef" << QByteArray("X\r\nY");
    // After a paste the caret stands behind the pasted text with nothing selected, so the second
    // paste follows the first and doesn't replace it.
    QTest::newRow("Ctrl+V twice") << "Ctrl+V Ctrl+V" << "aX\nYX\nYd\nef" << QByteArray("X\r\nY");
    // Left drops the selection first. An empty copy must not wipe what the clipboard held.
    QTest::newRow("nothing selected: Ctrl+C copies nothing") << "Left Ctrl+C" << "ab\ncd\nef" << QByteArray("X\r\nY");
    QTest::newRow("nothing selected: Ctrl+X cuts nothing") << "Left Ctrl+X" << "ab\ncd\nef" << QByteArray("X\r\nY");
}

void tst_Memo::clipboardKeys()
{
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(QByteArray, clipboard);
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "ab\r\ncd\r\nef");
    // A known content that differs from the selection, so that a copy, and the lack of one, can
    // both be seen.
    QGuiApplication::clipboard()->setText(QStringLiteral("X\r\nY"));
    Press(m.memo, "Right Shift+Down");
    Press(m.memo, keys);
    QCOMPARE(m.memo->Lines()->Text(), text);
    QCOMPARE(Clipboard(), clipboard);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(clipboard));
}

void tst_Memo::copyGivesUtf8WithThePlatformsLineEnds()
{
    // A listing, a line of other characters, an empty line, no line end at the end.
    const QByteArray file("   200    26\r\n\xe9\x96\x8b \xc3\xa9\r\n\r\n  -3.25");
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, file);
    Press(m.memo, "Ctrl+A Ctrl+C");
    QByteArray expected = file;
    // The memo holds "\n" between lines whatever the file had; on the way out each becomes the
    // platform's line end. The text has no line end after "-3.25", and the copy may not add one.
    expected.replace("\r\n", QByteArray(vcl::PlatformLineEnd.data(), qsizetype(vcl::PlatformLineEnd.size())));
    QCOMPARE(Clipboard(), expected);
    QCOMPARE(m.memo->SelectedBytes(), expected);
    // Part of a line and part of the next.
    m.memo->SetSelection({0, 10}, {1, 1});
    Press(m.memo, "Ctrl+C");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("26\n開"));
}

void tst_Memo::selectionByMouse()
{
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "line 0\r\nline 1\r\nline 2\r\n");
    QWidget* vp = m.memo->viewport();
    // One pixel inside the left edge is in the left half of the cell, so the caret goes before
    // that character and the selected columns are exactly those asked for.
    const auto at = [&](vcl::MemoPosition p) { return m.memo->CharacterRect(p).topLeft() + QPoint(1, 2); };
    QTest::mousePress(vp, Qt::LeftButton, {}, at({0, 2}));
    QTest::mouseMove(vp, at({1, 4}));
    // Built by hand so that it surely says that the left button is held down: the button that
    // caused the event is none, the buttons held are the left one, as in a real drag.
    QMouseEvent move(QEvent::MouseMove, at({2, 3}), vp->mapToGlobal(at({2, 3})), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at({2, 3}));
    QCOMPARE(m.memo->SelectedText(), QStringLiteral("ne 0\nline 1\nlin"));
    // Shift+click moves the end, from the same anchor.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, at({0, 5}));
    QCOMPARE(m.memo->SelectedText(), QStringLiteral("ne "));
    QCOMPARE(m.memo->Anchor(), (vcl::MemoPosition{0, 2}));
    // A plain click leaves nothing selected.
    QTest::mouseClick(vp, Qt::LeftButton, {}, at({1, 1}));
    QVERIFY(!m.memo->HasSelection());
    QCOMPARE(m.memo->Caret(), (vcl::MemoPosition{1, 1}));
}

void tst_Memo::dragPastAnEdgeScrolls()
{
    QByteArray file;
    for (int i = 0; i < 300; ++i)
        file += QByteArray::number(i).rightJustified(6) + "\r\n";
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, file);
    QWidget* vp = m.memo->viewport();
    QScrollBar* v = m.memo->verticalScrollBar();
    QTest::mousePress(vp, Qt::LeftButton, {}, m.memo->CharacterRect({2, 3}).center());
    const QPoint below(vp->width() / 2, vp->height() + 30);
    // A single move event is sent. Whatever scrolling follows has to come from the memo itself
    // while the event loop runs, not from further moves.
    QMouseEvent move(QEvent::MouseMove, below, vp->mapToGlobal(below), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    // The pointer rests below the text: it keeps scrolling, and the selection grows with it.
    QTRY_VERIFY(v->value() > 5);
    // The caret follows the pointer at the lower edge, so it has to be below the first visible
    // line.
    QVERIFY(m.memo->Caret().line > v->value());
    QCOMPARE(m.memo->Anchor(), (vcl::MemoPosition{2, 3}));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, below);
    const int stopped = v->value();
    QTest::qWait(150);
    // After the release the scrolling must have ended: 150 ms of running events may not move the
    // bar.
    QCOMPARE(v->value(), stopped);
    QVERIFY(m.memo->SelectedText().startsWith(QStringLiteral("  2\n     3\n")));
}

void tst_Memo::doubleClickSelectsANumber_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("selected");
    // "   200    -3.25  x7"
    QTest::newRow("first digit") << 3 << "200";
    QTest::newRow("last digit") << 5 << "200";
    // Column 12 is the decimal point; the word reaches from the sign in column 10 to the 5 in
    // column 14.
    QTest::newRow("a sign and decimals") << 12 << "-3.25";
    // A run of blanks is selected as a unit like a word, here columns 6 to 9.
    QTest::newRow("a blank between") << 7 << "    ";
    QTest::newRow("leading blanks") << 0 << "   ";
    QTest::newRow("at the line's end") << 18 << "x7";
    QTest::newRow("past the line's end") << 40 << "x7";
}

void tst_Memo::doubleClickSelectsANumber()
{
    QFETCH(int, column);
    QFETCH(QString, selected);
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "first\r\n   200    -3.25  x7\r\n");
    // The right half of a character cell is still that character.
    const QPoint at = m.memo->CharacterRect({1, column}).topLeft() + QPoint(m.memo->CharacterRect({1, 0}).width() - 2, 3);
    // Column 40 has no cell of its own, as the line ends after 19 characters; the click goes near
    // the viewport's right edge instead, at the same height.
    const QPoint point = column < 40 ? at : QPoint(m.memo->viewport()->width() - 5, at.y());
    QTest::mouseDClick(m.memo->viewport(), Qt::LeftButton, {}, point);
    QCOMPARE(m.memo->SelectedText(), selected);
}

void tst_Memo::contextMenuEnablesWhatApplies_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("clipboardHasText");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("empty memo") << QByteArray() << "" << true << QStringList{"Paste"};
    QTest::newRow("empty clipboard") << QByteArray() << "" << false << QStringList{};
    // Undo stays off after a load, since loading a text is not a step that can be undone.
    QTest::newRow("text, nothing selected") << QByteArray("ab\r\ncd") << "" << false << QStringList{"SelectAll"};
    QTest::newRow("a selection") << QByteArray("ab\r\ncd") << "Shift+Right" << true
                                 << QStringList{"Cut", "Copy", "Paste", "Delete", "SelectAll"};
    // "SelectAll" is off when everything is selected already; Paste is off only because the
    // clipboard is empty in this row.
    QTest::newRow("all selected") << QByteArray("ab\r\ncd") << "Ctrl+A" << false << QStringList{"Cut", "Copy", "Delete"};
    QTest::newRow("after an edit") << QByteArray("ab\r\ncd") << "'x'" << false << QStringList{"Undo", "SelectAll"};
}

void tst_Memo::contextMenuEnablesWhatApplies()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, keys);
    QFETCH(bool, clipboardHasText);
    QFETCH(QStringList, enabled);
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, file);
    if (clipboardHasText)
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    else
        QGuiApplication::clipboard()->clear();
    Press(m.memo, keys);
    // The caller owns the menu. It is made after the keys and the clipboard are set, as its
    // enabled actions have to show the state at that moment.
    std::unique_ptr<QMenu> menu(m.memo->CreateContextMenu());
    QStringList names, on;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        names << a->objectName();
        if (a->isEnabled())
            on << a->objectName();
    }
    QCOMPARE(names, QStringList({"Undo", "Cut", "Copy", "Paste", "Delete", "SelectAll"}));
    // Both lists are in menu order, so a row of the table has to name its actions in that order
    // too.
    QCOMPARE(on, enabled);
}

void tst_Memo::contextMenuActions()
{
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "ab\r\ncd");
    // Makes a new menu for each command, since the commands before it change what applies. A
    // failed check in here returns from the lambda only, not from the test.
    const auto trigger = [&](const char* name) {
        std::unique_ptr<QMenu> menu(m.memo->CreateContextMenu());
        QAction* a = menu->findChild<QAction*>(QLatin1String(name));
        QVERIFY2(a && a->isEnabled(), name);
        a->trigger();
    };
    // The commands build on each other: Copy and Delete need this selection, Undo needs the
    // Delete, and Paste puts in the "c" that Cut took.
    trigger("SelectAll");
    QCOMPARE(m.memo->SelectedText(), QStringLiteral("ab\ncd"));
    trigger("Copy");
    QCOMPARE(Clipboard(), QByteArray("ab\ncd"));
    trigger("Delete");
    QCOMPARE(m.memo->Lines()->Text(), QString());
    trigger("Undo");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("ab\ncd"));
    m.memo->SetSelection({1, 0}, {1, 1});
    trigger("Cut");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("ab\nd"));
    QCOMPARE(Clipboard(), QByteArray("c"));
    m.memo->SetCaret({0, 0});
    trigger("Paste");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("cab\nd"));
}

void tst_Memo::contextMenuOpensByMouseAndKeyboard()
{
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "ab\r\ncd");
    Press(m.memo, "Shift+Right");
    // The right button (on the text) and the Menu key (to the memo, at the caret).
    const QPoint inside = m.memo->CharacterRect({1, 1}).center();
    QContextMenuEvent byMouse(QContextMenuEvent::Mouse, inside, m.memo->viewport()->mapToGlobal(inside));
    QContextMenuEvent byKey(QContextMenuEvent::Keyboard, QPoint(5, 5), m.memo->mapToGlobal(QPoint(5, 5)));
    for (auto [receiver, event] : {std::pair<QWidget*, QContextMenuEvent*>{m.memo->viewport(), &byMouse},
                                   std::pair<QWidget*, QContextMenuEvent*>{m.memo, &byKey}}) {
        // The call has to return with the menu still open; a menu that ran its own event loop here
        // would never let the test go on.
        QApplication::sendEvent(receiver, event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 8); // six actions, two separators
        QVERIFY(menu->findChild<QAction*>(QStringLiteral("Copy"))->isEnabled());
        menu->close();
        // Waits until the popup has gone, or the next round could take the old menu for the new
        // one.
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
    // Shift+F10 opens it too.
    QTest::keyClick(m.memo, Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
    QApplication::activePopupWidget()->close();
    // The selection is still there for the menu's commands.
    QCOMPARE(m.memo->SelectedText(), QStringLiteral("a"));
}

void tst_Memo::selectionIsHighlighted()
{
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "0000\r\n1111\r\n2222\r\n");
    // The colour of the active window's group, as ShownMemo activates its window; an inactive
    // window may use another.
    const QColor highlight = m.memo->palette().color(QPalette::Active, QPalette::Highlight);
    const auto highlightedIn = [&](QRect r) {
        const QImage img = m.memo->viewport()->grab().toImage();
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                n += QColor(img.pixel(x, y)) == highlight;
        return n;
    };
    // Position (1,4) is after the last of the four characters, so the rectangle covers five cells,
    // the one that stands for the line end included.
    const QRect line1(m.memo->CharacterRect({1, 0}).topLeft(), m.memo->CharacterRect({1, 4}).bottomRight());
    const QRect line0 = line1.translated(0, -line1.height());
    const QRect line2 = line1.translated(0, line1.height());
    QCOMPARE(highlightedIn(line1), 0);
    m.memo->SetSelection({1, 1}, {1, 3});
    // The selection's end is exclusive: from column 1 to 3 means cells 1 and 2.
    const QRect two(m.memo->CharacterRect({1, 1}).topLeft(), m.memo->CharacterRect({1, 2}).bottomRight());
    // The two cells are highlighted (but for their glyphs), and nothing else is.
    QVERIFY(highlightedIn(two) > two.width() * two.height() / 2);
    // The whole line has as many highlighted pixels as the two cells, so there are none beside
    // them.
    QCOMPARE(highlightedIn(line1), highlightedIn(two));
    QCOMPARE(highlightedIn(line0) + highlightedIn(line2), 0);
    // A selection across a line end shows the line end as one more cell.
    m.memo->SetSelection({1, 4}, {2, 0});
    QVERIFY(highlightedIn(m.memo->CharacterRect({1, 4})) > 0);
    m.memo->SetCaret({0, 0});
    // Setting the caret drops the selection, and no highlighted pixel may be left anywhere in the
    // view.
    QCOMPARE(highlightedIn(m.memo->viewport()->rect()), 0);
}

void tst_Memo::accessibleSelection()
{
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "   200    26\r\n   128   255\r\n");
    QAccessibleTextInterface* t = QAccessible::queryAccessibleInterface(m.memo)->textInterface();
    QVERIFY(t);
    QCOMPARE(t->selectionCount(), 0);
    // What the keys select is told; offsets count characters, lines joined by "\n".
    Press(m.memo, "Down Shift+End");
    int start = -1, end = -1;
    QCOMPARE(t->selectionCount(), 1);
    t->selection(0, &start, &end);
    QCOMPARE(start, 13);
    // Shift+End stops before the line end, so the end is 25 and not the 26 that a whole line
    // gives.
    QCOMPARE(end, 25);
    // And set from outside.
    t->setSelection(0, 16, 19);
    QCOMPARE(m.memo->SelectedText(), QStringLiteral("128"));
    t->addSelection(3, 6);
    // The memo holds one selection, so adding one replaces "128" and the count stays 1.
    QCOMPARE(m.memo->SelectedText(), QStringLiteral("200"));
    QCOMPARE(t->selectionCount(), 1);
    t->removeSelection(0);
    QCOMPARE(t->selectionCount(), 0);
    // Removing the selection leaves the caret where it was, at the end of the former "200".
    QCOMPARE(t->cursorPosition(), 6);
    // A selection across lines, backwards: start before end all the same.
    m.memo->SetSelection({1, 6}, {0, 10});
    t->selection(0, &start, &end);
    QCOMPARE(t->text(start, end), QStringLiteral("26\n   128"));
}

// The shown text's memory comes back for the next text, emptied, and the
// memo is empty until that text is set; a cleared text's memory too, until
// a text not built in it is set.
void tst_Memo::textBufferComesBack()
{
    TMemo memo(nullptr);
    // Gives exactly the asked number of bytes, CR LF included. The sizes are far beyond what a
    // std::string keeps inside itself, so moving the string hands over its heap memory and the
    // address can be followed.
    const auto Lines = [](std::size_t bytes, char c) { return std::string(bytes - 2, c) + "\r\n"; };
    std::string first = Lines(100000, 'a');
    const char* firstMemory = first.data();
    memo.SetText(std::move(first));
    std::string buffer = memo.TakeTextBuffer();
    QVERIFY(buffer.empty());
    // Compared as void pointers, since QCOMPARE takes two char pointers as strings and would
    // compare their content, not the addresses.
    QCOMPARE(static_cast<const void*>(buffer.data()), static_cast<const void*>(firstMemory));
    QCOMPARE(memo.Content().CharacterCount(), qsizetype(0));
    QCOMPARE(memo.Content().LineCount(), qsizetype(1));
    // The second call finds the memory gone already, so what it gives has less room than the first
    // text took.
    QVERIFY(memo.TakeTextBuffer().capacity() < 100000); // taken once

    // Built in it, as a listing is.
    buffer.assign(80000, 'c');
    memo.SetText(std::move(buffer));
    QCOMPARE(memo.Content().LineLength(0), qsizetype(80000));
    // Five characters are asked for from the last column; only the one that exists comes back.
    QCOMPARE(memo.Content().Mid(0, 79999, 5), QStringLiteral("c"));

    // Clearing keeps the memory for the next text built in it...
    std::string large = Lines(200000, 'd');
    const char* largeMemory = large.data();
    memo.SetText(std::move(large));
    memo.Clear();
    QCOMPARE(memo.Content().CharacterCount(), qsizetype(0));
    buffer = memo.TakeTextBuffer();
    QCOMPARE(static_cast<const void*>(buffer.data()), static_cast<const void*>(largeMemory));
    // Empty, but with its room kept: a text of up to 200000 bytes can be built in it without a new
    // allocation.
    QVERIFY(buffer.empty() && buffer.capacity() >= 200000);

    // ... and a text set otherwise lets it go.
    memo.SetText(Lines(200000, 'e'));
    memo.Clear();
    memo.SetText(Lines(100, 'g'));
    // The short text came in a string of its own, so the memory kept by Clear was freed; only less
    // than 200000 bytes of room may come back.
    QVERIFY(memo.TakeTextBuffer().capacity() < 200000);
}

// Makes a QApplication before running the slots; widgets, the clipboard and the palette all need
// one.
QTEST_MAIN(tst_Memo)
#include "tst_memo.moc"
