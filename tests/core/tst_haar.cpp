// "HAAR" and "-HAAR" on the workbench: the worked examples bit for bit, the
// byte conversion, odd and empty regions, exact round trips, refusals, and
// random click sequences against a plain model of the levels.
#include "wavelet/Haar.h"
#include "workbench/Workbench.h"

#include <QTest>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace vantorel;

namespace {

// --- A plain model of the workbench, written from the rules alone ---------

// Integer part toward zero as a signed 64-bit number, modulo 256; NaN and
// integer parts outside that range give 0.
std::uint8_t ModelByte(float v)
{
    if (std::isnan(v))
        return 0;
    const long double t = std::trunc(static_cast<long double>(v));
    if (t < -9223372036854775808.0L || t > 9223372036854775807.0L)
        return 0;
    const long long i = static_cast<long long>(t);
    long long m = i % 256;
    if (m < 0)
        m += 256;
    return static_cast<std::uint8_t>(m);
}

// Exact sum in double, rounded once to float.
float Half(float a, float b, int sign)
{
    return static_cast<float>((static_cast<double>(a) + sign * static_cast<double>(b)) * 0.5);
}
float Whole(float a, float b, int sign)
{
    return static_cast<float>(static_cast<double>(a) + sign * static_cast<double>(b));
}

struct Model {
    int H = 512, W = 512;
    int capacity = 0; // smallest byte plane
    std::vector<std::uint8_t> gray;
    std::vector<float> coef;
    int rows = 0, cols = 0;

    bool Has() const { return !coef.empty(); }
    float& C(int r, int k) { return coef[std::size_t(r) * 2 * std::size_t(W) + std::size_t(k)]; }

    void Open(int h, int w, const std::vector<std::uint8_t>& levels)
    {
        H = h;
        W = w;
        gray.assign(std::size_t(std::max(h * w, capacity)), 0);
        coef.assign(std::size_t(4 * h * w), 0.0f);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                gray[std::size_t(i * w + j)] = levels[std::size_t(i * w + j)];
                C(i, j) = float(levels[std::size_t(i * w + j)]);
            }
        rows = h;
        cols = w;
    }
    void Reset(const std::vector<std::uint8_t>& levels)
    {
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j) {
                gray[std::size_t(i * W + j)] = levels[std::size_t(i * W + j)];
                C(i, j) = float(levels[std::size_t(i * W + j)]);
            }
    }
    void Convert()
    {
        for (int i = 0; i < H; ++i)
            for (int j = 0; j < W; ++j)
                gray[std::size_t(i * W + j)] = ModelByte(C(i, j));
    }
    void Forward()
    {
        const int R = rows, K = cols;
        std::vector<float> in(std::size_t(R * K)), mid(std::size_t(R * K), 0.0f), out(std::size_t(R * K), 0.0f);
        for (int r = 0; r < R; ++r)
            for (int k = 0; k < K; ++k)
                in[std::size_t(r * K + k)] = C(r, k);
        const int hc = K / 2, hr = R / 2;
        for (int r = 0; r < R; ++r)
            for (int j = 0; j < hc; ++j) {
                const float a = in[std::size_t(r * K + 2 * j)], b = in[std::size_t(r * K + 2 * j + 1)];
                mid[std::size_t(r * K + j)] = Half(a, b, +1);
                mid[std::size_t(r * K + hc + j)] = Half(a, b, -1);
            }
        for (int k = 0; k < K; ++k)
            for (int j = 0; j < hr; ++j) {
                const float a = mid[std::size_t(2 * j * K + k)], b = mid[std::size_t((2 * j + 1) * K + k)];
                out[std::size_t(j * K + k)] = Half(a, b, +1);
                out[std::size_t((hr + j) * K + k)] = Half(a, b, -1);
            }
        for (int r = 0; r < R; ++r)
            for (int k = 0; k < K; ++k)
                C(r, k) = out[std::size_t(r * K + k)];
        Convert();
        rows /= 2;
        cols /= 2;
    }
    // False when the doubled region would not fit: nothing changes then.
    bool Inverse()
    {
        if (2 * rows > 2 * H || 2 * cols > 2 * W)
            return false;
        rows *= 2;
        cols *= 2;
        const int R = rows, K = cols;
        std::vector<float> in(std::size_t(R * K)), mid(std::size_t(R * K), 0.0f), out(std::size_t(R * K), 0.0f);
        for (int r = 0; r < R; ++r)
            for (int k = 0; k < K; ++k)
                in[std::size_t(r * K + k)] = C(r, k);
        const int hc = K / 2, hr = R / 2;
        for (int k = 0; k < K; ++k)
            for (int j = 0; j < hr; ++j) {
                const float L = in[std::size_t(j * K + k)], Hi = in[std::size_t((hr + j) * K + k)];
                mid[std::size_t(2 * j * K + k)] = Whole(L, Hi, +1);
                mid[std::size_t((2 * j + 1) * K + k)] = Whole(L, Hi, -1);
            }
        for (int r = 0; r < R; ++r)
            for (int j = 0; j < hc; ++j) {
                const float L = mid[std::size_t(r * K + j)], Hi = mid[std::size_t(r * K + hc + j)];
                out[std::size_t(r * K + 2 * j)] = Whole(L, Hi, +1);
                out[std::size_t(r * K + 2 * j + 1)] = Whole(L, Hi, -1);
            }
        for (int r = 0; r < R; ++r)
            for (int k = 0; k < K; ++k)
                C(r, k) = out[std::size_t(r * K + k)];
        Convert();
        return true;
    }
};

// --- Helpers over the real workbench ---------------------------------------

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

// HAAR as the click runs it: the level, then the region halved.
void Haar(Workbench& b)
{
    ForwardLevel(b);
    HalveRegion(b);
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// First cell (row, column of the plane) where the two differ, for messages.
QString FirstDifference(const std::vector<float>& got, const std::vector<float>& want, int stride)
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
    QVERIFY2(b.ImageHeight == m.H && b.ImageWidth == m.W, step);
    QVERIFY2(b.RegionRows == m.rows && b.RegionCols == m.cols,
             qPrintable(QStringLiteral("%1: region %2 x %3, want %4 x %5")
                            .arg(step)
                            .arg(b.RegionRows)
                            .arg(b.RegionCols)
                            .arg(m.rows)
                            .arg(m.cols)));
    if (m.Has()) {
        QVERIFY2(b.RegionRows >= 0 && b.RegionRows <= 2 * b.ImageHeight && b.RegionCols >= 0
                     && b.RegionCols <= 2 * b.ImageWidth,
                 step);
    }
    QVERIFY2(SameBits(b.CoefPlane, m.coef),
             qPrintable(QString::fromLatin1(step) + ": " + FirstDifference(b.CoefPlane, m.coef, 2 * m.W)));
    QVERIFY2(b.GrayPlane == m.gray, step);
}

std::vector<float> Floats(std::initializer_list<float> v)
{
    return std::vector<float>(v);
}

// The top-left rows x cols cells of a plane with row stride `stride`.
std::vector<float> Block(const std::vector<float>& plane, int stride, int rows, int cols)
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
        QCOMPARE(int(ModelByte(value)), level); // the model agrees with the table
    }

    // Every float bit pattern class: the kernel and the model agree.
    void coefToByteSweep()
    {
        std::mt19937 rng(5);
        for (int i = 0; i < 1000000; ++i) {
            const float v = i < 500000 ? std::bit_cast<float>(std::uint32_t(rng()))
                                       : float(std::int32_t(rng())) / float(1 << (rng() % 24));
            if (CoefToByte(v) != ModelByte(v))
                QFAIL(qPrintable(QStringLiteral("%1: %2, want %3")
                                     .arg(double(v), 0, 'g', 10)
                                     .arg(CoefToByte(v))
                                     .arg(ModelByte(v))));
        }
    }

    // The 4 x 4 picture: first, second and third click.
    void worked4x4()
    {
        const Picture p(4, 4, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 161});
        Workbench b = Opened(p);
        Haar(b);
        COMPARE_COEF(Block(b.CoefPlane, 8, 4, 4),
                     Floats({35, 55, -5, -5, 115, 135.25f, -5, -5.25f, -20, -20, 0, 0, -20, -20.25f, 0, 0.25f}), 4);
        QCOMPARE(b.GrayPlane,
                 (std::vector<std::uint8_t>{35, 55, 251, 251, 115, 135, 251, 251, 236, 236, 0, 0, 236, 236, 0, 0}));
        QCOMPARE(b.RegionRows, 2);
        QCOMPARE(b.RegionCols, 2);
        // Nothing outside the picture's quarter was written.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                if (r >= 4 || c >= 4)
                    QCOMPARE(b.CoefPlane[std::size_t(r * 8 + c)], 0.0f);

        Haar(b);
        COMPARE_COEF(Block(b.CoefPlane, 8, 4, 4),
                     Floats({85.0625f, -10.0625f, -5, -5, -40.0625f, 0.0625f, -5, -5.25f, -20, -20, 0, 0, -20,
                             -20.25f, 0, 0.25f}),
                     4);
        QCOMPARE(b.GrayPlane,
                 (std::vector<std::uint8_t>{85, 246, 251, 251, 216, 0, 251, 251, 236, 236, 0, 0, 236, 236, 0, 0}));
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

    void worked2x2And3x3()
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
        const std::vector<float> coef = b.CoefPlane;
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
        m.Open(512, 512, p.levels);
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
        std::vector<float> want = states[5].CoefPlane;
        for (int c = 0; c < 20; ++c)
            want[std::size_t(14 * 1280 + c)] = 0.0f;
        COMPARE_COEF(b.CoefPlane, want, 1280);

        Model m;
        m.Open(480, 640, p.levels);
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
        m.Open(300, 200, p.levels);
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
        QVERIFY_THROWS_EXCEPTION(Refusal, ForwardLevel(empty));
        QVERIFY_THROWS_EXCEPTION(Refusal, InverseLevel(empty));
        QVERIFY_THROWS_EXCEPTION(Refusal, RequireRoomToDouble(empty));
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

    // The kernels check the block against the plane and the scratch before
    // any write.
    void kernelChecks_data()
    {
        QTest::addColumn<int>("planeCells");
        QTest::addColumn<int>("stride");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("workCells");
        QTest::newRow("block wider than the stride") << 64 << 8 << 2 << 9 << 64;
        QTest::newRow("block below the plane") << 64 << 8 << 9 << 8 << 100;
        QTest::newRow("last row one cell short") << 63 << 8 << 8 << 8 << 64;
        QTest::newRow("scratch too small") << 64 << 8 << 8 << 8 << 63;
        QTest::newRow("negative rows") << 64 << 8 << -2 << 4 << 64;
        QTest::newRow("negative columns") << 64 << 8 << 2 << -4 << 64;
    }
    void kernelChecks()
    {
        QFETCH(int, planeCells);
        QFETCH(int, stride);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, workCells);
        std::vector<float> plane(100);
        for (std::size_t i = 0; i < plane.size(); ++i)
            plane[i] = float(i);
        const std::vector<float> before = plane;
        std::vector<float> work(100);
        QVERIFY_THROWS_EXCEPTION(Failure, HaarAnalyzeBlock(plane.data(), std::size_t(planeCells), std::size_t(stride),
                                                           rows, cols, work.data(), std::size_t(workCells)));
        QVERIFY_THROWS_EXCEPTION(Failure, HaarSynthesizeBlock(plane.data(), std::size_t(planeCells),
                                                              std::size_t(stride), rows, cols, work.data(),
                                                              std::size_t(workCells)));
        QVERIFY(SameBits(plane, before));
        // The last row may end exactly at the plane's end.
        if (rows > 0 && cols > 0 && cols <= stride)
            HaarAnalyzeBlock(plane.data(), std::size_t((rows - 1) * stride + cols), std::size_t(stride), rows, cols,
                             work.data(), std::size_t(rows * cols));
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
                QString what;
                if (op == 0 || (op == 1 && !m.Has())) {
                    const int h = uniform(1, 64), w = uniform(1, 64);
                    what = QStringLiteral("open %1 x %2").arg(h).arg(w);
                    current = RandomPicture(h, w, rng());
                    OpenPicture(b, current.Rows());
                    m.Open(h, w, current.levels);
                } else if (op == 1) {
                    // An empty picture is refused and nothing changes.
                    const int h = uniform(0, 1) ? 0 : uniform(0, 64);
                    const int w = h == 0 ? uniform(0, 64) : 0;
                    what = QStringLiteral("open empty %1 x %2").arg(h).arg(w);
                    QVERIFY_THROWS_EXCEPTION(Failure, OpenPicture(b, ColourRows{nullptr, 0, h, w}));
                } else if (op <= 5) {
                    what = QStringLiteral("HAAR on %1 x %2").arg(m.rows).arg(m.cols);
                    if (m.Has()) {
                        Haar(b);
                        m.Forward();
                    } else {
                        QVERIFY_THROWS_EXCEPTION(Refusal, ForwardLevel(b));
                    }
                } else if (op <= 8) {
                    what = QStringLiteral("-HAAR on %1 x %2").arg(m.rows).arg(m.cols);
                    if (m.Has() && m.Inverse()) {
                        InverseLevel(b);
                    } else {
                        QVERIFY_THROWS_EXCEPTION(Refusal, InverseLevel(b));
                    }
                } else {
                    what = QStringLiteral("reset");
                    if (m.Has()) {
                        ResetPlanes(b, current.Rows());
                        m.Reset(current.levels);
                    } else {
                        QVERIFY_THROWS_EXCEPTION(Refusal, ResetPlanes(b, RandomPicture(1, 1, 0).Rows()));
                    }
                }
                const QString where = QStringLiteral("sequence %1 step %2 (%3)").arg(sequence).arg(step).arg(what);
                CheckAgainstModel(b, m, qPrintable(where));
                if (QTest::currentTestFailed())
                    return;
            }
        }
    }
};

QTEST_APPLESS_MAIN(tst_Haar)
#include "tst_haar.moc"
