// The lab's CSV text: numbers that any reader takes back exactly (the
// shortest text of each double, integers as integers, "inf", no "-0"), the
// same whatever the program's locale, and the tables' header and field order.
#include "lab/CsvFiles.h"

#include <QTest>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <random>
#include <string>

using namespace vantorel;

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// A locale with a decimal comma and thousands grouped by dots, as a reader
// in many countries has: the CSV must not follow it.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// Sets the global C++ locale for the life of the guard.
struct GlobalLocale {
    std::locale before;
    explicit GlobalLocale(const std::locale& l) : before(std::locale::global(l)) {}
    ~GlobalLocale() { std::locale::global(before); }
};

} // namespace

class tst_LabFiles : public QObject {
    Q_OBJECT
private slots:
    void numbers_data();
    void numbers();
    void numbersReadBack();
    void tables();
};

void tst_LabFiles::numbers_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("an integer") << 137600.0 << QByteArray("137600");
    QTest::newRow("a negative integer") << -20.0 << QByteArray("-20");
    QTest::newRow("zero") << 0.0 << QByteArray("0");
    QTest::newRow("negative zero has no sign") << -0.0 << QByteArray("0");
    QTest::newRow("a half") << 6.25 << QByteArray("6.25");
    QTest::newRow("a tenth, not its binary expansion") << 0.1 << QByteArray("0.1");
    QTest::newRow("a third: 16 digits read back") << 1.0 / 3.0 << QByteArray("0.3333333333333333");
    QTest::newRow("2^32 in full, no separators") << 4294967296.0 << QByteArray("4294967296");
    QTest::newRow("small: the exponent is shorter") << 1e-7 << QByteArray("1e-07");
    QTest::newRow("large: the exponent is shorter") << 1e22 << QByteArray("1e+22");
    QTest::newRow("infinity") << Infinity << QByteArray("inf");
    QTest::newRow("minus infinity") << -Infinity << QByteArray("-inf");
}

void tst_LabFiles::numbers()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    const GlobalLocale comma(std::locale(std::locale::classic(), new CommaDecimals));
    QCOMPARE(QByteArray::fromStdString(CsvNumber(value)), text);
}

// Any finite double, written and read back by the standard's own reader,
// is the same double.
void tst_LabFiles::numbersReadBack()
{
    const GlobalLocale comma(std::locale(std::locale::classic(), new CommaDecimals));
    std::mt19937_64 random(2026);
    for (int i = 0; i < 100000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (!std::isfinite(value))
            continue;
        const std::string text = CsvNumber(value);
        double back = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), back);
        QVERIFY2(error == std::errc() && end == text.data() + text.size(), text.c_str());
        QVERIFY2(back == value, text.c_str());
        QVERIFY2(text.find(',') == std::string::npos, text.c_str());
    }
}

// Each table's header and fields in their order; counts in full as
// integers, the infinite threshold and PSNR of a keep of 0.
void tst_LabFiles::tables()
{
    BandStatistics hl;
    hl.block = {{BandKind::Across, 2}, 0, 128, 128, 128};
    hl.name = "HL2";
    hl.min = -87.5;
    hl.max = 43.75;
    hl.mean = -0.0;
    hl.zeros = 15487;
    hl.energy = 5136068.8125;
    hl.energyPercent = 0.5;
    BandStatistics picture;
    picture.block = {{BandKind::Picture, 0}, 0, 0, 3, 5};
    picture.name = "picture";
    picture.max = 255;
    picture.mean = 127.5;
    picture.energy = 4294967296.0;
    picture.energyPercent = 100;
    const BandStatistics rows[] = {hl, picture};
    QCOMPARE(StatisticsCsv(rows), std::string("band,top,left,rows,columns,min,max,mean,zeros,energy,energy_percent\n"
                                              "HL2,0,128,128,128,-87.5,43.75,0,15487,5136068.8125,0.5\n"
                                              "picture,0,0,3,5,0,255,127.5,0,4294967296,100\n"));
    QCOMPARE(StatisticsCsv({}), std::string("band,top,left,rows,columns,min,max,mean,zeros,energy,energy_percent\n"));

    QCOMPARE(ErrorCsv({.mse = 1.5, .psnr = 46.5, .maxAbsError = 2}), std::string("mse,psnr_db,max_abs_error\n"
                                                                                  "1.5,46.5,2\n"));
    QCOMPARE(ErrorCsv({.mse = 0, .psnr = Infinity, .maxAbsError = 0}), std::string("mse,psnr_db,max_abs_error\n"
                                                                                    "0,inf,0\n"));

    CurvePoint all;
    all.keepPercent = 100;
    all.kept = std::numeric_limits<std::uint64_t>::max();
    all.zerosPercent = 6.25;
    all.energyPercent = 100;
    all.error = {.mse = 0, .psnr = Infinity, .maxAbsError = 0};
    CurvePoint none;
    none.keepPercent = 0.1;
    none.threshold = Infinity;
    none.zerosPercent = 98.25;
    none.energyPercent = 1e-7;
    none.error = {.mse = 601.5, .psnr = 20.25, .maxAbsError = 41};
    const CurvePoint points[] = {all, none};
    QCOMPARE(CurveCsv(points), std::string("keep_percent,threshold,kept,zeros_percent,energy_percent,mse,psnr_db\n"
                                           "100,0,18446744073709551615,6.25,100,0,inf\n"
                                           "0.1,inf,0,98.25,1e-07,601.5,20.25\n"));

    const HistogramBin bins[] = {{-20, -10.5, 1}, {-10.5, 0.1, 0}, {0.1, 20, 4294967296}};
    QCOMPARE(HistogramCsv(bins), std::string("low,high,count\n"
                                             "-20,-10.5,1\n"
                                             "-10.5,0.1,0\n"
                                             "0.1,20,4294967296\n"));
}

QTEST_APPLESS_MAIN(tst_LabFiles)
#include "tst_labfiles.moc"
