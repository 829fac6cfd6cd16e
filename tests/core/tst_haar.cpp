// "HAAR" and "-HAAR" on the workbench: the examples worked by hand bit for bit, the
// byte conversion, odd and empty regions, exact round trips, refusals, the
// kernels' size checks, and random click sequences against the reference
// model, listings included.
#include "support/Affinity.h"
#include "support/Cells.h"
#include "support/FourByFour.h"
#include "support/ListingOracle.h"
#include "support/ReferenceModel.h"
#include "wavelet/Haar.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace vantorel;

namespace {

// --- Helpers over the real workbench ---------------------------------------

using Model = reference::Bench;

struct Picture {
    int h = 0, w = 0;
    std::vector<std::uint8_t> levels;
    std::vector<std::uint32_t> colours;
    Picture(int height, int width, std::vector<std::uint8_t> l) : h(height), w(width), levels(std::move(l))
    {
        for (const std::uint8_t v : levels)
            colours.push_back(ColourOfGray(v) | 0xFF000000u);
    }
    ColourRows Rows() const { return {colours.data(), w, h, w}; }
};

Picture RandomPicture(int h, int w, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> levels(std::size_t(h * w));
    for (auto& v : levels)
        v = std::uint8_t(rng());
    return Picture(h, w, levels);
}

Workbench Opened(const Picture& p)
{
    Workbench b;
    OpenPicture(b, p.Rows());
    return b;
}

// The source picture as the levels see it: only its size is read.
class SizeOf : public SourcePicture {
public:
    explicit SizeOf(const Workbench& b) : rows_{&pixel_, b.ImageWidth, b.ImageHeight, b.ImageWidth} {}
    ColourRows Pixels() const override { return rows_; }
    ColourRows Load(const std::string&) override { throw Failure("no files here"); }
    void Adopt() override {}

private:
    std::uint32_t pixel_ = 0;
    ColourRows rows_;
};

// Keeps the text of the last listing.
class KeepListing : public ListingSink {
public:
    void Take(const Listing& listing) override { text = FormatListing(listing); }
    std::string text;
};

// "HAAR" and "-HAAR" as the clicks run them.
std::string Haar(Workbench& b, Base base = Base::Decimal)
{
    SizeOf source(b);
    KeepListing listing;
    ForwardStep(b, source, base, listing);
    return listing.text;
}
std::string InverseLevel(Workbench& b, Base base = Base::Decimal)
{
    SizeOf source(b);
    KeepListing listing;
    InverseStep(b, source, base, listing);
    return listing.text;
}

bool SameBits(std::span<const float> a, std::span<const float> b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// First cell (row, column of the plane) where the two differ, for messages.
QString FirstDifference(std::span<const float> got, std::span<const float> want, int stride)
{
    if (got.size() != want.size())
        return QStringLiteral("sizes %1 and %2").arg(got.size()).arg(want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(want[i]))
            return QStringLiteral("cell (%1, %2): %3, want %4")
                .arg(int(i) / std::max(stride, 1))
                .arg(int(i) % std::max(stride, 1))
                .arg(double(got[i]), 0, 'g', 9)
                .arg(double(want[i]), 0, 'g', 9);
    return QStringLiteral("none");
}

#define COMPARE_COEF(got, want, stride)                                                                              \
    QVERIFY2(SameBits((got), (want)), qPrintable(FirstDifference((got), (want), (stride))))

bool Same(const Workbench& a, const Workbench& b)
{
    return a.ImageHeight == b.ImageHeight && a.ImageWidth == b.ImageWidth && a.RegionRows == b.RegionRows
           && a.RegionCols == b.RegionCols && a.GrayPlane == b.GrayPlane && SameBits(a.CoefPlane, b.CoefPlane);
}

void CheckAgainstModel(const Workbench& b, const Model& m, const char* step)
{
    const std::string difference = reference::Difference(b, m);
    QVERIFY2(difference.empty(), qPrintable(QString::fromLatin1(step) + ": " + QString::fromStdString(difference)));
}

std::vector<float> Floats(std::initializer_list<float> v)
{
    return std::vector<float>(v);
}

// The top-left rows x cols cells of a plane with row stride `stride`.
std::vector<float> Block(std::span<const float> plane, int stride, int rows, int cols)
{
    std::vector<float> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            out.push_back(plane[std::size_t(r * stride + c)]);
    return out;
}

} // namespace

class tst_Haar : public QObject {
    Q_OBJECT

private slots:
    void coefToByte_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("level");
        QTest::newRow("25.0") << 25.0f << 25;
        QTest::newRow("135.25") << 135.25f << 135;
        QTest::newRow("255.9") << 255.9f << 255;
        QTest::newRow("256.0") << 256.0f << 0;
        QTest::newRow("300.5") << 300.5f << 44;
        QTest::newRow("-0.5") << -0.5f << 0;
        QTest::newRow("-1.0") << -1.0f << 255;
        QTest::newRow("-5.0") << -5.0f << 251;
        QTest::newRow("-5.25") << -5.25f << 251;
        QTest::newRow("-20.25") << -20.25f << 236;
        QTest::newRow("-0.0") << -0.0f << 0;
        QTest::newRow("254.99998") << 254.99998f << 254;
        QTest::newRow("2^24 - 1") << 16777215.0f << 255;
        QTest::newRow("-(2^24 - 1)") << -16777215.0f << 1;
        QTest::newRow("-2^63 (in range)") << -9223372036854775808.0f << 0;
        QTest::newRow("2^63 (beyond)") << 9223372036854775808.0f << 0;
        QTest::newRow("1e19") << 1e19f << 0;
        QTest::newRow("-1e19") << -1e19f << 0;
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0;
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 0;
        QTest::newRow("-infinity") << -std::numeric_limits<float>::infinity() << 0;
    }
    void coefToByte()
    {
        QFETCH(float, value);
        QFETCH(int, level);
        QCOMPARE(int(CoefToByte(value)), level);
        QCOMPARE(int(reference::CoefByte(value)), level); // the model agrees with the table
    }

    // The truncation that the byte conversion and the hexadecimal listing
    // share: toward zero, the whole signed 64-bit range, 0 outside it.
    void truncatedToInt64_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("integer");
        QTest::newRow("135.25") << 135.25 << qint64(135);
        QTest::newRow("-5.25") << -5.25 << qint64(-5);
        QTest::newRow("-0.5") << -0.5 << qint64(0);
        QTest::newRow("-0.0") << -0.0 << qint64(0);
        QTest::newRow("2^32 + 1.5") << 4294967297.5 << qint64(4294967297);
        QTest::newRow("-2^63") << -9223372036854775808.0 << std::numeric_limits<qint64>::min();
        QTest::newRow("largest below 2^63") << std::nextafter(9223372036854775808.0, 0.0)
                                            << qint64(9223372036854774784);
        QTest::newRow("2^63") << 9223372036854775808.0 << qint64(0);
        QTest::newRow("next below -2^63") << std::nextafter(-9223372036854775808.0, -1e300) << qint64(0);
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
        QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << qint64(0);
    }
    void truncatedToInt64()
    {
        QFETCH(double, value);
        QFETCH(qint64, integer);
        QCOMPARE(qint64(TruncatedToInt64(value)), integer);
    }

    // Every float bit pattern class: the kernel and the model agree.
    void coefToByteSweep()
    {
        std::mt19937 rng(5);
        for (int i = 0; i < 1000000; ++i) {
            const float v = i < 500000 ? std::bit_cast<float>(std::uint32_t(rng()))
                                       : float(std::int32_t(rng())) / float(1 << (rng() % 24));
            if (CoefToByte(v) != reference::CoefByte(v))
                QFAIL(qPrintable(QStringLiteral("%1: %2, want %3")
                                     .arg(double(v), 0, 'g', 10)
                                     .arg(CoefToByte(v))
                                     .arg(reference::CoefByte(v))));
        }
    }

    // The 4 x 4 picture worked by hand (support/FourByFour.h): the first,
    // second and third level cell for cell, and two levels down and back.
    void fourByFourLevelByLevel()
    {
        const Picture p(4, 4, fourbyfour::Levels);
        Workbench b = Opened(p);
        Haar(b);
        COMPARE_COEF(Block(b.CoefPlane, 8, 4, 4), fourbyfour::FirstLevel, 4);
        QCOMPARE(b.GrayPlane, fourbyfour::FirstBytes);
        QCOMPARE(b.RegionRows, 2);
        QCOMPARE(b.RegionCols, 2);
        // Nothing outside the picture's quarter was written.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (r >= 4 || c >= 4)
                    QCOMPARE(b.CoefPlane[std::size_t(r * 8 + c)], 0.0f);

        Haar(b);
        COMPARE_COEF(Block(b.CoefPlane, 8, 4, 4), fourbyfour::SecondLevel, 4);
        QCOMPARE(b.GrayPlane, fourbyfour::SecondBytes);
        QCOMPARE(b.RegionRows, 1);
        QCOMPARE(b.RegionCols, 1);

        Haar(b);
        QCOMPARE(b.CoefPlane[0], 0.0f);
        QCOMPARE(b.CoefPlane[1], -10.0625f);
        QCOMPARE(int(b.GrayPlane[0]), 0);
        QCOMPARE(b.RegionRows, 0);
        QCOMPARE(b.RegionCols, 0);

        // Two levels down and two back give the sixteen values exactly.
        Workbench c = Opened(p);
        const Workbench start = c;
        Haar(c);
        Haar(c);
        InverseLevel(c);
        InverseLevel(c);
        QVERIFY(Same(c, start));
    }

    // 2 x 2 by hand, one level and back; 3 x 3, whose odd last row and
    // column come out as 0.
    void twoByTwoAndOddThreeByThree()
    {
        Workbench b = Opened(Picture(2, 2, {10, 20, 30, 40}));
        Haar(b);
        COMPARE_COEF(Block(b.CoefPlane, 4, 2, 2), Floats({25, -5, -10, 0}), 2);
        QCOMPARE(b.GrayPlane, (std::vector<std::uint8_t>{25, 251, 246, 0}));
        QCOMPARE(b.RegionRows, 1);
        QCOMPARE(b.RegionCols, 1);
        InverseLevel(b);
        COMPARE_COEF(Block(b.CoefPlane, 4, 2, 2), Floats({10, 20, 30, 40}), 2);
        QCOMPARE(b.GrayPlane, (std::vector<std::uint8_t>{10, 20, 30, 40}));
        QCOMPARE(b.RegionRows, 2);
        QCOMPARE(b.RegionCols, 2);

        Workbench t = Opened(Picture(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
        Haar(t);
        COMPARE_COEF(Block(t.CoefPlane, 6, 3, 3), Floats({3, -0.5f, 0, -1.5f, 0, 0, 0, 0, 0}), 3);
        QCOMPARE(t.GrayPlane, (std::vector<std::uint8_t>{3, 0, 0, 255, 0, 0, 0, 0, 0}));
        QCOMPARE(t.RegionRows, 1);
        QCOMPARE(t.RegionCols, 1);
    }

    // "-HAAR" right after opening spreads every value into a 2 x 2 block of
    // the whole plane; "HAAR" then brings the picture back; a second "-HAAR"
    // after opening is refused and changes nothing.
    void inverseRightAfterOpening()
    {
        Workbench b = Opened(Picture(2, 2, {10, 20, 30, 40}));
        InverseLevel(b);
        COMPARE_COEF(b.CoefPlane, Floats({10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40}), 4);
        QCOMPARE(b.GrayPlane, (std::vector<std::uint8_t>{10, 10, 10, 10}));
        QCOMPARE(b.RegionRows, 4);
        QCOMPARE(b.RegionCols, 4);

        const Workbench before = b;
        QVERIFY_THROWS_EXCEPTION(Refusal, InverseLevel(b));
        QVERIFY(Same(b, before));

        Haar(b);
        COMPARE_COEF(b.CoefPlane, Floats({10, 20, 0, 0, 30, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 4);
        QCOMPARE(b.GrayPlane, (std::vector<std::uint8_t>{10, 20, 30, 40}));
        QCOMPARE(b.RegionRows, 2);
        QCOMPARE(b.RegionCols, 2);
    }

    // Regions of 0 rows or columns change no cell but still convert, and
    // still halve.
    void emptyAndTinyRegions()
    {
        // 1 x 11: the single row is odd, so the level zeroes it; 0 x 5 remains.
        Workbench b = Opened(RandomPicture(1, 11, 3));
        Haar(b);
        QCOMPARE(b.RegionRows, 0);
        QCOMPARE(b.RegionCols, 5);
        for (int c = 0; c < 11; ++c)
            QCOMPARE(b.CoefPlane[std::size_t(c)], 0.0f);
        b.CoefPlane[3] = 3.5f; // a value the next level must not touch, but must convert
        b.CoefPlane[30] = -7.0f; // outside the picture area: neither touched nor converted
        const auto coef = b.CoefPlane;
        Haar(b);
        COMPARE_COEF(b.CoefPlane, coef, 22);
        QCOMPARE(int(b.GrayPlane[3]), 3);
        QCOMPARE(b.RegionRows, 0);
        QCOMPARE(b.RegionCols, 2);
        InverseLevel(b); // twice zero is zero
        QCOMPARE(b.RegionRows, 0);
        QCOMPARE(b.RegionCols, 4);
        COMPARE_COEF(b.CoefPlane, coef, 22);

        // A 1 x 1 region turns its cell into 0.
        Workbench one = Opened(Picture(1, 1, {77}));
        Haar(one);
        COMPARE_COEF(one.CoefPlane, Floats({0, 0, 0, 0}), 2);
        QCOMPARE(one.GrayPlane, std::vector<std::uint8_t>{0});
        QCOMPARE(one.RegionRows, 0);

        // 7 -> 3 (and 5 -> 2), the last row and column zeroed.
        const Picture p = RandomPicture(7, 5, 9);
        Workbench s = Opened(p);
        Haar(s);
        QCOMPARE(s.RegionRows, 3);
        QCOMPARE(s.RegionCols, 2);
        for (int c = 0; c < 5; ++c)
            QCOMPARE(s.CoefPlane[std::size_t(6 * 10 + c)], 0.0f);
        for (int r = 0; r < 7; ++r)
            QCOMPARE(s.CoefPlane[std::size_t(r * 10 + 4)], 0.0f);
    }

    // Eight levels on a random 512 x 512 picture and back: every state on
    // the way up is met again on the way down, bit for bit in both planes.
    void roundTrip512()
    {
        Workbench b = Opened(RandomPicture(512, 512, 11));
        std::vector<Workbench> states{b};
        for (int level = 1; level <= 8; ++level) {
            Haar(b);
            states.push_back(b);
        }
        QCOMPARE(b.RegionRows, 2);
        for (int level = 8; level >= 1; --level) {
            InverseLevel(b);
            // The region after undoing level k is the one level k started with.
            QCOMPARE(b.RegionRows, 512 >> (level - 1));
            QCOMPARE(b.RegionCols, 512 >> (level - 1));
            COMPARE_COEF(b.CoefPlane, states[std::size_t(level - 1)].CoefPlane, 1024);
            QVERIFY(b.GrayPlane == states[std::size_t(level - 1)].GrayPlane);
        }
    }

    // The 9th and 10th levels (1 x 1, then 0 x 0) and the clicks after them
    // follow the model; later clicks still convert.
    void levelsPastTheEnd512()
    {
        const Picture p = RandomPicture(512, 512, 12);
        Workbench b = Opened(p);
        Model m;
        m.Open(512, 512, p.colours);
        for (int level = 1; level <= 12; ++level) {
            Haar(b);
            m.Forward();
            CheckAgainstModel(b, m, qPrintable(QStringLiteral("level %1").arg(level)));
        }
        QCOMPARE(b.RegionRows, 0);
        QCOMPARE(b.RegionCols, 0);
        QCOMPARE(b.CoefPlane[0], 0.0f);
        b.CoefPlane[5] = 300.5f;
        m.C(0, 5) = 300.5f;
        Haar(b);
        m.Forward();
        QCOMPARE(int(b.GrayPlane[5]), 44);
        CheckAgainstModel(b, m, "after the end");
        for (int k = 0; k < 11; ++k) {
            InverseLevel(b);
            QVERIFY(m.Inverse());
            CheckAgainstModel(b, m, qPrintable(QStringLiteral("inverse %1").arg(k)));
        }
    }

    // 640 x 480: five levels come back exactly; the sixth meets 15 rows and
    // loses the last one for good.
    void roundTrip640x480()
    {
        const Picture p = RandomPicture(480, 640, 13);
        Workbench b = Opened(p);
        std::vector<Workbench> states{b};
        for (int level = 1; level <= 5; ++level) {
            Haar(b);
            states.push_back(b);
        }
        QCOMPARE(b.RegionRows, 15);
        QCOMPARE(b.RegionCols, 20);
        for (int level = 5; level >= 1; --level) {
            InverseLevel(b);
            COMPARE_COEF(b.CoefPlane, states[std::size_t(level - 1)].CoefPlane, 1280);
            QVERIFY(b.GrayPlane == states[std::size_t(level - 1)].GrayPlane);
        }
        QCOMPARE(b.RegionRows, 480);

        b = states[5];
        Haar(b);
        QCOMPARE(b.RegionRows, 7);
        QCOMPARE(b.RegionCols, 10);
        InverseLevel(b);
        QCOMPARE(b.RegionRows, 14);
        QCOMPARE(b.RegionCols, 20);
        auto want = states[5].CoefPlane;
        for (int c = 0; c < 20; ++c)
            want[std::size_t(14 * 1280 + c)] = 0.0f;
        COMPARE_COEF(b.CoefPlane, want, 1280);

        Model m;
        m.Open(480, 640, p.colours);
        for (int i = 0; i < 6; ++i)
            m.Forward();
        QVERIFY(m.Inverse());
        CheckAgainstModel(b, m, "sixth level undone");
    }

    // 300 rows x 200 columns: 150 x 100, 75 x 50, then 37 x 25 with the
    // region's row 74 zeroed; the inverse brings it back as 74 rows.
    void oddRegion300x200()
    {
        const Picture p = RandomPicture(300, 200, 14);
        Workbench b = Opened(p);
        Model m;
        m.Open(300, 200, p.colours);
        const int rows[] = {150, 75, 37}, cols[] = {100, 50, 25};
        for (int i = 0; i < 3; ++i) {
            Haar(b);
            m.Forward();
            QCOMPARE(b.RegionRows, rows[i]);
            QCOMPARE(b.RegionCols, cols[i]);
            CheckAgainstModel(b, m, "forward");
        }
        for (int c = 0; c < 50; ++c)
            QCOMPARE(b.CoefPlane[std::size_t(74 * 400 + c)], 0.0f);
        InverseLevel(b);
        QVERIFY(m.Inverse());
        QCOMPARE(b.RegionRows, 74);
        QCOMPARE(b.RegionCols, 50);
        CheckAgainstModel(b, m, "inverse");
        for (int c = 0; c < 50; ++c)
            QCOMPARE(b.CoefPlane[std::size_t(74 * 400 + c)], 0.0f);
    }

    // Refusals change nothing: before any picture, and past the plane.
    void refusals()
    {
        Workbench empty;
        const Workbench before = empty;
        QVERIFY_THROWS_EXCEPTION(Refusal, Haar(empty));
        QVERIFY_THROWS_EXCEPTION(Refusal, InverseLevel(empty));
        QVERIFY_THROWS_EXCEPTION(Refusal, ResetPlanes(empty, RandomPicture(2, 2, 1).Rows()));
        QVERIFY(Same(empty, before));
        QVERIFY(!empty.HasPlanes());

        for (const auto& [h, w] : {std::pair{3, 5}, std::pair{1, 1}, std::pair{64, 7}}) {
            Workbench b = Opened(RandomPicture(h, w, 2));
            InverseLevel(b);
            QCOMPARE(b.RegionRows, 2 * h);
            QCOMPARE(b.RegionCols, 2 * w);
            const Workbench full = b;
            QVERIFY_THROWS_EXCEPTION(Refusal, InverseLevel(b));
            QVERIFY(Same(b, full));
        }

        // A picture without pixels is not opened; the workbench stays.
        Workbench b = Opened(RandomPicture(4, 4, 3));
        const Workbench opened = b;
        const std::uint32_t none = 0;
        QVERIFY_THROWS_EXCEPTION(Failure, OpenPicture(b, ColourRows{&none, 1, 0, 5}));
        QVERIFY_THROWS_EXCEPTION(Failure, OpenPicture(b, ColourRows{&none, 0, 5, 0}));
        QVERIFY(Same(b, opened));
    }

    // A second picture of the same size gets planes as fresh as a new pair:
    // every cell a level wrote outside the picture area is zero again.
    void reopenSameSize()
    {
        Workbench b = Opened(RandomPicture(6, 10, 31));
        InverseLevel(b); // every cell of the plane written, the picture spread over it
        QVERIFY(b.CoefPlane.back() != 0.0f && b.CoefPlane[10] != 0.0f);
        const Picture second = RandomPicture(6, 10, 32);
        OpenPicture(b, second.Rows());
        Model m;
        m.Open(6, 10, second.colours);
        CheckAgainstModel(b, m, "second picture of the same size");

        // The open zeroes only the block that levels used; what lies past it
        // is still zero after any sequence, and a third open finds it so.
        const Picture third = RandomPicture(6, 10, 33);
        OpenPicture(b, third.Rows());
        m.Open(6, 10, third.colours);
        for (const char step : std::string("h-h-h--")) {
            if (step == 'h') {
                Haar(b);
                m.Forward();
            } else {
                InverseLevel(b);
                QVERIFY(m.Inverse());
            }
        }
        CheckAgainstModel(b, m, "levels past the picture after two opens");
        const Picture fourth = RandomPicture(6, 10, 34);
        OpenPicture(b, fourth.Rows());
        m.Open(6, 10, fourth.colours);
        InverseLevel(b);
        QVERIFY(m.Inverse());
        CheckAgainstModel(b, m, "a level past the picture after the fourth open");
    }

    // A picture of the same area but another shape reuses the planes, with
    // another row stride: what the levels left in the old rows must not
    // survive in the new ones.
    void reopenSameAreaOtherShape_data()
    {
        QTest::addColumn<int>("h1");
        QTest::addColumn<int>("w1");
        QTest::addColumn<QString>("steps"); // before the second open: h forward, - inverse
        QTest::addColumn<int>("h2");
        QTest::addColumn<int>("w2");
        QTest::newRow("transposed after a level") << 4 << 6 << "h" << 6 << 4;
        QTest::newRow("narrower after a level past the picture") << 2 << 12 << "-" << 12 << 2;
        QTest::newRow("wider after two levels") << 12 << 2 << "hh" << 3 << 8;
    }
    void reopenSameAreaOtherShape()
    {
        QFETCH(int, h1);
        QFETCH(int, w1);
        QFETCH(QString, steps);
        QFETCH(int, h2);
        QFETCH(int, w2);
        Workbench b = Opened(RandomPicture(h1, w1, 41));
        for (const QChar step : steps) {
            if (step == u'h')
                Haar(b);
            else
                InverseLevel(b);
        }
        const Picture second = RandomPicture(h2, w2, 42);
        OpenPicture(b, second.Rows());
        Model m;
        m.Open(h2, w2, second.colours);
        CheckAgainstModel(b, m, "the second shape, just opened");
        InverseLevel(b);
        QVERIFY(m.Inverse());
        CheckAgainstModel(b, m, "a level past the second shape");
    }

    // The kernels check the block against their buffers and the scratch
    // before any write.
    void kernelChecks_data()
    {
        QTest::addColumn<int>("planeCells");
        QTest::addColumn<int>("stride");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("workCells");
        QTest::addColumn<int>("workAt"); // where the scratch starts: -1 apart from the plane
        QTest::newRow("block wider than the stride") << 64 << 8 << 2 << 9 << 64 << -1;
        QTest::newRow("block below the plane") << 64 << 8 << 9 << 8 << 100 << -1;
        QTest::newRow("last row one cell short") << 63 << 8 << 8 << 8 << 64 << -1;
        QTest::newRow("scratch too small") << 64 << 8 << 8 << 8 << 63 << -1;
        QTest::newRow("scratch inside the plane") << 64 << 8 << 4 << 4 << 16 << 40;
        QTest::newRow("negative rows") << 64 << 8 << -2 << 4 << 64 << -1;
        QTest::newRow("negative columns") << 64 << 8 << 2 << -4 << 64 << -1;
    }
    void kernelChecks()
    {
        QFETCH(int, planeCells);
        QFETCH(int, stride);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, workCells);
        QFETCH(int, workAt);
        std::vector<float> plane(100);
        for (std::size_t i = 0; i < plane.size(); ++i)
            plane[i] = float(i);
        const std::vector<float> before = plane;
        std::vector<float> apart(100);
        const std::span<float> cells(plane.data(), std::size_t(planeCells));
        const std::span<float> work(workAt < 0 ? apart.data() : plane.data() + workAt, std::size_t(workCells));
        QVERIFY_THROWS_EXCEPTION(Failure, ForwardLevel(cells, std::size_t(stride), cells, std::size_t(stride), rows,
                                                       cols, work));
        QVERIFY_THROWS_EXCEPTION(Failure, InverseLevel(cells, std::size_t(stride), cells, std::size_t(stride), rows,
                                                       cols, work));
        QVERIFY(SameBits(plane, before));
        // The last row may end exactly at the plane's end.
        if (rows > 0 && cols > 0 && cols <= stride && workAt < 0) {
            const std::span<float> exact(plane.data(), std::size_t((rows - 1) * stride + cols));
            QVERIFY_THROWS_NO_EXCEPTION(ForwardLevel(exact, std::size_t(stride), exact, std::size_t(stride), rows,
                                                     cols, std::span<float>(apart.data(), std::size_t(rows * cols))));
        }
    }

    // The byte conversion reads its coefficients as if no byte could change
    // them: bytes inside the coefficients' memory are refused, nothing written.
    void bytesOverlappingCoefficients()
    {
        std::vector<float> plane(64, 300.5f);
        const std::vector<float> before = plane;
        const std::span<std::uint8_t> inside(reinterpret_cast<std::uint8_t*>(plane.data()) + 100, 16);
        QVERIFY_THROWS_EXCEPTION(Failure, CoefToBytes(plane, 8, inside, 4, 4, 4));
        QVERIFY(SameBits(plane, before));
        std::vector<std::uint8_t> apart(16);
        CoefToBytes(plane, 8, apart, 4, 4, 4);
        QCOMPARE(int(apart[15]), 44);
    }

    // A level reads one buffer and writes another: input and output apart
    // give what the same level gives in place, and the input is left as it was.
    void kernelsApart()
    {
        const Picture p = RandomPicture(6, 10, 21);
        std::vector<float> in(p.levels.begin(), p.levels.end()), out(60, -1.0f), scratch(60);
        std::vector<float> inPlace = in;
        ForwardLevel(in, 10, out, 10, 6, 10, scratch);
        ForwardLevel(inPlace, 10, inPlace, 10, 6, 10, scratch);
        QVERIFY(SameBits(out, inPlace));
        QVERIFY(SameBits(in, std::vector<float>(p.levels.begin(), p.levels.end())));
        std::vector<float> back(60);
        InverseLevel(out, 10, back, 10, 6, 10, scratch);
        QVERIFY(SameBits(back, in));
    }

    // The levels done in the block's own cells give the kernels' values bit
    // for bit, on odd and even sizes, with values whose sums round (wide
    // exponents, both signs), and leave every cell outside the block alone.
    void kernelsInPlace_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("stride");
        QTest::newRow("even, inside a wider plane") << 16 << 12 << 20;
        QTest::newRow("odd rows and columns") << 9 << 7 << 11;
        QTest::newRow("odd rows, stride = columns") << 13 << 8 << 8;
        QTest::newRow("one row") << 1 << 6 << 6;
        QTest::newRow("one column") << 6 << 1 << 3;
        QTest::newRow("one cell") << 1 << 1 << 1;
        QTest::newRow("two rows") << 2 << 5 << 9;
        QTest::newRow("rows a power of two, long cycles") << 64 << 3 << 4;
        QTest::newRow("rows not a power of two") << 90 << 10 << 10;
        QTest::newRow("empty") << 0 << 5 << 5;
    }
    void kernelsInPlace()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, stride);
        std::mt19937 rng(std::uint32_t(rows * 1000 + cols));
        std::vector<float> plane(std::size_t(std::max(rows, 1) + 2) * std::size_t(stride));
        for (float& v : plane)
            v = std::ldexp(float(std::int32_t(rng() % 2000001) - 1000000), int(rng() % 40) - 30);
        const std::vector<float> start = plane;
        const std::size_t cells = std::size_t(std::max(rows, 0)) * std::size_t(std::max(cols, 0));
        std::vector<float> scratch(std::max<std::size_t>(cells, 1));

        std::vector<float> want = start, got = start;
        ForwardLevel(want, std::size_t(stride), want, std::size_t(stride), rows, cols, scratch);
        ForwardLevelInPlace(got, std::size_t(stride), rows, cols);
        COMPARE_COEF(got, want, stride);
        // The inverse of random values, not only of a forward level's.
        want = start;
        got = start;
        InverseLevel(want, std::size_t(stride), want, std::size_t(stride), rows, cols, scratch);
        InverseLevelInPlace(got, std::size_t(stride), rows, cols);
        COMPARE_COEF(got, want, stride);
        // And the checks of the kernels: a block past the cells is refused
        // before anything is written.
        const std::span<float> tooShort(got.data(), std::size_t(std::max(rows - 1, 0)) * std::size_t(stride));
        if (rows > 0 && cols > 0) {
            const std::vector<float> before = got;
            QVERIFY_THROWS_EXCEPTION(Failure, ForwardLevelInPlace(tooShort, std::size_t(stride), rows, cols));
            QVERIFY_THROWS_EXCEPTION(Failure, InverseLevelInPlace(tooShort, std::size_t(stride), rows, cols));
            QVERIFY(SameBits(got, before));
        }
    }

    // Large blocks are cut into parts on several threads (rows, strips of
    // columns, chunks of pixels): whatever the processors, every cell is
    // what one thread makes of it, the kernels apart and the model's, and
    // the cells outside the block stay. Odd sizes leave a part short, a
    // strip narrower than a cache line, a row unpaired.
    void kernelsOnSeveralThreads_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("stride");
        QTest::addColumn<int>("cpus");
        for (const int cpus : {1, 2, 3}) {
            const QByteArray on = " on " + QByteArray::number(cpus) + " processors";
            QTest::newRow("odd rows, in a wider plane" + on) << 1031 << 1030 << 2060 << cpus;
            QTest::newRow("odd columns, stride = columns" + on) << 1030 << 1031 << 1031 << cpus;
            QTest::newRow("tall and narrow" + on) << 4099 << 130 << 131 << cpus;
            QTest::newRow("short and wide" + on) << 130 << 4101 << 4101 << cpus;
        }
    }
    void kernelsOnSeveralThreads()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, stride);
        QFETCH(int, cpus);
        const affinity::Narrowed narrowed(cpus);
        if (!narrowed.Possible())
            QSKIP("this process may not run on that many processors");
        std::mt19937 rng(std::uint32_t(rows * 7 + cols));
        std::vector<float> plane(std::size_t(rows + 1) * std::size_t(stride));
        for (float& v : plane)
            v = std::ldexp(float(std::int32_t(rng() % 2000001) - 1000000), int(rng() % 40) - 30);
        const std::vector<float> start = plane;
        std::vector<float> scratch(std::size_t(rows) * std::size_t(cols));
        const std::size_t s = std::size_t(stride);

        std::vector<float> want = start, got = start;
        ForwardLevel(start, s, want, s, rows, cols, scratch);
        ForwardLevelInPlace(got, s, rows, cols);
        COMPARE_COEF(got, want, stride);
        want = start;
        got = start;
        InverseLevel(start, s, want, s, rows, cols, scratch);
        InverseLevelInPlace(got, s, rows, cols);
        COMPARE_COEF(got, want, stride);

        // The bytes of values of every kind: each cell as CoefToByte and the
        // model make it, and no byte outside the block written.
        for (std::size_t i = 0; i < got.size(); ++i)
            got[i] = i % 3 ? std::bit_cast<float>(std::uint32_t(rng())) : float(std::int32_t(rng())) / 256.0f;
        got[0] = 2147483520.0f; // the largest float below 2^31: its low byte is 0x80
        got[1] = -2147483648.0f;
        got[2] = std::numeric_limits<float>::quiet_NaN();
        std::vector<std::uint8_t> bytes(std::size_t(rows + 1) * std::size_t(cols + 1), 0xA5);
        CoefToBytes(got, s, bytes, std::size_t(cols + 1), rows, cols);
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) {
                const std::uint8_t b = bytes[std::size_t(r) * std::size_t(cols + 1) + std::size_t(c)];
                const bool inside = r < rows && c < cols;
                const float v = inside ? got[std::size_t(r) * s + std::size_t(c)] : 0.0f;
                const int expected = inside ? reference::CoefByte(v) : 0xA5;
                if (b != expected)
                    QFAIL(qPrintable(QStringLiteral("byte (%1, %2) of %3: %4, want %5")
                                         .arg(r).arg(c).arg(double(v), 0, 'g', 10).arg(b).arg(expected)));
            }
        QCOMPARE(int(bytes[0]), 0x80);
    }

    // An open fills the planes in chunks of rows: the planes are the
    // model's, and a pixel that is not gray counts in whichever chunk it lies.
    void openOnSeveralThreads_data()
    {
        QTest::addColumn<int>("cpus");
        QTest::addColumn<int>("colourRow"); // the one pixel in colour, -1 for none
        QTest::newRow("gray, one processor") << 1 << -1;
        QTest::newRow("gray, two processors") << 2 << -1;
        QTest::newRow("colour in the first row, two processors") << 2 << 0;
        QTest::newRow("colour in the last row, two processors") << 2 << 1029;
        QTest::newRow("colour in the last row, three processors") << 3 << 1029;
    }
    void openOnSeveralThreads()
    {
        QFETCH(int, cpus);
        QFETCH(int, colourRow);
        const affinity::Narrowed narrowed(cpus);
        if (!narrowed.Possible())
            QSKIP("this process may not run on that many processors");
        const int h = 1030, w = 1029;
        Picture p = RandomPicture(h, w, 31);
        if (colourRow >= 0)
            p.colours[std::size_t(colourRow) * std::size_t(w) + 17] = ColourOf(200, 10, 10);
        Workbench b;
        OpenPicture(b, p.Rows());
        Model m;
        m.Open(h, w, p.colours);
        CheckAgainstModel(b, m, "open");
        QCOMPARE(b.ColourPicture, colourRow >= 0);

        // The same picture as indices into a table whose one colour entry
        // only the chosen pixel uses.
        std::vector<std::uint8_t> indices(std::size_t(h) * std::size_t(w));
        ColourRows rows{nullptr, w, h, w};
        for (int v = 0; v < 256; ++v)
            rows.levelOfIndex[std::size_t(v)] = std::uint8_t(v);
        rows.levelOfIndex[255] = GrayOfColour(ColourOf(200, 10, 10));
        rows.colourOfIndex[255] = 1;
        for (std::size_t i = 0; i < indices.size(); ++i)
            indices[i] = std::min<std::uint8_t>(p.levels[i], 254);
        if (colourRow >= 0)
            indices[std::size_t(colourRow) * std::size_t(w) + 17] = 255;
        rows.levels = indices.data();
        rows.indexed = true;
        Workbench c;
        OpenPicture(c, rows);
        QCOMPARE(c.ColourPicture, colourRow >= 0);
        for (std::size_t i = 0; i < indices.size(); ++i)
            if (c.GrayPlane[i] != rows.levelOfIndex[indices[i]]
                || c.CoefPlane[i / std::size_t(w) * 2 * std::size_t(w) + i % std::size_t(w)] != float(c.GrayPlane[i]))
                QFAIL(qPrintable(QStringLiteral("pixel %1").arg(i)));
    }

    // Random clicks on random sizes, each step checked against the model:
    // the whole of both planes (so nothing outside the region or the
    // picture area moves), the sizes and the region.
    void randomSequences()
    {
        std::mt19937 rng(424242);
        const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        for (int sequence = 0; sequence < 60; ++sequence) {
            Workbench b;
            b.GrayPlaneRows = b.GrayPlaneCols = 6; // a byte plane larger than small pictures
            Model m;
            m.capacity = 36;
            Picture current(0, 0, {});
            for (int step = 0; step < 80; ++step) {
                const int op = uniform(0, 9);
                const Base base = uniform(0, 1) ? Base::Hexadecimal : Base::Decimal;
                std::string listed;
                bool coefListed = false;
                QString what;
                if (op == 0 || (op == 1 && !m.Has())) {
                    const int h = uniform(1, 64), w = uniform(1, 64);
                    what = QStringLiteral("open %1 x %2").arg(h).arg(w);
                    current = RandomPicture(h, w, rng());
                    OpenPicture(b, current.Rows());
                    m.Open(h, w, current.colours);
                } else if (op == 1) {
                    // An empty picture is refused and nothing changes.
                    const int h = uniform(0, 1) ? 0 : uniform(0, 64);
                    const int w = h == 0 ? uniform(0, 64) : 0;
                    what = QStringLiteral("open empty %1 x %2").arg(h).arg(w);
                    QVERIFY_THROWS_EXCEPTION(Failure, OpenPicture(b, ColourRows{nullptr, 0, h, w}));
                } else if (op <= 5) {
                    what = QStringLiteral("HAAR on %1 x %2").arg(m.rows).arg(m.cols);
                    if (m.Has()) {
                        listed = Haar(b, base);
                        m.Forward();
                        coefListed = true;
                    } else {
                        QVERIFY_THROWS_EXCEPTION(Refusal, Haar(b));
                    }
                } else if (op <= 8) {
                    what = QStringLiteral("-HAAR on %1 x %2").arg(m.rows).arg(m.cols);
                    if (m.Has() && m.Inverse()) {
                        listed = InverseLevel(b, base);
                        coefListed = true;
                    } else {
                        QVERIFY_THROWS_EXCEPTION(Refusal, InverseLevel(b));
                    }
                } else {
                    what = QStringLiteral("reset");
                    if (m.Has()) {
                        ResetPlanes(b, current.Rows());
                        m.Reset(current.colours);
                    } else {
                        QVERIFY_THROWS_EXCEPTION(Refusal, ResetPlanes(b, RandomPicture(1, 1, 0).Rows()));
                    }
                }
                const QString where = QStringLiteral("sequence %1 step %2 (%3)").arg(sequence).arg(step).arg(what);
                CheckAgainstModel(b, m, qPrintable(where));
                if (coefListed)
                    QVERIFY2(listed == oracle::CoefListing(m.coef, m.H, m.W, base == Base::Hexadecimal),
                             qPrintable(where));
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }
};

QTEST_APPLESS_MAIN(tst_Haar)
#include "tst_haar.moc"
