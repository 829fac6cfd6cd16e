// The listings of the two planes, field by field against the C library's
// printf, their line layout, and the safe replacement of the listing file.
#include "base/Basics.h"
#include "output/AtomicFile.h"
#include "output/Listing.h"
#include "support/ListingOracle.h"
#include "support/ListingText.h"
#include "sys/Prefault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <sys/mman.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vantorel;
using listingtext::FormatCoefListing;
using listingtext::FormatGrayListing;

namespace {

std::string Printf(const char* format, double v)
{
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    return std::string(buf, std::size_t(n));
}

std::string Printf(const char* format, unsigned v)
{
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, format, v);
    return std::string(buf, std::size_t(n));
}

std::string Decimal(float v)
{
    std::string out;
    AppendCoefDecimal(out, v);
    return out;
}

std::string Hex(float v)
{
    std::string out;
    AppendCoefHex(out, v);
    return out;
}

// What "%10.2X" shows for a value whose integer part fits a signed 64-bit
// integer: that integer's low 32 bits.
std::string HexByPrintf(float v)
{
    return Printf("%10.2X", unsigned(std::uint32_t(std::uint64_t(std::int64_t(v)))));
}

QByteArray Q(const std::string& s)
{
    return QByteArray::fromStdString(s);
}

std::string GrayReference(const std::vector<std::uint8_t>& plane, int h, int w, Base base)
{
    return oracle::GrayListing(plane, h, w, base == Base::Hexadecimal);
}

std::string CoefReference(const std::vector<float>& plane, int h, int w, Base base)
{
    return oracle::CoefListing(plane, h, w, base == Base::Hexadecimal);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

std::string Str(const QString& s)
{
    return s.toStdString();
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The pieces of a listing, each of whole lines, joined: `want`. Returns how
// many pieces there were (-1 when the text differs).
int PiecesOf(const Listing& listing, const std::string& want)
{
    std::string joined;
    int pieces = 0;
    bool wholeLines = true;
    FormatListingInPieces(listing, [&](std::string_view piece) {
        wholeLines = wholeLines && piece.size() >= 2 && piece.substr(piece.size() - 2) == "\r\n";
        joined.append(piece);
        ++pieces;
    });
    return wholeLines && joined == want ? pieces : -1;
}

// A refused write tells the name, the folder ("" : the current folder, which
// cannot be named) and the reason, and speaks of a file already at the name
// exactly when there is one; its fields say the same.
void CheckTold(const WriteFailure& e, const QString& folder, int error, bool previous)
{
    const QString what = QString::fromStdString(e.what());
    const QString where = folder.isEmpty() ? QStringLiteral("\"1.txt\" in the current folder: ")
                                           : QStringLiteral("\"1.txt\" in the folder \"%1\": ").arg(folder);
    QVERIFY2(what.startsWith(QStringLiteral("Cannot write ") + where), qPrintable(what));
    QVERIFY2(what.contains(QString::fromLocal8Bit(std::strerror(error))), qPrintable(what));
    QCOMPARE(what.contains(QStringLiteral("already there is left as it was")), previous);
    QCOMPARE(e.Name(), std::string("1.txt"));
    QCOMPARE(QString::fromStdString(e.Folder()), folder);
    QCOMPARE(e.Error(), error);
    QCOMPARE(e.PreviousKept(), previous);
}

} // namespace

class tst_Listing : public QObject {
    Q_OBJECT

private slots:
    // Every byte in both bases, and the edge values spelled out.
    void grayFields()
    {
        for (int v = 0; v < 256; ++v) {
            const std::uint8_t b = std::uint8_t(v);
            const std::string dec = FormatGrayListing(&b, 1, 1, 1, Base::Decimal);
            const std::string hex = FormatGrayListing(&b, 1, 1, 1, Base::Hexadecimal);
            QCOMPARE(Q(dec), Q(Printf("%6d", unsigned(v)) + "\r\n"));
            QCOMPARE(Q(hex), Q(Printf("%6X", unsigned(v)) + "\r\n"));
        }
        const std::vector<std::uint8_t> row{0, 7, 128, 200, 255};
        QCOMPARE(Q(FormatGrayListing(row.data(), row.size(), 1, 5, Base::Decimal)),
                 QByteArray("     0     7   128   200   255\r\n"));
        QCOMPARE(Q(FormatGrayListing(row.data(), row.size(), 1, 5, Base::Hexadecimal)),
                 QByteArray("     0     7    80    C8    FF\r\n"));
    }

    void coefDecimalField_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("0.0") << 0.0f << QByteArray("      0.00");
        QTest::newRow("127.5") << 127.5f << QByteArray("    127.50");
        QTest::newRow("-3.25") << -3.25f << QByteArray("     -3.25");
        QTest::newRow("255.0") << 255.0f << QByteArray("    255.00");
        QTest::newRow("0.125 tie to even") << 0.125f << QByteArray("      0.12");
        QTest::newRow("0.375 tie to even") << 0.375f << QByteArray("      0.38");
        QTest::newRow("-0.125") << -0.125f << QByteArray("     -0.12");
        QTest::newRow("2.625") << 2.625f << QByteArray("      2.62");
        QTest::newRow("-0.0") << -0.0f << QByteArray("     -0.00");
        QTest::newRow("-0.004") << -0.004f << QByteArray("     -0.00");
        QTest::newRow("-0.005 (just above -0.005)") << -0.005f << QByteArray("     -0.00");
        QTest::newRow("-0.375 tie to even") << -0.375f << QByteArray("     -0.38");
        QTest::newRow("0.015 (just below 0.015)") << 0.015f << QByteArray("      0.01");
        QTest::newRow("smallest denormal") << std::numeric_limits<float>::denorm_min() << QByteArray("      0.00");
        QTest::newRow("-smallest denormal") << -std::numeric_limits<float>::denorm_min()
                                            << QByteArray("     -0.00");
        QTest::newRow("85.0625") << 85.0625f << QByteArray("     85.06");
        QTest::newRow("-10.0625") << -10.0625f << QByteArray("    -10.06");
        QTest::newRow("fills the field") << 9999999.0f << QByteArray("9999999.00");
        QTest::newRow("widens by one") << 10000000.0f << QByteArray("10000000.00");
        QTest::newRow("-1e7 widens") << -10000000.0f << QByteArray("-10000000.00");
        QTest::newRow("1e10") << 1e10f << QByteArray("10000000000.00");
        QTest::newRow("2^50") << 1125899906842624.0f << QByteArray("1125899906842624.00");
        QTest::newRow("largest float") << FLT_MAX
                                       << QByteArray("340282346638528859811704183484516925440.00");
        QTest::newRow("-largest float") << -FLT_MAX
                                        << QByteArray("-340282346638528859811704183484516925440.00");
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << QByteArray("       inf");
        QTest::newRow("-infinity") << -std::numeric_limits<float>::infinity() << QByteArray("      -inf");
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << QByteArray("       nan");
        QTest::newRow("-NaN") << -std::numeric_limits<float>::quiet_NaN() << QByteArray("      -nan");
    }
    void coefDecimalField()
    {
        QFETCH(float, value);
        QFETCH(QByteArray, field);
        QCOMPARE(Q(Decimal(value)), field);
        QCOMPARE(Q(Printf("%10.2f", double(value))), field); // the C library agrees
    }

    // Many values against snprintf: every kind of float (random bit
    // patterns), the usual range, exact ties, both sides of the change of
    // method around 1e15, and of each new digit.
    void coefDecimalSweep()
    {
        std::mt19937_64 rng(20240601);
        const auto check = [](float v) {
            const std::string got = Decimal(v), want = Printf("%10.2f", double(v));
            if (got != want)
                QFAIL(qPrintable(QStringLiteral("%1 (bits %2): got \"%3\", printf gives \"%4\"")
                                     .arg(double(v), 0, 'g', 17)
                                     .arg(std::bit_cast<std::uint32_t>(v), 8, 16, QLatin1Char('0'))
                                     .arg(Q(got), Q(want))));
        };
        for (int i = 0; i < 200000; ++i) {
            check(std::bit_cast<float>(std::uint32_t(rng())));
            if (QTest::currentTestFailed())
                return;
        }
        std::uniform_real_distribution<float> usual(-70000.0f, 70000.0f);
        for (int i = 0; i < 200000; ++i) {
            check(usual(rng));
            if (QTest::currentTestFailed())
                return;
        }
        // k / 8: every one whose third decimal is 5 is an exact tie.
        for (int k = -100000; k <= 100000; ++k) {
            check(float(k) / 8.0f);
            if (QTest::currentTestFailed())
                return;
        }
        // And where rounding adds a digit (9.995 to 999999.995, both signs).
        for (const float centre : {1e15f, -1e15f, 1e17f / 100.0f, 9.9e14f, 1e16f, 1e7f, -1e7f, 1e6f, -1e6f, 9.995f,
                                   -9.995f, 99.995f, -99.995f, 999.995f, -999.995f, 9999.995f, -9999.995f, 99999.995f,
                                   -99999.995f, 999999.995f, -999999.995f}) {
            float v = centre;
            for (int i = 0; i < 2000; ++i)
                v = std::nextafter(v, 0.0f);
            for (int i = 0; i < 4000; ++i, v = std::nextafter(v, 2 * centre)) {
                check(v);
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }

    void coefHexField_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("0") << 0.0f << QByteArray("        00");
        QTest::newRow("-0") << -0.0f << QByteArray("        00");
        QTest::newRow("26 -> 1A") << 26.0f << QByteArray("        1A");
        QTest::newRow("26.7 truncates") << 26.7f << QByteArray("        1A");
        QTest::newRow("15.9 keeps two digits") << 15.9f << QByteArray("        0F");
        QTest::newRow("255") << 255.0f << QByteArray("        FF");
        QTest::newRow("256") << 256.0f << QByteArray("       100");
        QTest::newRow("-0.5 truncates to 0") << -0.5f << QByteArray("        00");
        QTest::newRow("-1") << -1.0f << QByteArray("  FFFFFFFF");
        QTest::newRow("-5.25") << -5.25f << QByteArray("  FFFFFFFB");
        QTest::newRow("2^31") << 2147483648.0f << QByteArray("  80000000");
        QTest::newRow("2^32 keeps the low 32 bits") << 4294967296.0f << QByteArray("        00");
        QTest::newRow("2^32 + 512") << 4294967808.0f << QByteArray("       200");
        QTest::newRow("2^40 + 2^17") << 1099511758848.0f << QByteArray("     20000");
        QTest::newRow("-(2^40 + 2^17)") << -1099511758848.0f << QByteArray("  FFFE0000");
        QTest::newRow("-2^63 is in range") << -9223372036854775808.0f << QByteArray("        00");
        QTest::newRow("2^63 is beyond") << 9223372036854775808.0f << QByteArray("        00");
        QTest::newRow("1e19 + odd low bits beyond") << 1.0000001e19f << QByteArray("        00");
        QTest::newRow("largest float") << FLT_MAX << QByteArray("        00");
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << QByteArray("        00");
        QTest::newRow("-infinity") << -std::numeric_limits<float>::infinity() << QByteArray("        00");
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << QByteArray("        00");
    }
    void coefHexField()
    {
        QFETCH(float, value);
        QFETCH(QByteArray, field);
        QCOMPARE(Q(Hex(value)), field);
    }

    // Values inside the signed 64-bit range against printf's "%10.2X" of the
    // C conversion; just outside, always 00.
    void coefHexSweep()
    {
        std::mt19937_64 rng(77);
        int checked = 0;
        for (int i = 0; i < 300000; ++i) {
            const float v = std::bit_cast<float>(std::uint32_t(rng()));
            const bool inRange = std::fabs(v) < 9.2233715e18f; // below 2^63, NaN excluded
            const std::string want = inRange ? HexByPrintf(v) : std::string("        00");
            if (Hex(v) != want)
                QFAIL(qPrintable(QStringLiteral("%1: got \"%2\", want \"%3\"")
                                     .arg(double(v), 0, 'g', 17)
                                     .arg(Q(Hex(v)), Q(want))));
            checked += inRange;
        }
        QVERIFY(checked > 100000);
    }

    // Layout: h lines of w fields, CR LF after every line, nothing else.
    void grayListingLayout_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("w");
        QTest::newRow("0 x 0") << 0 << 0;
        QTest::newRow("height 0") << 0 << 5;
        QTest::newRow("width 0") << 3 << 0;
        QTest::newRow("1 x 1") << 1 << 1;
        QTest::newRow("one pixel wide") << 4 << 1;
        QTest::newRow("one row") << 1 << 4;
        QTest::newRow("7 x 13") << 7 << 13;
    }
    void grayListingLayout()
    {
        QFETCH(int, h);
        QFETCH(int, w);
        std::mt19937 rng(std::uint32_t(h * 100 + w));
        std::vector<std::uint8_t> plane(std::size_t(h * w));
        for (auto& v : plane)
            v = std::uint8_t(rng());
        for (const Base base : {Base::Decimal, Base::Hexadecimal}) {
            const std::string text = FormatGrayListing(plane.data(), plane.size(), h, w, base);
            QCOMPARE(text.size(), std::size_t(h) * std::size_t(6 * w + 2));
            QCOMPARE(Q(text), Q(GrayReference(plane, h, w, base)));
        }
        if (w == 0)
            QCOMPARE(Q(FormatGrayListing(nullptr, 0, h, 0, Base::Decimal)), QByteArray("\r\n").repeated(h));
        if (h == 0)
            QVERIFY(FormatGrayListing(nullptr, 0, 0, w, Base::Hexadecimal).empty());
    }

    // Only the picture's quarter of the plane is listed: the cells right of
    // and below it hold a value whose text cannot appear otherwise.
    void coefListingLayout_data() { grayListingLayout_data(); }
    void coefListingLayout()
    {
        QFETCH(int, h);
        QFETCH(int, w);
        std::mt19937 rng(std::uint32_t(h * 100 + w));
        std::uniform_real_distribution<float> levels(-300.0f, 300.0f);
        std::vector<float> plane(std::size_t(4 * h * w), 7777.0f);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                plane[std::size_t(r * 2 * w + c)] = levels(rng);
        for (const Base base : {Base::Decimal, Base::Hexadecimal}) {
            const std::string text = FormatCoefListing(plane.data(), plane.size(), 2 * std::size_t(w), h, w, base);
            QCOMPARE(text.size(), std::size_t(h) * std::size_t(10 * w + 2));
            QCOMPARE(Q(text), Q(CoefReference(plane, h, w, base)));
            QVERIFY(text.find(base == Base::Decimal ? "7777" : "1E61") == std::string::npos);
        }
    }

    // Fields that widen, anywhere in the plane, push the rest of their line
    // along; every line still ends with CR LF.
    void coefListingWideFields()
    {
        const int h = 5, w = 7;
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> levels(-300.0f, 300.0f);
        std::vector<float> plane(std::size_t(4 * h * w), 7777.0f);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                plane[std::size_t(r * 2 * w + c)] = levels(rng);
        const auto at = [&](int r, int c) -> float& { return plane[std::size_t(r * 2 * w + c)]; };
        at(0, 3) = 1e8f;
        at(1, 1) = std::numeric_limits<float>::infinity();
        at(2, 0) = -12345678.0f;
        at(3, 3) = std::numeric_limits<float>::quiet_NaN();
        at(4, 6) = FLT_MAX;
        at(4, 0) = -9999999.0f;
        const std::string text = FormatCoefListing(plane.data(), plane.size(), 2 * std::size_t(w), h, w, Base::Decimal);
        QCOMPARE(Q(text), Q(CoefReference(plane, h, w, Base::Decimal)));
        QVERIFY(text.size() > std::size_t(h * (10 * w + 2)));

        // Hexadecimal fields never widen.
        at(1, 1) = -1e12f;
        at(3, 3) = 4e9f;
        at(4, 6) = -2e9f;
        QCOMPARE(Q(FormatCoefListing(plane.data(), plane.size(), 2 * std::size_t(w), h, w, Base::Hexadecimal)),
                 Q(CoefReference(plane, h, w, Base::Hexadecimal)));
    }

    void coefListingRows()
    {
        // A 2 x 4 picture in its 4 x 8 plane.
        std::vector<float> plane(32, 0.0f);
        const float row0[4] = {0.0f, 127.5f, -3.25f, 255.0f};
        const float row1[4] = {0.125f, 26.7f, -5.25f, 1e10f};
        std::copy(row0, row0 + 4, plane.begin());
        std::copy(row1, row1 + 4, plane.begin() + 8);
        QCOMPARE(Q(FormatCoefListing(plane.data(), plane.size(), 8, 2, 4, Base::Decimal)),
                 QByteArray("      0.00    127.50     -3.25    255.00\r\n"
                            "      0.12     26.70     -5.2510000000000.00\r\n"));
        QCOMPARE(Q(FormatCoefListing(plane.data(), plane.size(), 8, 2, 4, Base::Hexadecimal)),
                 QByteArray("        00        7F  FFFFFFFD        FF\r\n"
                            "        00        1A  FFFFFFFB  540BE400\r\n"));
        // The rows are where the stride says: the same picture packed, and
        // in a plane with a stride of 5.
        std::vector<float> packed(row0, row0 + 4), wide(9, 7777.0f);
        packed.insert(packed.end(), row1, row1 + 4);
        std::copy(row0, row0 + 4, wide.begin());
        std::copy(row1, row1 + 4, wide.begin() + 5);
        for (const Base base : {Base::Decimal, Base::Hexadecimal}) {
            const QByteArray want = Q(FormatCoefListing(plane.data(), plane.size(), 8, 2, 4, base));
            QCOMPARE(Q(FormatCoefListing(packed.data(), packed.size(), 4, 2, 4, base)), want);
            QCOMPARE(Q(FormatCoefListing(wide.data(), wide.size(), 5, 2, 4, base)), want);
        }
    }

    // A plane smaller than the picture says so instead of reading past it;
    // the smallest plane that holds every listed cell is enough.
    void listingRefusesShortPlane()
    {
        const int h = 3, w = 5;
        std::vector<std::uint8_t> gray(std::size_t(h * w));
        QVERIFY_THROWS_EXCEPTION(Failure, FormatGrayListing(gray.data(), gray.size() - 1, h, w, Base::Decimal));
        QCOMPARE(FormatGrayListing(gray.data(), gray.size(), h, w, Base::Decimal).size(), std::size_t(3 * 32));
        std::vector<float> coef(std::size_t(4 * h * w));
        const std::size_t least = std::size_t((h - 1) * 2 * w + w);
        QVERIFY_THROWS_EXCEPTION(Failure, FormatCoefListing(coef.data(), least - 1, 2 * w, h, w, Base::Decimal));
        QCOMPARE(FormatCoefListing(coef.data(), least, 2 * w, h, w, Base::Hexadecimal).size(), std::size_t(3 * 52));
        QVERIFY_THROWS_EXCEPTION(Failure, FormatGrayListing(gray.data(), gray.size(), -1, w, Base::Decimal));
        QVERIFY_THROWS_EXCEPTION(Failure, FormatCoefListing(coef.data(), coef.size(), 2 * w, h, -1, Base::Decimal));
        // Rows longer than the stride would overlap: refused.
        QVERIFY_THROWS_EXCEPTION(Failure, FormatCoefListing(coef.data(), coef.size(), w - 1, h, w, Base::Decimal));
    }

    // Listings larger than one piece are formatted on several threads and
    // joined in order: the text is the oracle's, row for row, whichever way
    // it is taken.
    void listingInPieces_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("w");
        QTest::addColumn<bool>("hex");
        QTest::newRow("700 x 300 decimal") << 700 << 300 << false;
        QTest::newRow("700 x 300 hex") << 700 << 300 << true;
        QTest::newRow("one row per piece, 60 x 20000") << 60 << 20000 << false;
    }
    void listingInPieces()
    {
        QFETCH(int, h);
        QFETCH(int, w);
        QFETCH(bool, hex);
        const Base base = hex ? Base::Hexadecimal : Base::Decimal;
        std::mt19937 rng(std::uint32_t(h + w));
        std::uniform_real_distribution<float> levels(-300.0f, 300.0f);
        std::vector<float> plane(std::size_t(4) * std::size_t(h) * std::size_t(w), 0.0f);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                plane[std::size_t(r) * 2 * std::size_t(w) + std::size_t(c)] = levels(rng);
        // A few wide fields, so that pieces differ in length.
        plane[5] = 1e9f;
        plane[std::size_t(h - 1) * 2 * std::size_t(w)] = -std::numeric_limits<float>::infinity();
        const std::string want = oracle::CoefListing(plane, h, w, hex);
        const Listing listing = Listing::Coef(plane, 2 * std::size_t(w), h, w, base);
        QVERIFY(FormatListing(listing) == want);
        QVERIFY(PiecesOf(listing, want) > 1);

        QTemporaryDir dir;
        const std::string path = Str(dir.filePath(QStringLiteral("1.txt")));
        WriteListingAtomically(path, listing);
        QVERIFY(ReadAll(dir.filePath(QStringLiteral("1.txt"))) == Q(want));
        QCOMPARE(Entries(dir.path()), QStringList{QStringLiteral("1.txt")});
    }

    // A line longer than a formatting piece (over 1 MiB): each piece is then
    // one line, and the listing is the oracle's however it is taken.
    void lineOverAPiece_data()
    {
        QTest::addColumn<bool>("coef");
        QTest::addColumn<bool>("hex");
        QTest::addColumn<int>("h");
        QTest::newRow("gray 200000 x 1") << false << false << 1;
        QTest::newRow("gray hex 200000 x 3") << false << true << 3;
        QTest::newRow("coef 200000 x 1") << true << false << 1;
        QTest::newRow("coef hex 200000 x 3") << true << true << 3;
    }
    void lineOverAPiece()
    {
        QFETCH(bool, coef);
        QFETCH(bool, hex);
        QFETCH(int, h);
        const int w = 200000;
        const Base base = hex ? Base::Hexadecimal : Base::Decimal;
        std::mt19937 rng{std::uint32_t(h)};
        std::vector<std::uint8_t> gray(std::size_t(h) * std::size_t(w));
        std::vector<float> cells(coef ? 4 * gray.size() : 0);
        std::uniform_real_distribution<float> levels(-300.0f, 300.0f);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                gray[std::size_t(r) * std::size_t(w) + std::size_t(c)] = std::uint8_t(rng());
                if (coef)
                    cells[std::size_t(r) * 2 * std::size_t(w) + std::size_t(c)] = levels(rng);
            }
        const Listing listing
            = coef ? Listing::Coef(cells, 2 * std::size_t(w), h, w, base) : Listing::Gray(gray, h, w, base);
        const std::string want = coef ? CoefReference(cells, h, w, base) : GrayReference(gray, h, w, base);
        QVERIFY(listing.LineBytes() > std::size_t(1) << 20);
        QVERIFY(FormatListing(listing) == want);
        QCOMPARE(PiecesOf(listing, want), h);

        QTemporaryDir dir;
        std::string kept;
        WriteListingAtomically(Str(dir.filePath(QStringLiteral("1.txt"))), listing, &kept);
        QVERIFY(kept == want);
        QVERIFY(ReadAll(dir.filePath(QStringLiteral("1.txt"))) == Q(want));
    }

    // The kept text replaces whatever the string held. Its memory is used
    // when it fits and is not more than four times the listing; otherwise
    // the string gets memory of the listing's size.
    void keptTextReusesMemory_data()
    {
        QTest::addColumn<int>("heldBytes");     // the string's content before
        QTest::addColumn<int>("capacityBytes"); // and its capacity
        QTest::addColumn<bool>("reused");
        // The listing below is 20 rows of 10 * 300 + 2 bytes: 60,040.
        QTest::newRow("empty, no memory") << 0 << 0 << false;
        QTest::newRow("stale text, room to spare") << 70000 << 100000 << true;
        QTest::newRow("stale text, exactly the size") << 60040 << 60040 << true;
        QTest::newRow("too small") << 100 << 60000 << false;
        QTest::newRow("four times the listing") << 10 << 4 * 60040 + 3 << true;
        QTest::newRow("far too large") << 10 << 4 * 60040 + 4 << false;
    }
    void keptTextReusesMemory()
    {
        QFETCH(int, heldBytes);
        QFETCH(int, capacityBytes);
        QFETCH(bool, reused);
        const int h = 20, w = 300;
        std::vector<float> cells(std::size_t(4 * h * w));
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = float(int(i % 2001) - 1000) / 8.0f;
        const Listing listing = Listing::Coef(cells, 2 * std::size_t(w), h, w, Base::Decimal);
        QCOMPARE(std::size_t(h) * listing.LineBytes(), std::size_t(60040));
        std::string kept;
        kept.reserve(std::size_t(capacityBytes));
        kept.assign(std::size_t(heldBytes), '#');
        const char* before = kept.data();
        QTemporaryDir dir;
        WriteListingAtomically(Str(dir.filePath(QStringLiteral("1.txt"))), listing, &kept);
        const std::string want = CoefReference(cells, h, w, Base::Decimal);
        QVERIFY(kept == want);
        QVERIFY(ReadAll(dir.filePath(QStringLiteral("1.txt"))) == Q(want));
        if (reused)
            QCOMPARE(static_cast<const void*>(kept.data()), static_cast<const void*>(before));
        else
            QVERIFY(kept.capacity() >= want.size() && kept.capacity() < 4 * want.size());
    }

    // A block whose pages are made ready on another core while it is
    // filled, from either end, holds exactly what was written, and what it
    // held before stays.
    void prefaultKeepsContent_data()
    {
        QTest::addColumn<bool>("fromEnd");
        QTest::addColumn<bool>("whileIdle");
        QTest::newRow("filled from the start") << false << false;
        QTest::newRow("filled from the end") << true << false;
        QTest::newRow("filled from the start, made ready while idle") << false << true;
    }
    void prefaultKeepsContent()
    {
        QFETCH(bool, fromEnd);
        QFETCH(bool, whileIdle);
        const std::size_t bytes = (std::size_t(40) << 20) + 12345;
        std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
        const std::size_t held = std::size_t(3) << 20; // written before, at the far end
        const auto value = [](std::size_t i) { return static_cast<unsigned char>((i * 131) >> 3); };
        for (std::size_t k = 0; k < held; ++k) {
            const std::size_t i = fromEnd ? k : bytes - 1 - k;
            block[i] = value(i);
        }
        {
            const sys::Prefault ready(block.get(), bytes,
                                      fromEnd ? sys::Prefault::Filling::FromEnd : sys::Prefault::Filling::FromStart,
                                      whileIdle ? sys::Prefault::Urgency::WhileIdle : sys::Prefault::Urgency::Now);
            for (std::size_t k = held; k < bytes; ++k) {
                const std::size_t i = fromEnd ? bytes - 1 - (k - held) : k - held;
                block[i] = value(i);
            }
        }
        for (std::size_t i = 0; i < bytes; ++i)
            if (block[i] != value(i))
                QFAIL(qPrintable(QStringLiteral("byte %1 changed").arg(i)));
    }

    // A block written in rows, the first part of each: the pages that lie
    // wholly in the gaps between the parts are never made present, and what
    // the rows hold is what was written.
    void prefaultLeavesTheGapsBetweenRowsAlone()
    {
        const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
        const std::size_t stride = 8 * page, used = 3 * page + 100, rows = (std::size_t(32) << 20) / stride;
        const std::size_t bytes = rows * stride;
        void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        QVERIFY(map != MAP_FAILED);
        const auto unmap = qScopeGuard([&] { ::munmap(map, bytes); });
        ::madvise(map, bytes, MADV_NOHUGEPAGE); // a page is a page
        auto* block = static_cast<unsigned char*>(map);
        const auto resident = [&] {
            std::vector<unsigned char> in(bytes / page);
            ::mincore(map, bytes, in.data());
            return in;
        };
        const auto value = [](std::size_t row) { return static_cast<unsigned char>(row * 7 + 1); };
        {
            const sys::Prefault ready(block, bytes, sys::Prefault::Filling::FromStart, sys::Prefault::Urgency::Now,
                                      {.used = used, .stride = stride});
            // The helper starts at the far end: once the last row is ready,
            // it has gone through at least one step of its own.
            bool started = false;
            for (int i = 0; i < 1000 && !started; ++i) {
                started = resident()[(bytes - stride) / page] & 1;
                if (!started)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (!started)
                QSKIP("no page was made ready ahead here (an older kernel)");
            for (std::size_t r = 0; r < rows; ++r)
                std::memset(block + r * stride, value(r), used);
        }
        const std::vector<unsigned char> in = resident();
        const std::size_t usedPages = (used + page - 1) / page;
        for (std::size_t p = 0; p < in.size(); ++p)
            if ((p * page) % stride >= usedPages * page && (in[p] & 1))
                QFAIL(qPrintable(QStringLiteral("page %1, in a gap, was made present").arg(p)));
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t i = 0; i < stride; ++i)
                if (block[r * stride + i] != (i < used ? value(r) : 0))
                    QFAIL(qPrintable(QStringLiteral("row %1, byte %2 changed").arg(r).arg(i)));
    }

    // A helper that has ended leaves no thread stack of the default size
    // reserved: under a limit on its address space, the program would lose
    // 8 MiB to each block it filled.
    void prefaultLeavesLittleAddressSpace()
    {
        const auto reserved = [] {
            QFile status(QStringLiteral("/proc/self/status"));
            if (!status.open(QIODevice::ReadOnly))
                return qint64(-1);
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith("VmSize:"))
                    return line.mid(7).trimmed().split(' ').value(0).toLongLong();
            return qint64(-1);
        };
        const std::size_t bytes = std::size_t(32) << 20;
        std::unique_ptr<unsigned char[]> block(new unsigned char[bytes]);
        const qint64 before = reserved();
        if (before < 0)
            QSKIP("no /proc/self/status here");
        for (int round = 0; round < 3; ++round) {
            const sys::Prefault ready(block.get(), bytes);
            std::memset(block.get(), round, bytes);
        }
        const qint64 grown = reserved() - before;
        QVERIFY2(grown < 4096, qPrintable(QStringLiteral("%1 KiB more address space").arg(grown)));
    }

    // A piece that cannot be taken stops the formatting: the error reaches
    // the caller, every thread has ended, and nothing is taken after it.
    void listingInPiecesStops()
    {
        const int h = 400, w = 1000;
        std::vector<float> plane(std::size_t(4 * h * w), 1.5f);
        int taken = 0;
        const Listing listing = Listing::Coef(plane, 2 * std::size_t(w), h, w, Base::Decimal);
        QVERIFY_THROWS_EXCEPTION(Failure, FormatListingInPieces(listing, [&](std::string_view) {
                                     if (++taken == 3)
                                         throw Failure("disk full");
                                 }));
        QCOMPARE(taken, 3);
    }

    // --- The listing file -------------------------------------------------

    void replacesLongerFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("1.txt");
        WriteAll(path, QByteArray(5000, 'x'));
        WriteFileAtomically(Str(path), "     0\r\n");
        QCOMPARE(ReadAll(path), QByteArray("     0\r\n"));
        WriteFileAtomically(Str(path), "");
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(Entries(dir.path()), QStringList{"1.txt"}); // no temporary file left behind
    }

    // An ordinary file anyone may read, like one written with fopen: the
    // temporary file's private mode must not stay.
    void fileModeFollowsUmask()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("1.txt");
        const mode_t old = ::umask(022);
        WriteFileAtomically(Str(path), "x");
        ::umask(old);
        struct stat st {};
        QCOMPARE(::stat(path.toLocal8Bit().constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0644));
    }

    void relativeName()
    {
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        WriteFileAtomically(ListingFileName, "ab\r\n");
        const QByteArray got = ReadAll(dir.filePath(ListingFileName));
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(got, QByteArray("ab\r\n"));
        QCOMPARE(Entries(dir.path()), QStringList{ListingFileName});
    }

    // The longest name a folder takes: the hidden temporary name beside it
    // is cut to fit, and nothing of it stays.
    void longestName()
    {
        QTemporaryDir dir;
        const QString name(NAME_MAX, QLatin1Char('n'));
        WriteFileAtomically(Str(dir.filePath(name)), "listing");
        QCOMPARE(ReadAll(dir.filePath(name)), QByteArray("listing"));
        QCOMPARE(Entries(dir.path()), QStringList{name});
    }

    // A symbolic link planted at the listing's name is replaced by the
    // listing; the file it pointed to is not touched.
    void symlinkReplacedNotFollowed()
    {
        QTemporaryDir dir;
        const QString victim = dir.filePath("victim.dat");
        const QString path = dir.filePath("1.txt");
        WriteAll(victim, "keep me");
        QVERIFY(QFile::link(victim, path));
        WriteFileAtomically(Str(path), "listing");
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(ReadAll(path), QByteArray("listing"));
        QCOMPARE(ReadAll(victim), QByteArray("keep me"));
        // A dangling link as well.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(dir.filePath("nowhere/x"), path));
        WriteFileAtomically(Str(path), "again");
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(ReadAll(path), QByteArray("again"));
        QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
    }

    // Failures that stop root too: each names the file and the reason and
    // leaves the folder exactly as it was.
    void directoryAtTheName()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("1.txt");
        QVERIFY(QDir().mkdir(path));
        WriteAll(path + "/inside", "x");
        try {
            WriteFileAtomically(Str(path), "listing");
            QFAIL("writing over a directory succeeded");
        } catch (const WriteFailure& e) {
            CheckTold(e, dir.path(), EISDIR, true);
        }
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(Entries(path), QStringList{"inside"});
        QCOMPARE(Entries(dir.path()), QStringList{"1.txt"});
    }

    void folderRemoved()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("pictures");
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + "/1.txt";
        QVERIFY(QDir(folder).removeRecursively());
        try {
            WriteFileAtomically(Str(path), "listing");
            QFAIL("writing into a removed folder succeeded");
        } catch (const WriteFailure& e) {
            CheckTold(e, folder, ENOENT, false);
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The current folder removed while it is current: the relative name
    // fails the same way.
    void currentFolderRemoved()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("gone");
        QVERIFY(QDir().mkdir(folder));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder));
        QVERIFY(QDir(folder).removeRecursively());
        std::optional<WriteFailure> failed;
        try {
            WriteFileAtomically(ListingFileName, "listing");
        } catch (const WriteFailure& e) {
            failed = e;
        }
        QVERIFY(QDir::setCurrent(before));
        QVERIFY(failed);
        CheckTold(*failed, QString(), ENOENT, false);
    }

    // A full disk, made with a file-size limit: the write fails part way,
    // the reason is kept, the old file stays byte for byte.
    void fileSizeLimit()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("1.txt");
        const QByteArray old = "     1     2\r\n     3     4\r\n";
        WriteAll(path, old);
        const std::string big(64 * 1024, '7');

        struct rlimit saved {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        std::optional<WriteFailure> failed;
        try {
            WriteFileAtomically(Str(path), big);
        } catch (const WriteFailure& e) {
            failed = e;
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY2(failed, "a write beyond the file-size limit was reported as success");
        CheckTold(*failed, dir.path(), EFBIG, true);
        QCOMPARE(ReadAll(path), old);
        QCOMPARE(Entries(dir.path()), QStringList{"1.txt"});
        // And within the limit again it works.
        WriteFileAtomically(Str(path), big);
        QCOMPARE(QFileInfo(path).size(), qint64(big.size()));
    }

    // A name that is no regular file: a character device or a named pipe
    // (or a link to one) is written as it is and stays what it was, its
    // failure told; a block device, a folder and a name ending in "/" are
    // refused before anything is written. The nodes are made here, in a
    // private folder; the system's /dev is never touched.
    void namesThatAreNoFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("error");   // 0: written
        QTest::addColumn<QString>("reason"); // the failure's text after the folder, when it fails
        QTest::newRow("like /dev/null") << "null" << 0 << QString();
        QTest::newRow("like /dev/full") << "full" << ENOSPC << ": No space left on device.";
        QTest::newRow("a link to one like /dev/full") << "link to full" << ENOSPC << ": No space left on device.";
        QTest::newRow("a named pipe with a reader") << "pipe" << 0 << QString();
        QTest::newRow("a link to a named pipe") << "link to pipe" << 0 << QString();
        QTest::newRow("a block device")
            << "block" << ENOTSUP
            << ": it is a block device (a disk or a part of one), not a file. The \"out\" already there is left as it "
               "was.";
        QTest::newRow("a folder") << "folder" << EISDIR
                                  << ": Is a directory. The \"out\" already there is left as it was.";
        QTest::newRow("a name ending in / with no folder")
            << "slashed" << EISDIR << ": a name that ends in \"/\" is a folder's, not a file's.";
    }

    void namesThatAreNoFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, error);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QByteArray out = QFile::encodeName(dir.filePath("out"));
        QByteArray node = out;
        const bool linked = kind.startsWith("link to ");
        if (linked)
            node = QFile::encodeName(dir.filePath("node"));
        const QString what = linked ? kind.mid(8) : kind;
        int reader = -1;
        dev_t rdev = 0;
        if (what == "null" || what == "full" || what == "block") {
            rdev = what == "block" ? makedev(7, 250) : makedev(1, what == "full" ? 7 : 3);
            if (::mknod(node.constData(), (what == "block" ? S_IFBLK : S_IFCHR) | 0666, rdev) != 0)
                QSKIP(qPrintable(QString("no device node can be made here (mknod: %1)").arg(strerror(errno))));
            if (what != "block") {
                const int probe = ::open(node.constData(), O_WRONLY);
                if (probe < 0)
                    QSKIP(qPrintable(QString("the node made here cannot be opened (%1: mounted nodev?)").arg(strerror(errno))));
                ::close(probe);
            }
        } else if (what == "pipe") {
            QCOMPARE(::mkfifo(node.constData(), 0666), 0);
            reader = ::open(node.constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
        } else if (what == "folder") {
            QVERIFY(QDir().mkdir(dir.filePath("out")));
        }
        if (linked)
            QCOMPARE(::symlink(node.constData(), out.constData()), 0);
        const std::string path = out.toStdString() + (what == "slashed" ? "/" : "");
        struct stat before {};
        const bool there = ::lstat(out.constData(), &before) == 0;

        std::optional<WriteFailure> failed;
        try {
            WriteFileAtomically(path, "band,count\n");
        } catch (const WriteFailure& e) {
            failed = e;
        }
        QCOMPARE(failed ? failed->Error() : 0, error);
        if (failed) {
            const QString name = what == "slashed" ? "out/" : "out";
            QCOMPARE(QString::fromStdString(failed->what()),
                     QString("Cannot write \"%1\" in the folder \"%2\"").arg(name, dir.path()) + reason);
        }
        if (reader >= 0) {
            char got[64] = {};
            QCOMPARE(::read(reader, got, sizeof got), ssize_t(11));
            QCOMPARE(QByteArray(got), QByteArray("band,count\n"));
            ::close(reader);
        }
        // The name is what it was, and no temporary file is left.
        struct stat after {};
        QCOMPARE(::lstat(out.constData(), &after) == 0, there);
        if (there) {
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_rdev, before.st_rdev);
        }
        for (const QString& entry : Entries(dir.path()))
            QVERIFY2(!entry.startsWith('.'), qPrintable(entry));
    }

    // A named pipe whose reader goes away in the middle: the write fails with
    // EPIPE, told as such, and its SIGPIPE does not end this program (which,
    // as the window, does not ignore it).
    void pipeWhoseReaderLeaves()
    {
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath("out"));
        QCOMPARE(::mkfifo(fifo.constData(), 0666), 0);
        QVERIFY(std::signal(SIGPIPE, SIG_DFL) != SIG_ERR);
        // More than the pipe holds, so that the writer is still writing when
        // the reader has taken a little and gone.
        const std::string big(4 << 20, 'x');
        std::thread reader([&fifo] {
            const int fd = ::open(fifo.constData(), O_RDONLY);
            char some[10];
            if (fd >= 0 && ::read(fd, some, sizeof some) > 0)
                ::close(fd);
        });
        std::optional<WriteFailure> failed;
        try {
            WriteFileAtomically(fifo.toStdString(), big);
        } catch (const WriteFailure& e) {
            failed = e;
        }
        reader.join();
        QVERIFY2(failed, "a write into a pipe nobody reads was reported as success");
        QCOMPARE(failed->Error(), EPIPE);
        QCOMPARE(QString::fromStdString(failed->what()),
                 QString("Cannot write \"out\" in the folder \"%1\": %2.").arg(dir.path(), strerror(EPIPE)));
        QVERIFY(QFileInfo(dir.filePath("out")).isReadable());
        struct stat st {};
        QCOMPARE(::lstat(fifo.constData(), &st), 0);
        QVERIFY(S_ISFIFO(st.st_mode));
        sigset_t pending{};
        sigpending(&pending);
        QVERIFY2(!sigismember(&pending, SIGPIPE), "the write's SIGPIPE was left pending");
    }
};

QTEST_APPLESS_MAIN(tst_Listing)
#include "tst_listing.moc"
