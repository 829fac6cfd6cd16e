// The memo on its own: loading text, editing by keys, focus, scrolling and
// painting far rows and columns, and what the accessibility interface tells.
#include "vcl/Vcl.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

namespace {

QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A memo of the main window's size, shown and focused.
struct ShownMemo {
    QWidget window;
    TMemo* memo = new TMemo(&window);
    ShownMemo()
    {
        window.resize(660, 500);
        memo->setGeometry(16, 16, 625, 461);
        window.show();
        window.activateWindow();
        memo->setFocus();
        QCoreApplication::processEvents();
    }
    void Load(const QTemporaryDir& dir, const QByteArray& bytes)
    {
        memo->Lines()->LoadFromFile(WriteFile(dir, QStringLiteral("1.txt"), bytes));
    }
};

// Pixels of the viewport that are not its background.
int InkIn(QWidget* viewport)
{
    const QImage img = viewport->grab().toImage();
    const QRgb background = viewport->palette().color(QPalette::Base).rgb();
    int ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            ink += img.pixel(x, y) != background;
    return ink;
}

} // namespace

class tst_Memo : public QObject {
    Q_OBJECT
private slots:
    void loadedText_data();
    void loadedText();
    void unreadableFileKeepsTheText_data();
    void unreadableFileKeepsTheText();
    void keys_data();
    void keys();
    void clickTakesFocusAndPlacesTheCaret();
    void scrollsBothWaysAndPaintsFarColumns();
    void wheelScrolls();
    void accessibleText();
};

void tst_Memo::loadedText_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::newRow("listing, CR LF") << QByteArray("     0     7\r\n   128   255\r\n")
                                    << QStringLiteral("     0     7\n   128   255\n") << 3;
    QTest::newRow("empty") << QByteArray() << QString() << 1;
    QTest::newRow("no line end") << QByteArray("x") << QStringLiteral("x") << 1;
    QTest::newRow("LF only") << QByteArray("a\nb") << QStringLiteral("a\nb") << 2;
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QStringLiteral("\n\n") << 3;
    QTest::newRow("UTF-8") << QByteArray("\xe9\x96\x8b \xc3\xa9\r\nok") << QStringLiteral("開 é\nok") << 2;
    QTest::newRow("stray CR and tab") << QByteArray("a\rb\tc\r\n") << QStringLiteral("ab\tc\n") << 2;
}

void tst_Memo::loadedText()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, text);
    QFETCH(int, lines);
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, "old text\r\n");
    m.Load(dir, file);
    QCOMPARE(m.memo->Lines()->Text(), text);
    QCOMPARE(m.memo->Content().LineCount(), lines);
    // The caret goes back to the start with every new text.
    QCOMPARE(m.memo->Caret(), vcl::MemoPosition{});
    m.memo->Clear();
    QCOMPARE(m.memo->Lines()->Text(), QString());
}

void tst_Memo::unreadableFileKeepsTheText_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << QStringLiteral("missing.txt");
    QTest::newRow("a folder") << QStringLiteral("folder");
}

void tst_Memo::unreadableFileKeepsTheText()
{
    QFETCH(QString, name);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    ShownMemo m;
    // A larger text first, so that its block is kept and reused.
    m.Load(dir, QByteArray(100000, 'x'));
    m.Load(dir, "kept\r\n");
    const QString path = dir.filePath(name);
    try {
        m.memo->Lines()->LoadFromFile(path);
        QFAIL("no exception");
    } catch (const Exception& e) {
        QCOMPARE(e.Message(), QStringLiteral("Cannot open file %1").arg(path));
    }
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("kept\n"));
    m.Load(dir, "next\r\n");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("next\n"));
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
    QTest::newRow("Right past a line end") << "Right Right Right 'X'" << "ab\nXcd\nef" << 1 << 1;
    QTest::newRow("Left past a line start") << "Down Left 'X'" << "abX\ncd\nef" << 0 << 3;
    QTest::newRow("Enter splits") << "Right Enter" << "a\nb\ncd\nef" << 1 << 0;
    QTest::newRow("Backspace joins") << "Down Backspace" << "abcd\nef" << 0 << 2;
    QTest::newRow("Delete joins") << "End Delete" << "abcd\nef" << 0 << 2;
    QTest::newRow("Delete a character") << "Delete Delete Delete" << "cd\nef" << 0 << 0;
    QTest::newRow("Backspace at the very start") << "Backspace" << "ab\ncd\nef" << 0 << 0;
    QTest::newRow("Up keeps the column") << "Down Down End Up Up 'X'" << "abX\ncd\nef" << 0 << 3;
    QTest::newRow("Home and End") << "Down End 'Y' Home 'X'" << "ab\nXcdY\nef" << 1 << 1;
    QTest::newRow("Ctrl+End, Ctrl+Home") << "Ctrl+End 'Z' Ctrl+Home 'A'" << "Aab\ncd\nefZ" << 0 << 1;
    QTest::newRow("PageDown, PageUp") << "PageDown 'Z' PageUp 'A'" << "aAb\ncd\nZef" << 0 << 2;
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
    for (const QString& k : keys.split(QLatin1Char(' '))) {
        const Qt::KeyboardModifiers mods = k.startsWith(QLatin1String("Ctrl+")) ? Qt::ControlModifier : Qt::NoModifier;
        const QString name = k.mid(mods ? 5 : 0);
        if (name.startsWith(QLatin1Char('\''))) {
            QTest::keyClicks(m.memo, name.mid(1, name.size() - 2));
            continue;
        }
        static const QHash<QString, Qt::Key> named{
            {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},       {"Up", Qt::Key_Up},
            {"Down", Qt::Key_Down},     {"Home", Qt::Key_Home},         {"End", Qt::Key_End},
            {"Enter", Qt::Key_Return},  {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete},
            {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}, {"Tab", Qt::Key_Tab}};
        QVERIFY2(named.contains(name), qPrintable(name));
        QTest::keyClick(m.memo, named.value(name), mods);
    }
    QCOMPARE(m.memo->Lines()->Text(), text);
    QCOMPARE(m.memo->Caret(), (vcl::MemoPosition{line, column}));
}

void tst_Memo::clickTakesFocusAndPlacesTheCaret()
{
    QTemporaryDir dir;
    ShownMemo m;
    QPushButton other(&m.window);
    other.show();
    other.setFocus();
    m.Load(dir, "line 0\r\nline 1\r\nline 2\r\n");
    QVERIFY(!m.memo->hasFocus());
    const QRect cell = m.memo->CharacterRect({2, 3});
    // Clicked in the left half of a character, the caret goes before it.
    QTest::mouseClick(m.memo->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(1, 2));
    QVERIFY(m.memo->hasFocus());
    QCOMPARE(m.memo->Caret(), (vcl::MemoPosition{2, 3}));
    QTest::keyClicks(m.memo, "X");
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("line 0\nline 1\nlinXe 2\n"));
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
    QCOMPARE(v->maximum(), 401 - v->pageStep());
    QVERIFY(h->maximum() > 5000 * 4);
    // The end of the text: both bars move so that the caret is in view, and
    // the far characters are painted.
    m.memo->SetCaret({399, 5004});
    QVERIFY(v->value() > 0);
    QVERIFY(h->value() > 0);
    QVERIFY(m.memo->viewport()->rect().contains(m.memo->CharacterRect({399, 5003})));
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
    QByteArray file;
    for (int i = 0; i < 200; ++i)
        file += "row\r\n";
    QTemporaryDir dir;
    ShownMemo m;
    m.Load(dir, file);
    const QPoint at = m.memo->viewport()->rect().center();
    QWheelEvent down(at, m.memo->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(m.memo->viewport(), &down);
    QCOMPARE(m.memo->verticalScrollBar()->value(), QApplication::wheelScrollLines());
}

void tst_Memo::accessibleText()
{
    QTemporaryDir dir;
    ShownMemo m;
    m.memo->setObjectName(QStringLiteral("Memo1"));
    m.Load(dir, "   200    26\r\n   128   255\r\n");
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
    int start = -1, end = -1;
    QCOMPARE(t->textAtOffset(20, QAccessible::LineBoundary, &start, &end), QStringLiteral("   128   255\n"));
    QCOMPARE(start, 13);
    QCOMPARE(end, 26);
    t->setCursorPosition(16);
    QCOMPARE(m.memo->Caret(), (vcl::MemoPosition{1, 3}));
    QCOMPARE(t->cursorPosition(), 16);
    QCOMPARE(t->offsetAtPoint(m.memo->viewport()->mapToGlobal(m.memo->CharacterRect({1, 4}).topLeft() + QPoint(1, 2))),
             17);
    // Typing from outside goes through the editable-text interface.
    QAccessibleEditableTextInterface* e = a->editableTextInterface();
    QVERIFY(e);
    e->replaceText(16, 19, QStringLiteral("x"));
    QCOMPARE(m.memo->Lines()->Text(), QStringLiteral("   200    26\n   x   255\n"));
    QCOMPARE(a->text(QAccessible::Value), m.memo->Lines()->Text());
}

QTEST_MAIN(tst_Memo)
#include "tst_memo.moc"
