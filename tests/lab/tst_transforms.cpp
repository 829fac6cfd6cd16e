// The transforms the lab compares, each against a computation written here:
// the reversible 5/3 and the 9/7 of JPEG 2000 against a plain lifting over a
// line padded by whole-sample symmetric extension (columns first, then rows,
// level by level on the block of means), the 5/3's exact round trip at odd
// and even sizes, lines of one sample and 1 to 5 levels, the 8 x 8 DCT
// against the direct sum of cosines, the synthesis norms against the 2-D
// inverse of a unit coefficient, and the levels a size allows.
#include "lab/Cdf53.h"
#include "lab/Cdf97.h"
#include "lab/Compare.h"
#include "lab/Dct8.h"
#include "lab/Subbands.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

using namespace vantorel::lab;

namespace {

// Uniform 8-bit noise, the low byte of each draw. Callers derive the seed from the sizes, so a
// failing case gives the same pixels again.
std::vector<std::uint8_t> RandomLevels(int h, int w, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> v(std::size_t(h) * std::size_t(w));
    for (auto& x : v)
        x = std::uint8_t(rng() & 0xFF);
    return v;
}

// x extended by whole-sample symmetry: x[-i] = x[i], x[n-1+i] = x[n-1-i].
template <class T> T Extended(const std::vector<T>& x, long i)
{
    // Needs at least 2 samples: with one, the reflection would swing between 1 and -1 forever,
    // which is why the line functions return early. With n = 4, index -1 reads x[1] and index 4
    // reads x[2]; the loop repeats for indices that overshoot after one reflection.
    const long n = long(x.size());
    while (i < 0 || i >= n)
        i = i < 0 ? -i : 2 * (n - 1) - i;
    return x[std::size_t(i)];
}

// One line's low and high samples, concatenated.
std::vector<long> Line53(const std::vector<long>& x)
{
    const std::size_t n = x.size();
    // A line of one sample has no neighbour to predict from and passes unchanged.
    if (n < 2)
        return x;
    std::vector<long> y = x;
    std::vector<long> odd;
    // Each odd sample loses the floored mean of its even neighbours. floor is needed for negative
    // sums, which later levels can have: -3 and 0 give -2, where integer division would give -1.
    for (std::size_t i = 1; i < n; i += 2)
        y[i] = x[i] - long(std::floor((double(Extended(x, long(i) - 1)) + double(Extended(x, long(i) + 1))) / 2.0));
    // The even samples are then raised by a quarter of the new odd values around them, so this
    // loop must come second and read y, not x. The reflection keeps an index's parity, so it never
    // reads an even sample already changed.
    for (std::size_t i = 0; i < n; i += 2)
        y[i] = x[i] + long(std::floor((double(Extended(y, long(i) - 1)) + double(Extended(y, long(i) + 1)) + 2) / 4.0));
    std::vector<long> out;
    for (std::size_t i = 0; i < n; i += 2)
        out.push_back(y[i]);
    for (std::size_t i = 1; i < n; i += 2)
        out.push_back(y[i]);
    return out;
}

std::vector<double> Line97(const std::vector<double>& x)
{
    const std::size_t n = x.size();
    if (n < 2)
        return x;
    // The four lifting weights in the order they are applied, and the scale k that sets the gains
    // of the two halves.
    const double a = -1.586134342059924, b = -0.052980118572961, g = 0.882911075530934, d = 0.443506852043971,
                 k = 1.230174104914001;
    std::vector<double> y = x;
    // One lifting step changes the samples of one parity from their neighbours of the other, so
    // reading from the copy or in place gives the same values.
    const auto step = [&](std::size_t parity, double c) {
        const std::vector<double> before = y;
        for (std::size_t i = parity; i < n; i += 2)
            y[i] = before[i] + c * (Extended(before, long(i) - 1) + Extended(before, long(i) + 1));
    };
    // The order matters: odd, even, odd, even, each step reading what the one before it wrote.
    step(1, a);
    step(0, b);
    step(1, g);
    step(0, d);
    // Dividing the low half by k and multiplying the high half by it gives the gains of 1 and 2
    // that cdf97Gains() checks.
    std::vector<double> out;
    for (std::size_t i = 0; i < n; i += 2)
        out.push_back(y[i] / k);
    for (std::size_t i = 1; i < n; i += 2)
        out.push_back(y[i] * k);
    return out;
}

// Levels over a plane: columns, then rows, of the block of means.
template <class T>
std::vector<T> Levels(std::vector<T> p, int h, int w, int levels, const std::function<std::vector<T>(const std::vector<T>&)>& line)
{
    // The size of the block of means still to be split. The plane keeps its full width w as the
    // row stride at each level.
    int rows = h, cols = w;
    for (int l = 0; l < levels; ++l) {
        // Columns must go before rows: the 5/3 rounds in each pass, so the other order could give
        // different integers.
        for (int c = 0; c < cols; ++c) {
            std::vector<T> column;
            for (int r = 0; r < rows; ++r)
                column.push_back(p[std::size_t(r * w + c)]);
            column = line(column);
            for (int r = 0; r < rows; ++r)
                p[std::size_t(r * w + c)] = column[std::size_t(r)];
        }
        for (int r = 0; r < rows; ++r) {
            std::vector<T> row(p.begin() + r * w, p.begin() + r * w + cols);
            row = line(row);
            std::copy(row.begin(), row.end(), p.begin() + r * w);
        }
        // Rounded up because the low half holds the extra sample of an odd side: 5, 3, 2, 1. A
        // side of 1 stays 1, so further levels leave it as it is.
        rows = (rows + 1) / 2;
        cols = (cols + 1) / 2;
    }
    return p;
}

// Shared by the 5/3 and the 9/7, so both meet the same even, odd and one-sample sizes.
void AddSizes()
{
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("levels");
    QTest::newRow("8 x 8, 1 level") << 8 << 8 << 1;
    QTest::newRow("16 x 12, 3 levels") << 16 << 12 << 3;
    QTest::newRow("13 x 7, 2 levels (odd)") << 13 << 7 << 2;
    QTest::newRow("9 x 17, 4 levels") << 9 << 17 << 4;
    // The sides go 33, 17, 9, 5, 3, 2 and 31, 16, 8, 4, 2, 1, so odd and even lengths meet within
    // one case.
    QTest::newRow("33 x 31, 5 levels") << 33 << 31 << 5;
    QTest::newRow("1 x 9, 3 levels (rows of one sample down)") << 1 << 9 << 3;
    QTest::newRow("6 x 1, 2 levels (columns of one sample)") << 6 << 1 << 2;
    // Both sides are 1 after two levels, so the last three must change nothing, forward or back.
    QTest::newRow("2 x 3, 5 levels (sides reach 1)") << 2 << 3 << 5;
    QTest::newRow("1 x 1") << 1 << 1 << 2;
}

} // namespace

// The _data slots supply the rows of the slots they are named after. The class has no fields, so
// no test depends on another having run.
class TestTransforms : public QObject {
    Q_OBJECT
private slots:
    void cdf53_data() { AddSizes(); }
    void cdf53()
    {
        QFETCH(int, h);
        QFETCH(int, w);
        QFETCH(int, levels);
        const std::vector<std::uint8_t> pixels = RandomLevels(h, w, unsigned(h * 100 + w));
        // Signed 32-bit cells, as the details can be negative and wouldn't fit the 8-bit pixels.
        std::vector<std::int32_t> plane(pixels.begin(), pixels.end());
        Cdf53Forward(plane, h, w, levels);
        const std::vector<long> expected
            = Levels<long>(std::vector<long>(pixels.begin(), pixels.end()), h, w, levels, Line53);
        // Compared cell by cell, so the layout of the bands is checked along with the values.
        for (std::size_t i = 0; i < plane.size(); ++i)
            QCOMPARE(long(plane[i]), expected[i]);
        // Back bit for bit.
        Cdf53Inverse(plane, h, w, levels);
        // The plane was transformed in place, so this starts from the coefficients just checked
        // and must end at the pixels exactly.
        for (std::size_t i = 0; i < plane.size(); ++i)
            QCOMPARE(plane[i], std::int32_t(pixels[i]));
    }

    // Every size from 1 to 12 a side, 1 to 5 levels: the integers come back.
    void cdf53RoundTripEverySize()
    {
        // 12 * 12 * 5 = 720 cases. Many ask for more levels than the sides can be split, which
        // must still undo exactly.
        for (int h = 1; h <= 12; ++h)
            for (int w = 1; w <= 12; ++w)
                for (int levels = 1; levels <= 5; ++levels) {
                    const std::vector<std::uint8_t> pixels = RandomLevels(h, w, unsigned(h * 31 + w * 7 + levels));
                    std::vector<std::int32_t> plane(pixels.begin(), pixels.end());
                    Cdf53Forward(plane, h, w, levels);
                    Cdf53Inverse(plane, h, w, levels);
                    QVERIFY2(std::equal(plane.begin(), plane.end(), pixels.begin()),
                             qPrintable(QString("%1 x %2, %3 levels").arg(h).arg(w).arg(levels)));
                }
    }

    void cdf97_data() { AddSizes(); }
    void cdf97()
    {
        QFETCH(int, h);
        QFETCH(int, w);
        QFETCH(int, levels);
        const std::vector<std::uint8_t> pixels = RandomLevels(h, w, unsigned(h * 100 + w + 1));
        std::vector<double> plane(pixels.begin(), pixels.end());
        Cdf97Forward(plane, h, w, levels);
        const std::vector<double> expected
            = Levels<double>(std::vector<double>(pixels.begin(), pixels.end()), h, w, levels, Line97);
        // The 1 + makes the tolerance absolute near 0 and relative for large coefficients, where
        // rounding errors grow with the value.
        for (std::size_t i = 0; i < plane.size(); ++i)
            QVERIFY2(std::fabs(plane[i] - expected[i]) <= 1e-9 * (1 + std::fabs(expected[i])),
                     qPrintable(QString("cell %1: %2, expected %3").arg(i).arg(plane[i]).arg(expected[i])));
        Cdf97Inverse(plane, h, w, levels);
        for (std::size_t i = 0; i < plane.size(); ++i)
            QVERIFY(std::fabs(plane[i] - pixels[i]) < 1e-9);
    }

    // A constant passes the low-pass filter with gain 1; the alternating
    // line passes the high-pass with gain 2 (JPEG 2000's normalization).
    void cdf97Gains()
    {
        // As a plane of 1 x 16 its columns have one sample and pass unchanged, so only the row
        // filter acts.
        std::vector<double> constant(16, 10.0), alternating(16);
        for (int i = 0; i < 16; ++i)
            alternating[std::size_t(i)] = i % 2 ? -1.0 : 1.0;
        Cdf97Forward(constant, 1, 16, 1);
        Cdf97Forward(alternating, 1, 16, 1);
        // One level leaves 8 low samples and then 8 high ones. A constant must give highs of 0.
        for (int i = 0; i < 8; ++i) {
            QVERIFY(std::fabs(constant[std::size_t(i)] - 10.0) < 1e-8);
            QVERIFY(std::fabs(constant[std::size_t(8 + i)]) < 1e-8);
            // Only the size is checked, not the sign. Following Line97, an odd -1 becomes -4.172,
            // its even neighbours 1.442, then the odd -1.626, and times k that is -2.
            QVERIFY(std::fabs(std::fabs(alternating[std::size_t(8 + i)]) - 2.0) < 1e-8);
        }
    }

    void dct8_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("w");
        QTest::newRow("8 x 8") << 8 << 8;
        QTest::newRow("16 x 24") << 16 << 24;
        // 13 x 10 is padded to 16 x 16, so its blocks at the lower and right edges hold repeated
        // samples.
        QTest::newRow("13 x 10: edges repeated") << 13 << 10;
        QTest::newRow("1 x 3") << 1 << 3;
    }
    void dct8()
    {
        QFETCH(int, h);
        QFETCH(int, w);
        const std::vector<std::uint8_t> pixels = RandomLevels(h, w, unsigned(h * 7 + w));
        std::vector<double> coefficients = Dct8Forward(pixels, h, w);
        // Each side is rounded up to a multiple of 8: 13 + 7 = 20, and 20 / 8 in whole numbers is
        // 2, so 16.
        const int rows = (h + 7) / 8 * 8, cols = (w + 7) / 8 * 8;
        QCOMPARE(Dct8PaddedSide(h), rows);
        QCOMPARE(coefficients.size(), std::size_t(rows * cols));
        // Beyond the picture the last row or column is read again, which is how the padding must
        // be filled.
        const auto pixel = [&](int y, int x) { return double(pixels[std::size_t(std::min(y, h - 1) * w + std::min(x, w - 1))]); };
        // Coefficient (v, u) of the block at (by, bx) is stored at row by + v, column bx + u of
        // the padded plane, v counting down and u across.
        for (int by = 0; by < rows; by += 8)
            for (int bx = 0; bx < cols; bx += 8)
                for (int v = 0; v < 8; ++v)
                    for (int u = 0; u < 8; ++u) {
                        double sum = 0;
                        for (int y = 0; y < 8; ++y)
                            for (int x = 0; x < 8; ++x)
                                sum += pixel(by + y, bx + x) * std::cos((2 * y + 1) * v * std::numbers::pi / 16)
                                       * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
                        // These factors make the transform orthonormal: a flat block of value c
                        // has the single coefficient 0.125 * 64 * c = 8c. The pixels go in as they
                        // are, with no 128 taken off first.
                        const double cv = v == 0 ? std::sqrt(0.125) : 0.5, cu = u == 0 ? std::sqrt(0.125) : 0.5;
                        const double got = coefficients[std::size_t((by + v) * cols + bx + u)];
                        QVERIFY2(std::fabs(got - cv * cu * sum) < 1e-9,
                                 qPrintable(QString("block %1,%2 (%3,%4)").arg(by).arg(bx).arg(v).arg(u)));
                    }
        // The inverse takes the picture's own size and returns just those samples, without the
        // padding.
        const std::vector<double> back = Dct8Inverse(coefficients, h, w);
        QCOMPARE(back.size(), pixels.size());
        for (std::size_t i = 0; i < back.size(); ++i)
            QVERIFY(std::fabs(back[i] - pixels[i]) < 1e-9);
    }

    // The norm of each band's synthesis function, against the whole 2-D
    // inverse of a unit at the middle of the band (the inverses are pinned
    // above: the forward against the lifting written here, the inverse as
    // its exact undoing).
    void synthesisNorms_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("levels");
        QTest::newRow("64 x 64, 3 levels") << 64 << 64 << 3;
        // Sides that turn odd as they are halved put the bands at uneven offsets.
        QTest::newRow("37 x 50, 4 levels") << 37 << 50 << 4;
    }
    void synthesisNorms()
    {
        QFETCH(int, h);
        QFETCH(int, w);
        QFETCH(int, levels);
        for (const DyadicBand& band : DyadicBands(h, w, levels)) {
            // The middle cell, as an index into rows of w. Near a border the symmetric extension
            // would fold the function back on itself and change its norm.
            const std::size_t at = std::size_t((band.cells.top + band.cells.rows / 2) * w + band.cells.left
                                               + band.cells.cols / 2);
            // Each call starts from a new plane of zeros with a single 1, so the inverse returns
            // the synthesis function itself and the root of its sum of squares is the norm.
            const auto norm = [&](auto inverse) {
                std::vector<double> plane(std::size_t(h * w), 0.0);
                plane[at] = 1.0;
                inverse(plane, h, w, levels);
                double s = 0;
                for (const double v : plane)
                    s += v * v;
                return std::sqrt(s);
            };
            // The 5/3 uses its linear inverse here: the reversible one rounds to integers, and a
            // rounded response to a unit has no usable norm.
            const double n97 = norm(Cdf97Inverse), n53 = norm(Cdf53InverseLinear);
            QVERIFY2(std::fabs(Cdf97SynthesisNorm(band, h, w) - n97) < 1e-12 * n97, qPrintable(QString::fromStdString(band.name)));
            QVERIFY2(std::fabs(Cdf53SynthesisNorm(band, h, w) - n53) < 1e-12 * n53, qPrintable(QString::fromStdString(band.name)));
        }
        // The 5/3's level-1 high-pass synthesis filter (-1/8, -1/4, 3/4, -1/4,
        // -1/8) has norm sqrt(46/64) along a line; with the low-pass (1/2, 1,
        // 1/2), norm sqrt(3/2), down the columns: HL1 = sqrt(46/64 * 3/2).
        const DyadicBand hl1 = DyadicBands(64, 64, 1)[1];
        // Index 1 is HL1 because the list starts with the means; the name is checked so that the
        // number below is held against the right band.
        QCOMPARE(hl1.name, std::string("HL1"));
        // The squares of the high-pass taps add up to (1 + 4 + 36 + 4 + 1) / 64 = 46/64 and those
        // of the low-pass to 1.5, so the norm is about 1.038.
        QVERIFY(std::fabs(Cdf53SynthesisNorm(hl1, 64, 64) - std::sqrt(46.0 / 64 * 1.5)) < 1e-12);
    }

    void layout()
    {
        // 5 x 7 in two levels: 3 x 4 then 2 x 2 means.
        std::vector<std::string> names;
        // The bands must tile the plane: their cells add up to 5 * 7 = 35, the means included.
        std::uint64_t cells = 0;
        for (const DyadicBand& b : DyadicBands(5, 7, 2)) {
            names.push_back(b.name);
            cells += b.cells.Count();
        }
        // Means first, then the details from the coarsest level to the finest.
        QCOMPARE(names, (std::vector<std::string>{"LL2", "HL2", "LH2", "HH2", "HL1", "LH1", "HH1"}));
        QCOMPARE(cells, std::uint64_t(35));
        const DyadicBand hh1 = DyadicBands(5, 7, 2).back();
        // The high half starts after the rounded-up low half, at row 3 of 5 and column 4 of 7,
        // which leaves 2 rows and 3 columns.
        QCOMPARE(hh1.cells.top, 3);
        QCOMPARE(hh1.cells.left, 4);
        QCOMPARE(hh1.cells.rows, 2);
        QCOMPARE(hh1.cells.cols, 3);
    }

    void levelLimits_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("haar");
        QTest::addColumn<int>("dyadic");
        // 512 is 2^9, so it halves nine times whichever way odd sides are rounded.
        QTest::newRow("512 x 512") << 512 << 512 << 9 << 9;
        // Rounding down, Haar's side of 5 goes 5, 2, 1 and allows two levels, one fewer than
        // rounding up.
        QTest::newRow("5 x 8: 5 -> 3 -> 2 -> 1 rounding up") << 5 << 8 << 2 << 3;
        // The shorter side decides: with one row nothing can be split, however long the row is.
        QTest::newRow("1 x 100") << 1 << 100 << 0 << 0;
        QTest::newRow("2 x 2") << 2 << 2 << 1 << 1;
    }
    void levelLimits()
    {
        QFETCH(int, h);
        QFETCH(int, w);
        QFETCH(int, haar);
        QFETCH(int, dyadic);
        QCOMPARE(MaxHaarLevels(h, w), haar);
        QCOMPARE(MaxDyadicLevels(h, w), dyadic);
    }
};

QTEST_APPLESS_MAIN(TestTransforms)
#include "tst_transforms.moc"
