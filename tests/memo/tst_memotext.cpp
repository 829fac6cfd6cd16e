// The memo's text and its edits without its view: no QApplication, no
// widgets.
#include "vcl/MemoDocument.h"
#include "vcl/MemoText.h"

#include <QTest>

using vcl::MemoDocument;
using vcl::MemoPosition;
using vcl::MemoText;

namespace {

// Goes through Assign, so the tests that use it start from loaded bytes, read as UTF-8 with either
// kind of line end, and not from typed text.
MemoText TextOf(const QByteArray& bytes)
{
    MemoText t;
    t.Assign(bytes.toStdString());
    return t;
}

} // namespace

// Qt Test runs the private slots in the order declared. A slot named like another with _data added
// fills that test's table, and the test then runs once per row. QFETCH finds values by column name
// and type, so both must match the addColumn calls.
class tst_MemoText : public QObject {
    Q_OBJECT
private slots:
    void assign_data();
    void assign();
    void midIsCutToTheLine();
    void offsetsAndPositions_data();
    void offsetsAndPositions();
    void insert_data();
    void insert();
    void remove_data();
    void remove();
    void removalFreesTheStringsOfGoneLines_data();
    void removalFreesTheStringsOfGoneLines();
    void restoreGivesBackEditedLines();
    void restoreAfterAssignDoesNothing();
    void undoTakesBackEditsLastFirst();
    void undoKeepsAHundredEdits();
    void utf8WithOtherLineEnds_data();
    void utf8WithOtherLineEnds();
};

void tst_MemoText::assign_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lengths");
    // A line end at the end of the bytes opens one more, empty line: two rows of 12 characters
    // give lengths 12, 12, 0.
    QTest::newRow("listing, CR LF") << QByteArray("     0     7\r\n   128   255\r\n")
                                    << QStringLiteral("     0     7\n   128   255\n") << QList<int>{12, 12, 0};
    // Even an empty text has one line, of length 0.
    QTest::newRow("empty") << QByteArray() << QString() << QList<int>{0};
    QTest::newRow("no line end") << QByteArray("x") << QStringLiteral("x") << QList<int>{1};
    QTest::newRow("LF only") << QByteArray("a\nb") << QStringLiteral("a\nb") << QList<int>{1, 1};
    QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QStringLiteral("\n\n") << QList<int>{0, 0, 0};
    // Lengths count characters, not bytes: the first line is 3 + 1 + 2 bytes but has length 3.
    QTest::newRow("UTF-8") << QByteArray("\xe9\x96\x8b \xc3\xa9\r\nok") << QStringLiteral("開 é\nok")
                           << QList<int>{3, 2};
    // A CR without an LF is dropped and does not end the line, while a tab stays and counts as one
    // character: "a\rb\tc" has length 4.
    QTest::newRow("stray CR and tab") << QByteArray("a\rb\tc\r\n") << QStringLiteral("ab\tc\n") << QList<int>{4, 0};
}

void tst_MemoText::assign()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QList<int>, lengths);
    // Start from a text that is already loaded, so that Assign has to replace lines, counts and
    // the longest line. With the row "x", a longest line left over from "second line" would show
    // as 11 where 1 is expected.
    MemoText t = TextOf("old text\r\nsecond line\r\n");
    t.Assign(bytes.toStdString());
    QCOMPARE(t.Text(), text);
    // A line end counts as one character whatever it was in the bytes, so "\r\n\r\n" counts as 2.
    QCOMPARE(t.CharacterCount(), text.size());
    QCOMPARE(t.LineCount(), lengths.size());
    int longest = 0;
    for (int i = 0; i < lengths.size(); ++i) {
        QCOMPARE(t.LineLength(i), lengths[i]);
        longest = std::max(longest, lengths[i]);
    }
    QCOMPARE(t.LongestLine(), longest);
    t.Clear();
    QCOMPARE(t.Text(), QString());
    QCOMPARE(t.LineCount(), 1);
}

void tst_MemoText::midIsCutToTheLine()
{
    const MemoText t = TextOf("abcdef\r\n\xc3\xa9t\xc3\xa9");
    QCOMPARE(t.Mid(0, 2, 3), QStringLiteral("cde"));
    QCOMPARE(t.Mid(0, 4, 100), QStringLiteral("ef"));
    // A negative column is moved to 0 with the length kept. Cutting the range -5 to -3 to the line
    // would give nothing, but "ab" is expected.
    QCOMPARE(t.Mid(0, -5, 2), QStringLiteral("ab"));
    QCOMPARE(t.Mid(0, 6, 1), QString());
    QCOMPARE(t.Mid(1, 1, 5), QStringLiteral("té"));
    QCOMPARE(t.Mid(2, 0, 1), QString());
    QCOMPARE(t.Mid(-1, 0, 1), QString());
}

void tst_MemoText::offsetsAndPositions_data()
{
    // In "ab\ncde\n\nf": lines start at offsets 0, 3, 7 and 8; 9 characters.
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("backLine");
    QTest::addColumn<int>("backColumn");
    QTest::newRow("start") << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("end of the first line") << 0 << 2 << 2 << 0 << 2;
    QTest::newRow("second line") << 1 << 1 << 4 << 1 << 1;
    QTest::newRow("empty line") << 2 << 0 << 7 << 2 << 0;
    QTest::newRow("end") << 3 << 1 << 9 << 3 << 1;
    QTest::newRow("column past the line") << 0 << 10 << 2 << 0 << 2;
    QTest::newRow("line past the end") << 10 << 0 << 8 << 3 << 0;
    QTest::newRow("before the start") << -1 << -1 << 0 << 0 << 0;
}

void tst_MemoText::offsetsAndPositions()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(int, offset);
    QFETCH(int, backLine);
    QFETCH(int, backColumn);
    const MemoText t = TextOf("ab\ncde\n\nf");
    // The three calls must agree: a position outside the text, turned into an offset and back,
    // gives the same place as Clamp.
    QCOMPARE(t.OffsetOf({line, column}), offset);
    QCOMPARE(t.PositionOf(offset), (MemoPosition{backLine, backColumn}));
    QCOMPARE(t.Clamp({line, column}), (MemoPosition{backLine, backColumn}));
}

void tst_MemoText::insert_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("afterLine");
    QTest::addColumn<int>("afterColumn");
    QTest::newRow("within a line") << 0 << 1 << "XY" << "aXYb\ncd" << 0 << 3;
    QTest::newRow("a line end") << 0 << 1 << "\n" << "a\nb\ncd" << 1 << 0;
    QTest::newRow("lines") << 1 << 1 << "1\n2\n3" << "ab\nc1\n2\n3d" << 3 << 1;
    QTest::newRow("CR LF becomes LF") << 0 << 2 << "\r\nz" << "ab\nz\ncd" << 1 << 1;
    // In "ab\ncd" the position (5, 5) becomes (1, 2), so after one character the caret is at (1,
    // 3).
    QTest::newRow("past the end is clamped") << 5 << 5 << "!" << "ab\ncd!" << 1 << 3;
    QTest::newRow("not ASCII") << 1 << 0 << "é開" << "ab\né開cd" << 1 << 2;
}

void tst_MemoText::insert()
{
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, inserted);
    QFETCH(QString, text);
    QFETCH(int, afterLine);
    QFETCH(int, afterColumn);
    MemoText t = TextOf("ab\r\ncd");
    QCOMPARE(t.Insert({line, column}, inserted), (MemoPosition{afterLine, afterColumn}));
    QCOMPARE(t.Text(), text);
    QCOMPARE(t.CharacterCount(), text.size());
    QCOMPARE(t.LineCount(), text.count(QLatin1Char('\n')) + 1);
    // The longest line is worked out afresh from the expected text, to check that the value
    // MemoText reports after an edit is right.
    qsizetype longest = 0;
    for (const QString& l : text.split(QLatin1Char('\n')))
        longest = std::max(longest, l.size());
    QCOMPARE(t.LongestLine(), longest);
}

void tst_MemoText::remove_data()
{
    // The values travel through Qt's metatype system, so MemoPosition has to stay default
    // constructible and copyable.
    QTest::addColumn<MemoPosition>("from");
    QTest::addColumn<MemoPosition>("to");
    QTest::addColumn<QString>("text");
    QTest::newRow("within a line") << MemoPosition{1, 0} << MemoPosition{1, 2} << "abc\nf\nghi";
    QTest::newRow("a line end") << MemoPosition{0, 3} << MemoPosition{1, 0} << "abcdef\nghi";
    // Takes out "bc\ndef\ngh", 9 of the 11 characters, and joins what is left of the first and
    // last lines into "ai".
    QTest::newRow("across lines") << MemoPosition{0, 1} << MemoPosition{2, 2} << "ai";
    QTest::newRow("everything") << MemoPosition{0, 0} << MemoPosition{2, 3} << "";
    QTest::newRow("backwards is nothing") << MemoPosition{1, 2} << MemoPosition{1, 0} << "abc\ndef\nghi";
    QTest::newRow("past the end is clamped") << MemoPosition{2, 1} << MemoPosition{9, 9} << "abc\ndef\ng";
}

void tst_MemoText::remove()
{
    QFETCH(MemoPosition, from);
    QFETCH(MemoPosition, to);
    QFETCH(QString, text);
    MemoText t = TextOf("abc\r\ndef\r\nghi");
    // Clamped before the removal, while the text still has its full extent; afterwards the same
    // call could give another position.
    const MemoPosition end = t.Clamp(to);
    MemoText::Removed removed = t.Remove(from, to);
    QCOMPARE(t.Text(), text);
    QCOMPARE(t.LineCount(), text.count(QLatin1Char('\n')) + 1);
    // Column 99 is clamped to the end of the last line, so this offset must equal the character
    // count, which ties the line starts to the shortened text.
    QCOMPARE(t.OffsetOf({t.LineCount() - 1, 99}), text.size());
    QCOMPARE(removed.Characters(), 11 - text.size());
    // Put back, the text is whole again; the caret would go after it.
    const MemoPosition after = removed.IsEmpty() ? t.Clamp(from) : end;
    QCOMPARE(t.Restore(std::move(removed)), after);
    QCOMPARE(t.Text(), QStringLiteral("abc\ndef\nghi"));
    // The longest line has to shrink again too: removing the first line end makes "abcdef", 6
    // long, and restoring brings it back to 3.
    QCOMPARE(t.LongestLine(), 3);
}

void tst_MemoText::removalFreesTheStringsOfGoneLines_data()
{
    // In "ab\néé\ncXd\nef" the second line is held as text since it was
    // loaded, the third since "X" was typed into it; `owned` counts the
    // lines held as text after the removal (the first line becomes one).
    QTest::addColumn<MemoPosition>("from");
    QTest::addColumn<MemoPosition>("to");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("owned");
    QTest::newRow("ending inside a typed line") << MemoPosition{0, 1} << MemoPosition{2, 1} << "aXd\nef" << 1;
    // Nothing of "cXd" is left to join here, yet the first line, now just "a", still counts as
    // held as text.
    QTest::newRow("ending at the end of a typed line") << MemoPosition{0, 1} << MemoPosition{2, 3} << "a\nef" << 1;
    QTest::newRow("ending inside a loaded line held as text")
        << MemoPosition{0, 1} << MemoPosition{1, 1} << "aé\ncXd\nef" << 2;
}

void tst_MemoText::removalFreesTheStringsOfGoneLines()
{
    QFETCH(MemoPosition, from);
    QFETCH(MemoPosition, to);
    QFETCH(QString, text);
    QFETCH(int, owned);
    MemoText t = TextOf("ab\r\n\xc3\xa9\xc3\xa9\r\ncd\r\nef");
    t.Insert({2, 1}, u"X");
    // The two are "éé" and "cXd"; "ab" and "ef" are untouched since loading and do not count.
    QCOMPARE(t.OwnedStrings(), 2);
    MemoText::Removed removed = t.Remove(from, to);
    QCOMPARE(t.Text(), text);
    QCOMPARE(t.OwnedStrings(), owned);
    t.Restore(std::move(removed));
    QCOMPARE(t.Text(), QStringLiteral("ab\néé\ncXd\nef"));
}

void tst_MemoText::restoreGivesBackEditedLines()
{
    // Lines held as text, loaded or typed into, go into the record and come back.
    MemoText t = TextOf("ab\r\n\xc3\xa9\r\ncd\r\nef");
    t.Insert({2, 1}, u"XY");
    MemoText::Removed removed = t.Remove({0, 1}, {3, 1});
    QCOMPARE(t.Text(), QStringLiteral("af"));
    // Edits made in between and taken back leave "af" as it was after the removal, so the record
    // still fits at (0, 1), even though that line has been split and joined since.
    t.Insert({0, 1}, u"\n");
    t.Remove({0, 1}, {1, 0});
    QCOMPARE(t.Restore(std::move(removed)), (MemoPosition{3, 1}));
    QCOMPARE(t.Text(), QStringLiteral("ab\né\ncXYd\nef"));
}

void tst_MemoText::restoreAfterAssignDoesNothing()
{
    // A record is for the text it came from: after a new text it would
    // name lines that are gone.
    MemoText t = TextOf("abc\r\ndef");
    MemoText::Removed removed = t.Remove({0, 1}, {1, 1});
    t.Assign("xy");
    // Only the position where the removal began comes back; "bc\nd" is not inserted into the new
    // text.
    QCOMPARE(t.Restore(std::move(removed)), (MemoPosition{0, 1}));
    QCOMPARE(t.Text(), QStringLiteral("xy"));
}

void tst_MemoText::undoTakesBackEditsLastFirst()
{
    MemoDocument d;
    d.Assign("ab\r\ncd");
    QVERIFY(!d.CanUndo());
    // Typing runs on into one edit; a jump starts another.
    MemoPosition caret = d.Replace({0, 2}, {0, 2}, u"x", MemoDocument::EditKind::Typing);
    caret = d.Replace(caret, caret, u"y", MemoDocument::EditKind::Typing);
    QCOMPARE(caret, (MemoPosition{0, 4}));
    // The caret was at (0, 4), so typing at (1, 0) does not continue the run and becomes an edit
    // of its own.
    d.Replace({1, 0}, {1, 0}, u"z", MemoDocument::EditKind::Typing);
    // A selection replaced, given backwards.
    QCOMPARE(d.Replace({1, 1}, {0, 1}, u"1\n2"), (MemoPosition{1, 1}));
    QCOMPARE(d.Text().Text(), QStringLiteral("a1\n2cd"));
    // NextUndo tells what Undo will do without doing it. Replacing "bxy\nz" by "1\n2" at offset 1
    // means 3 characters will go and 5 come back, line ends counted as one each.
    const MemoDocument::Pending next = d.NextUndo();
    QCOMPARE(next.offset, 1);
    QCOMPARE(next.inserted, 3);
    QCOMPARE(next.removed, 5);
    MemoDocument::Range back = d.Undo();
    QCOMPARE(d.Text().Text(), QStringLiteral("abxy\nzcd"));
    // The range covers the text put back, "bxy\nz", from (0, 1) to (1, 1).
    QCOMPARE(back.from, (MemoPosition{0, 1}));
    QCOMPARE(back.to, (MemoPosition{1, 1}));
    back = d.Undo();
    QCOMPARE(d.Text().Text(), QStringLiteral("abxy\ncd"));
    // Undoing "z" only takes text away, so the range is empty.
    QCOMPARE(back.from, back.to);
    // One call takes back both "x" and "y", since they were typed as one run.
    d.Undo();
    QCOMPARE(d.Text().Text(), QStringLiteral("ab\ncd"));
    QVERIFY(!d.CanUndo());
    // Nothing replaced by nothing is no edit.
    d.Replace({0, 1}, {0, 1}, {});
    QVERIFY(!d.CanUndo());
    // This one is a real edit, so the check below shows that Assign drops the history along with
    // the old text.
    d.Replace({0, 0}, {1, 2}, {});
    d.Assign("new");
    QVERIFY(!d.CanUndo());
}

void tst_MemoText::undoKeepsAHundredEdits()
{
    MemoDocument d;
    d.Assign("");
    const int extra = 5;
    // Each insertion must stay an edit of its own, so no Typing kind is given. Past the limit the
    // oldest edits are forgotten, and their 5 characters remain once everything else is undone.
    for (int i = 0; i < int(MemoDocument::KeptEdits) + extra; ++i)
        d.Replace({0, 0}, {0, 0}, u"x");
    while (d.CanUndo())
        d.Undo();
    QCOMPARE(d.Text().Text(), QString(extra, QLatin1Char('x')));
}

void tst_MemoText::utf8WithOtherLineEnds_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArray>("bytes");
    // "a é\nbc\n\nd" as UTF-8, lines ending in CR LF.
    QTest::newRow("all") << 0 << 9 << QByteArray("a \xc3\xa9\r\nbc\r\n\r\nd");
    // Offsets count characters with a line end as one, so 2 to 5 is "é", the line end and "b",
    // though that makes 5 bytes.
    QTest::newRow("from within a line held as text") << 2 << 5 << QByteArray("\xc3\xa9\r\nb");
    QTest::newRow("an empty line") << 7 << 8 << QByteArray("\r\n");
    QTest::newRow("nothing") << 4 << 4 << QByteArray();
    QTest::newRow("clamped") << -3 << 99 << QByteArray("a \xc3\xa9\r\nbc\r\n\r\nd");
}

void tst_MemoText::utf8WithOtherLineEnds()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArray, bytes);
    // Loaded with LF alone, so the CR LF in the result can only come from the argument to
    // Utf8Between.
    const MemoText t = TextOf("a \xc3\xa9\nbc\n\nd");
    const QByteArray got = t.Utf8Between(from, to, "\r\n");
    QCOMPARE(got, bytes);
    // The same characters as TextBetween gives, but for the line ends.
    QCOMPARE(QString::fromUtf8(got).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), t.TextBetween(from, to));
}

QTEST_APPLESS_MAIN(tst_MemoText)
#include "tst_memotext.moc"
