// Where a cell's field is in a line of a listing, and which field a text
// column is on: fixed-width lines, and lines whose "%10.2f" fields widened
// (read by their numbers).
#include "output/Listing.h"
#include "output/ListingFields.h"

#include <QTest>

using namespace vantorel;

namespace {

// One line of a coefficient listing of these values, without its CR LF.
std::string CoefLine(std::initializer_list<float> values)
{
    // The texts are joined with nothing between them, so a field starts where the previous one
    // ends, and one that outgrows its padding moves all the fields after it.
    std::string line;
    for (const float v : values)
        AppendCoefDecimal(line, v);
    return line;
}

} // namespace

class TestListingFields : public QObject {
    Q_OBJECT
private slots:
    void fieldAt_data();
    void fieldAt();
    void spanOfField_data();
    void spanOfField();
};

// Qt Test runs this slot first because its name is that of fieldAt plus _data, then runs fieldAt
// once for each row.
void TestListingFields::fieldAt_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("field"); // -1: none
    const QByteArray bytes("     0     7   128   255");
    QTest::newRow("bytes: a field's first blank") << bytes << 6 << 4 << 6 << 1;
    QTest::newRow("bytes: a field's last digit") << bytes << 6 << 4 << 17 << 2;
    // Column 24 is one past the last character, and 24 / 6 would give field 4, which does not
    // exist; the answer has to stay on field 3.
    QTest::newRow("bytes: the line's end is the last field") << bytes << 6 << 4 << 24 << 3;
    QTest::newRow("bytes: the start") << bytes << 6 << 4 << 0 << 0;
    const QByteArray coef = QByteArray::fromStdString(CoefLine({1.5f, -3.25f, 12345678.0f, 2.0f}));
    // The third field is 11 characters: the line is read by its numbers.
    QTest::newRow("widened: before it") << coef << 10 << 4 << 15 << 1;
    QTest::newRow("widened: its first digit") << coef << 10 << 4 << 20 << 2;
    // The fields cover columns 0-9, 10-19, 20-30 and 31-40. Dividing by the width would put column
    // 30 in field 3, though it still holds the last digit of field 2.
    QTest::newRow("widened: its last digit") << coef << 10 << 4 << 30 << 2;
    QTest::newRow("widened: the blanks after it") << coef << 10 << 4 << 31 << 3;
    QTest::newRow("widened: the end") << coef << 10 << 4 << 41 << 3;
    QTest::newRow("an empty line") << QByteArray() << 6 << 4 << 0 << -1;
    QTest::newRow("blanks only") << QByteArray("      ") << 10 << 4 << 3 << -1;
}

void TestListingFields::fieldAt()
{
    QFETCH(QByteArray, line);
    QFETCH(int, width);
    QFETCH(int, fields);
    QFETCH(int, column);
    QFETCH(int, field);
    const auto got = FieldAt(std::string_view(line.constData(), std::size_t(line.size())), column, width, fields);
    // An empty result becomes -1, the value the rows use for no field.
    QCOMPARE(got.value_or(-1), field);
}

void TestListingFields::spanOfField_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("fields");
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("number"); // -1: no such field
    QTest::addColumn<int>("end");
    const QByteArray hex("    FF     0    C8");
    QTest::newRow("hex bytes: the first") << hex << 6 << 3 << 0 << 4 << 6;
    // Field 1 covers columns 6 to 11 and its only digit is in the last, so the number starts at
    // 11, after the blanks; the end, 12, is one past it.
    QTest::newRow("hex bytes: one digit") << hex << 6 << 3 << 1 << 11 << 12;
    QTest::newRow("hex bytes: past the last") << hex << 6 << 3 << 3 << -1 << 0;
    QTest::newRow("hex bytes: negative") << hex << 6 << 3 << -1 << -1 << 0;
    const QByteArray coef = QByteArray::fromStdString(CoefLine({1.5f, 12345678.0f, -2.0f}));
    QTest::newRow("widened: the wide one") << coef << 10 << 3 << 1 << 10 << 21;
    // The wide field ends at 21 instead of 20, so this one covers 21 to 30: five blanks, then
    // -2.00 from 26.
    QTest::newRow("widened: after it") << coef << 10 << 3 << 2 << 26 << 31;
}

void TestListingFields::spanOfField()
{
    QFETCH(QByteArray, line);
    QFETCH(int, width);
    QFETCH(int, fields);
    QFETCH(int, field);
    QFETCH(int, number);
    QFETCH(int, end);
    const auto span = SpanOfField(std::string_view(line.constData(), std::size_t(line.size())), field, width, fields);
    QCOMPARE(bool(span), number >= 0);
    // Without a span there is nothing to dereference, and the 0 in the row's end column is only a
    // filler.
    if (!span)
        return;
    QCOMPARE(int(span->number), number);
    QCOMPARE(int(span->end), end);
}

QTEST_APPLESS_MAIN(TestListingFields)
#include "tst_listingfields.moc"
