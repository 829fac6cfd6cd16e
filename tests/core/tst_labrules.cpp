// The wavelet lab on the working plane, every number against a computation
// written here from the rules a student reads: which cells are details, hard
// and soft thresholds and the share to keep (ties at the threshold included),
// dropping chosen bands, each band's statistics and weighted energy (its
// share checked against an orthonormal Haar transform), the picture that
// undoing the levels gives and its error, the curve of quality against
// coefficients kept, how the lab's clicks end, and what they refuse.
// Sizes are rows x columns; clicks are H ("HAAR"), U ("-HAAR"), R ("reset").
#include "support/ListingOracle.h"
#include "support/ReferenceModel.h"
#include "support/Session.h"
#include "lab/Curve.h"
#include "lab/Details.h"
#include "lab/Statistics.h"
#include "lab/Steps.h"
#include "lab/Thresholds.h"
#include "lab/TypedNumber.h"
#include "workbench/Reconstruction.h"
#include "workbench/Operations.h"

#include <QTest>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>

using namespace vantorel;
using session::Picture;
using session::Session;

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

// --- Pictures ---------------------------------------------------------------

// Stripes a pixel and two pixels wide, across and down: every detail band
// holds one value, so many details tie at any magnitude.
Picture Stripes(int h, int w)
{
    std::vector<std::uint8_t> levels;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            levels.push_back(std::uint8_t(60 + 20 * (c % 2) + 8 * (r % 2) + 40 * (c / 2 % 2) + 16 * (r / 2 % 2)));
    return Picture(h, w, levels);
}

// "random" (a fixed seed from the size), "stripes" or "black".
Picture MakePicture(const QString& kind, int h, int w)
{
    if (kind == QLatin1String("stripes"))
        return Stripes(h, w);
    if (kind == QLatin1String("black"))
        return Picture(h, w, std::vector<std::uint8_t>(std::size_t(h * w), 0));
    return session::RandomPicture(h, w, std::uint32_t(1000 * h + w));
}

// --- What the clicks left in the plane, in a student's terms ----------------

enum class Kind { Picture, Means, Detail };

struct Cell {
    Kind kind = Kind::Picture;
    int level = 0;    // the level that made it (means: the levels in the plane)
    std::string band; // "LL", "HL", "LH", "HH"; "" for a line a level zeroed
};

// The blocks the levels since the last read of the picture transformed. A
// "HAAR" over a region with cells transforms it and halves the region;
// "reset" forgets the levels and leaves the region where it is.
struct Levels {
    int h = 0, w = 0;
    std::vector<std::pair<int, int>> blocks; // rows, columns; level 1 first

    Levels(int height, int width, std::string_view clicks) : h(height), w(width)
    {
        int rows = height, cols = width;
        for (const char c : clicks) {
            if (c == 'H') {
                if (rows > 0 && cols > 0)
                    blocks.push_back({rows, cols});
                rows /= 2;
                cols /= 2;
            } else if (c == 'R') {
                blocks.clear();
            }
        }
    }
    int Count() const { return int(blocks.size()); }
    // Level j's means: half its block, truncated.
    std::pair<int, int> Half(int j) const
    {
        return {blocks[std::size_t(j - 1)].first / 2, blocks[std::size_t(j - 1)].second / 2};
    }

    // Outside the first level's block a cell holds the picture. Inside, it
    // stays among the means from level to level until it falls outside a
    // level's means: it is then a detail of that level, in the top-right
    // (HL), bottom-left (LH) or bottom-right (HH) quarter of its block, or on
    // the block's unpaired last row or column.
    Cell Of(int r, int c) const
    {
        if (blocks.empty() || r >= blocks[0].first || c >= blocks[0].second)
            return {Kind::Picture, 0, ""};
        for (int j = 1; j <= Count(); ++j) {
            const auto [halfRows, halfCols] = Half(j);
            if (r < halfRows && c < halfCols)
                continue;
            if (r >= 2 * halfRows || c >= 2 * halfCols)
                return {Kind::Detail, j, ""};
            return {Kind::Detail, j, r < halfRows ? "HL" : c < halfCols ? "LH" : "HH"};
        }
        return {Kind::Means, Count(), "LL"};
    }
    // A cell of a band of level j (and the last means) counts 4^j v^2.
    double Weight(int r, int c) const
    {
        const Cell cell = Of(r, c);
        return cell.kind == Kind::Picture ? 1.0 : std::pow(4.0, cell.level);
    }
};

// The picture area of the working plane, row by row.
std::vector<float> PictureArea(const Workbench& b)
{
    std::vector<float> area;
    for (int r = 0; r < b.ImageHeight; ++r)
        for (int c = 0; c < b.ImageWidth; ++c)
            area.push_back(b.CoefPlane[std::size_t(r) * b.CoefStride() + std::size_t(c)]);
    return area;
}

double WeightedEnergy(const Levels& lv, const std::vector<float>& area)
{
    double e = 0;
    for (int r = 0; r < lv.h; ++r)
        for (int c = 0; c < lv.w; ++c) {
            const double v = area[std::size_t(r * lv.w + c)];
            e += lv.Weight(r, c) * v * v;
        }
    return e;
}

double Percent(double part, double whole)
{
    return whole > 0 ? 100.0 * part / whole : 100.0;
}

// K = ceil(P * N / 100) in integers, P as typed ("0.7" is 7 / 10 per cent).
std::uint64_t Wanted(const QString& percent, std::uint64_t n)
{
    const QStringList parts = percent.split(u'.');
    const QString digits = parts.join(QString());
    const int decimals = parts.size() > 1 ? int(parts[1].size()) : 0;
    std::uint64_t denominator = 100;
    for (int i = 0; i < decimals; ++i)
        denominator *= 10;
    const std::uint64_t numerator = digits.toULongLong() * n;
    return (numerator + denominator - 1) / denominator;
}

// What a threshold leaves in the picture area and what it counted.
struct Outcome {
    std::vector<float> area;
    std::uint64_t details = 0, wanted = 0, kept = 0;
    double threshold = 0;
    double energyPercent = 100;
};

// rule: "hard", "soft" or "keep"; amount as typed.
Outcome Thresholded(const Levels& lv, std::vector<float> area, const QString& rule, const QString& amount)
{
    Outcome out;
    const double before = WeightedEnergy(lv, area);
    std::vector<float*> details;
    for (int r = 0; r < lv.h; ++r)
        for (int c = 0; c < lv.w; ++c)
            if (lv.Of(r, c).kind == Kind::Detail)
                details.push_back(&area[std::size_t(r * lv.w + c)]);
    out.details = details.size();
    double t = amount.toDouble();
    if (rule == QLatin1String("keep")) {
        out.wanted = Wanted(amount, out.details);
        std::vector<double> magnitudes;
        for (const float* v : details)
            magnitudes.push_back(std::fabs(double(*v)));
        std::sort(magnitudes.begin(), magnitudes.end(), std::greater<>());
        t = out.wanted > 0 ? magnitudes[out.wanted - 1] : Infinity;
    }
    out.threshold = t;
    for (float* v : details) {
        const double magnitude = std::fabs(double(*v));
        if (rule == QLatin1String("soft")) {
            // Shrunk in double, rounded once; nothing left is +0.
            const double shrunk = magnitude - t;
            *v = shrunk > 0 ? float(*v < 0 ? -shrunk : shrunk) : 0.0f;
            out.kept += shrunk > 0;
        } else if (magnitude < t) {
            *v = 0.0f;
        } else {
            ++out.kept;
        }
    }
    out.energyPercent = Percent(WeightedEnergy(lv, area), before);
    out.area = std::move(area);
    return out;
}

// One inverse level over the pairs of each block, the last level first:
// columns, then rows; mean L and half-difference H give L + H and L - H,
// each rounded once to single precision.
std::vector<float> Undone(const Levels& lv, std::vector<float> area)
{
    const auto at = [&lv](std::vector<float>& a, int r, int c) -> float& { return a[std::size_t(r * lv.w + c)]; };
    for (int j = lv.Count(); j >= 1; --j) {
        const auto [halfRows, halfCols] = lv.Half(j);
        std::vector<float> columns = area;
        for (int c = 0; c < 2 * halfCols; ++c)
            for (int i = 0; i < halfRows; ++i) {
                const float l = at(area, i, c), d = at(area, halfRows + i, c);
                at(columns, 2 * i, c) = reference::RoundedSum(l, d, 1.0);
                at(columns, 2 * i + 1, c) = reference::RoundedSum(l, -d, 1.0);
            }
        for (int r = 0; r < 2 * halfRows; ++r)
            for (int i = 0; i < halfCols; ++i) {
                const float l = at(columns, r, i), d = at(columns, r, halfCols + i);
                at(area, r, 2 * i) = reference::RoundedSum(l, d, 1.0);
                at(area, r, 2 * i + 1) = reference::RoundedSum(l, -d, 1.0);
            }
    }
    return area;
}

struct Error {
    double mse = 0, psnr = Infinity, maxAbs = 0;
};

Error ErrorAgainst(const std::vector<float>& got, const std::vector<std::uint8_t>& reference)
{
    Error e;
    double squares = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const double d = double(got[i]) - double(reference[i]);
        squares += d * d;
        e.maxAbs = std::max(e.maxAbs, std::fabs(d));
    }
    e.mse = squares / double(got.size());
    if (e.mse > 0)
        e.psnr = 10.0 * std::log10(255.0 * 255.0 / e.mse);
    return e;
}

// --- Comparisons ------------------------------------------------------------

bool Near(double got, double want, double relative = 1e-9)
{
    return got == want || std::fabs(got - want) <= relative * std::max(std::fabs(got), std::fabs(want));
}

#define COMPARE_NEAR(got, want)                                                                                      \
    QVERIFY2(Near((got), (want)), qPrintable(QStringLiteral("%1 is %2, want %3")                                     \
                                                 .arg(QLatin1String(#got))                                           \
                                                 .arg(double(got), 0, 'g', 17)                                       \
                                                 .arg(double(want), 0, 'g', 17)))

// Empty when the cells are the same bit for bit; else the first difference.
QString Difference(const std::vector<float>& got, const std::vector<float>& want, int stride)
{
    if (got.size() != want.size())
        return QStringLiteral("%1 cells, want %2").arg(got.size()).arg(want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        if (std::bit_cast<std::uint32_t>(got[i]) != std::bit_cast<std::uint32_t>(want[i]))
            return QStringLiteral("cell (%1, %2) is %3, want %4")
                .arg(int(i) / stride)
                .arg(int(i) % stride)
                .arg(double(got[i]), 0, 'g', 9)
                .arg(double(want[i]), 0, 'g', 9);
    return {};
}

#define COMPARE_CELLS(got, want, stride)                                                                             \
    do {                                                                                                             \
        const QString difference_ = Difference((got), (want), (stride));                                             \
        QVERIFY2(difference_.isEmpty(), qPrintable(difference_));                                                    \
    } while (false)

void CompareCounts(const DetailCounts& got, const Outcome& want)
{
    QCOMPARE(got.details, want.details);
    QCOMPARE(got.wanted, want.wanted);
    QCOMPARE(got.threshold, want.threshold);
    QCOMPARE(got.kept, want.kept);
    QCOMPARE(got.zeroed, want.details - want.kept);
    COMPARE_NEAR(got.energyKeptPercent, want.energyPercent);
}

// --- The workbench before and after a click of the lab ----------------------

struct Before {
    std::vector<float> coef;
    std::vector<std::uint8_t> gray;
    std::int32_t regionRows, regionCols;
    LevelStack stack;
    std::uint64_t generation;
    std::size_t listings;

    explicit Before(const Session& s)
        : coef(s.bench.CoefPlane.begin(), s.bench.CoefPlane.end()),
          gray(s.bench.GrayPlane.begin(), s.bench.GrayPlane.end()), regionRows(s.bench.RegionRows),
          regionCols(s.bench.RegionCols), stack(s.bench.Stack), generation(s.bench.Generation),
          listings(s.listings.texts.size())
    {
    }
};

std::vector<float> CoefOf(const Session& s)
{
    return {s.bench.CoefPlane.begin(), s.bench.CoefPlane.end()};
}

// The whole working plane as it was, its picture area replaced.
std::vector<float> WithArea(const Session& s, const Before& before, const std::vector<float>& area)
{
    std::vector<float> plane = before.coef;
    for (int r = 0; r < s.bench.ImageHeight; ++r)
        for (int c = 0; c < s.bench.ImageWidth; ++c)
            plane[std::size_t(r) * s.bench.CoefStride() + std::size_t(c)] =
                area[std::size_t(r * s.bench.ImageWidth + c)];
    return plane;
}

// A click of the lab ends as "HAAR" ends: the byte plane's picture area is
// CoefToByte of the working plane, one listing of the working plane is
// taken; the region and the level stack stay, the planes count as changed.
void CheckEndsLikeHaar(const Session& s, const Before& before)
{
    const Workbench& b = s.bench;
    QCOMPARE(b.RegionRows, before.regionRows);
    QCOMPARE(b.RegionCols, before.regionCols);
    QVERIFY(b.Stack == before.stack);
    QVERIFY(b.Generation != before.generation);
    std::vector<std::uint8_t> bytes = before.gray;
    for (int r = 0; r < b.ImageHeight; ++r)
        for (int c = 0; c < b.ImageWidth; ++c)
            bytes[std::size_t(r * b.ImageWidth + c)] =
                reference::CoefByte(b.CoefPlane[std::size_t(r) * b.CoefStride() + std::size_t(c)]);
    QVERIFY(std::equal(bytes.begin(), bytes.end(), b.GrayPlane.begin(), b.GrayPlane.end()));
    QCOMPARE(s.listings.texts.size(), before.listings + 1);
    QCOMPARE(s.listings.texts.back(), oracle::CoefListing(b.CoefPlane, b.ImageHeight, b.ImageWidth, false));
}

void CheckNothingChanged(const Session& s, const Before& before)
{
    COMPARE_CELLS(CoefOf(s), before.coef, int(s.bench.CoefStride()));
    QVERIFY(std::equal(before.gray.begin(), before.gray.end(), s.bench.GrayPlane.begin(), s.bench.GrayPlane.end()));
    QCOMPARE(s.bench.RegionRows, before.regionRows);
    QCOMPARE(s.bench.RegionCols, before.regionCols);
    QVERIFY(s.bench.Stack == before.stack);
    QCOMPARE(s.bench.Generation, before.generation);
    QCOMPARE(s.listings.texts.size(), before.listings);
}

ThresholdRule RuleOf(const QString& rule)
{
    return rule == QLatin1String("soft") ? ThresholdRule::Soft
           : rule == QLatin1String("keep") ? ThresholdRule::Keep
                                           : ThresholdRule::Hard;
}

QString BandText(Band b)
{
    const char* kind = b.kind == BandKind::Across ? "HL"
                       : b.kind == BandKind::Down ? "LH"
                       : b.kind == BandKind::Diagonal ? "HH"
                                                      : "?";
    return QLatin1String(kind) + QString::number(b.level);
}

// Clicks of n forward levels.
std::string Haars(int n)
{
    return std::string(std::size_t(n), 'H');
}

} // namespace

class TestLabRules : public QObject {
    Q_OBJECT
private slots:
    void parseDecimal_data();
    void parseDecimal();
    void thresholds_data();
    void thresholds();
    void drops_data();
    void drops();
    void badAmountsAreRefused_data();
    void badAmountsAreRefused();
    void badBandNamesAreRefused_data();
    void badBandNamesAreRefused();
    void noLevelNoLab_data();
    void noLevelNoLab();
    void statistics_data();
    void statistics();
    void energySharesAreOrthonormal_data();
    void energySharesAreOrthonormal();
    void reconstruction_data();
    void reconstruction();
    void reconstructionOfACopyWiderThanThePicture();
    void errorAgainstAnotherPicture();
    void curve_data();
    void curve();
    void curveStopsWhenAsked();
    void tinyShareKeepsOneDetail();
    void riceBins_data();
    void riceBins();
    void riceBinsOfEveryCube();
    void differenceRefusesAReferenceOfAnotherSize_data();
    void differenceRefusesAReferenceOfAnotherSize();
};

void TestLabRules::parseDecimal_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<quint64>("digits");
    QTest::addColumn<int>("scale");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "5" << true << quint64(5) << 0 << 5.0;
    QTest::newRow("decimals") << "0.25" << true << quint64(25) << 2 << 0.25;
    QTest::newRow("no integer part") << ".5" << true << quint64(5) << 1 << 0.5;
    QTest::newRow("point at the end") << "12." << true << quint64(12) << 0 << 12.0;
    QTest::newRow("leading zeros") << "007" << true << quint64(7) << 0 << 7.0;
    QTest::newRow("zeros after the point count") << "0.050" << true << quint64(50) << 3 << 0.05;
    QTest::newRow("zero") << "0" << true << quint64(0) << 0 << 0.0;
    QTest::newRow("not exact in binary") << "0.7" << true << quint64(7) << 1 << 0.7;
    QTest::newRow("18 digits") << "123456789.012345678" << true << quint64(123456789012345678) << 9
                               << 123456789.012345678;
    QTest::newRow("19 digits") << "1234567890123456789" << false << quint64(0) << 0 << 0.0;
    QTest::newRow("negative") << "-1" << false << quint64(0) << 0 << 0.0;
    QTest::newRow("plus sign") << "+1" << false << quint64(0) << 0 << 0.0;
    QTest::newRow("exponent") << "1e3" << false << quint64(0) << 0 << 0.0;
    QTest::newRow("comma") << "1,5" << false << quint64(0) << 0 << 0.0;
    QTest::newRow("empty") << "" << false << quint64(0) << 0 << 0.0;
    QTest::newRow("point alone") << "." << false << quint64(0) << 0 << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << quint64(0) << 0 << 0.0;
    QTest::newRow("space") << " 5" << false << quint64(0) << 0 << 0.0;
}

void TestLabRules::parseDecimal()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const std::string bytes = text.toStdString();
    const std::optional<TypedNumber> d = ParseTypedNumber(bytes);
    QCOMPARE(d.has_value(), accepted);
    if (!accepted)
        return;
    QTEST(quint64(d->digits), "digits");
    QTEST(int(d->scale), "scale");
    QTEST(d->value, "value");
}

void TestLabRules::thresholds_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("amount");
    // The picture is made so that details tie at the K-th magnitude.
    QTest::addColumn<bool>("ties");
    struct Row {
        const char* picture;
        int h, w;
        const char* clicks;
        const char* rule;
        const char* amount;
        bool ties = false;
    };
    const Row rows[] = {
        {"random", 9, 7, "H", "hard", "0"},
        {"random", 9, 7, "H", "hard", "10"},
        {"random", 9, 7, "H", "hard", "2.5"},
        {"random", 9, 7, "H", "soft", "0"},
        {"random", 9, 7, "H", "soft", "3"},
        {"random", 9, 7, "H", "soft", "0.7"},
        {"random", 9, 7, "H", "keep", "100"},
        {"random", 9, 7, "H", "keep", "0"},
        {"random", 9, 7, "H", "keep", "0.7"},
        {"random", 9, 7, "HH", "keep", "20"},
        {"random", 16, 16, "HHHH", "hard", "15"},
        {"random", 16, 16, "HHHH", "soft", "7.3"},
        {"random", 16, 16, "HHHH", "keep", "5"},
        {"random", 16, 16, "HHHH", "keep", "50"},
        {"random", 13, 10, "HHH", "hard", "4.25"},
        {"random", 13, 10, "HHH", "soft", "0.1"},
        {"random", 13, 10, "HHH", "keep", "0.7"},
        {"random", 13, 10, "HHH", "keep", "33.3"},
        {"random", 6, 5, "HHH", "hard", "1"},
        {"random", 6, 5, "HHH", "soft", "1"},
        {"random", 6, 5, "HHH", "keep", "50"},
        // One row: level 1 has no pairs of rows, every cell is a zeroed line.
        {"random", 1, 8, "H", "hard", "5"},
        {"random", 1, 8, "H", "keep", "50"},
        {"random", 32, 24, "HH", "hard", "8"},
        {"random", 32, 24, "HH", "soft", "2.3"},
        {"random", 32, 24, "HHH", "keep", "10"},
        {"random", 32, 24, "HHH", "keep", "1"},
        {"random", 32, 24, "HHH", "keep", "100"},
        {"random", 32, 24, "HHH", "keep", "0"},
        {"random", 32, 24, "HH", "hard", "1000"},
        {"random", 32, 24, "HH", "soft", "1000"},
        // After a reset the level works on the region the earlier ones left:
        // the cells outside its block are the picture and no detail.
        {"random", 16, 16, "HHRH", "hard", "10"},
        {"random", 16, 16, "HHRH", "keep", "20"},
        {"stripes", 8, 8, "H", "keep", "10", true},
        {"stripes", 8, 8, "H", "keep", "40", true},
        {"stripes", 8, 8, "H", "keep", "70", true},
        {"stripes", 9, 7, "HH", "keep", "30", true},
        {"black", 8, 8, "HH", "hard", "1"},
    };
    for (const Row& r : rows)
        QTest::addRow("%s %dx%d %s %s %s", r.picture, r.h, r.w, r.clicks, r.rule, r.amount)
            << QString::fromLatin1(r.picture) << r.h << r.w << QString::fromLatin1(r.clicks)
            << QString::fromLatin1(r.rule) << QString::fromLatin1(r.amount) << r.ties;
}

// Through the click: only the details change, each as its rule says; the
// counts are those of the details; the same threshold on a copy taken
// before gives the same cells.
void TestLabRules::thresholds()
{
    QFETCH(QString, picture);
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(QString, clicks);
    QFETCH(QString, rule);
    QFETCH(QString, amount);
    QFETCH(bool, ties);
    Session s(MakePicture(picture, height, width));
    s.Click(clicks.toStdString());
    const Levels lv(height, width, clicks.toStdString());
    const Before before(s);
    PlaneCopy copy = CopyPlane(s.bench);
    const Outcome want = Thresholded(lv, PictureArea(s.bench), rule, amount);
    if (ties)
        QVERIFY2(want.kept > want.wanted, "the picture should tie at the K-th magnitude");

    const Threshold threshold = Threshold::Parse(RuleOf(rule), amount.toStdString());
    const DetailCounts counts = ThresholdStep(s.bench, s.source, threshold, Base::Decimal, s.listings);

    COMPARE_CELLS(CoefOf(s), WithArea(s, before, want.area), int(s.bench.CoefStride()));
    CompareCounts(counts, want);
    CheckEndsLikeHaar(s, before);

    // The threshold a keep comes to, asked without applying it (the lab's
    // histogram marks it): the same, and the copy as it was.
    if (rule == "keep") {
        const std::vector<float> cells = copy.cells;
        QCOMPARE(KeepThresholdOf(copy, threshold.amount), want.threshold);
        QVERIFY(copy.cells == cells);
    }
    const DetailCounts onCopy = ApplyThreshold(copy, threshold);
    CompareCounts(onCopy, want);
    std::vector<float> copyArea;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            copyArea.push_back(copy.At(r, c));
    COMPARE_CELLS(copyArea, want.area, width);
}

void TestLabRules::drops_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("bands"); // the bands the names choose
    QTest::newRow("two bands") << 16 << 16 << "HHH" << "HH1,HL2" << "HH1 HL2";
    QTest::newRow("a kind at every level, lower case") << 16 << 16 << "HHH" << "hh" << "HH1 HH2 HH3";
    QTest::newRow("every band of level 1") << 16 << 16 << "HHH" << "1" << "HL1 LH1 HH1";
    QTest::newRow("spaces around names") << 13 << 10 << "HHH" << " lh3 , 2 " << "LH3 HL2 LH2 HH2";
    QTest::newRow("a level with no pairs has no band") << 6 << 5 << "HHH" << "HH" << "HH1 HH2";
    QTest::newRow("a band named twice is dropped once") << 9 << 7 << "HH" << "HL1,hl1,1" << "HL1 LH1 HH1";
    QTest::newRow("after a reset, a smaller block") << 16 << 16 << "HHRH" << "1" << "HL1 LH1 HH1";
    QTest::newRow("every detail band") << 32 << 24 << "HH" << "HL,LH,HH" << "HL1 LH1 HH1 HL2 LH2 HH2";
}

// Through the click: the chosen bands' cells become 0 and nothing else
// changes; the lines a level zeroed are details outside every band.
void TestLabRules::drops()
{
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(QString, clicks);
    QFETCH(QString, names);
    QFETCH(QString, bands);
    Session s(session::RandomPicture(height, width, 77));
    s.Click(clicks.toStdString());
    const Levels lv(height, width, clicks.toStdString());
    const Before before(s);

    BandSelection selection;
    try {
        selection = BandSelection::Parse(names.toStdString(), height, width, s.bench.Stack);
    } catch (const Refusal& r) {
        QFAIL(r.what());
    }
    QStringList chosen;
    for (const Band& b : selection.bands)
        chosen << BandText(b);
    QStringList wantBands = bands.split(u' ');
    QCOMPARE(chosen.size(), wantBands.size());
    chosen.sort();
    wantBands.sort();
    QCOMPARE(chosen, wantBands);

    std::vector<float> area = PictureArea(s.bench);
    const double energyBefore = WeightedEnergy(lv, area);
    std::uint64_t details = 0, dropped = 0;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const Cell cell = lv.Of(r, c);
            if (cell.kind != Kind::Detail)
                continue;
            ++details;
            if (!cell.band.empty()
                && wantBands.contains(QString::fromStdString(cell.band) + QString::number(cell.level))) {
                area[std::size_t(r * width + c)] = 0.0f;
                ++dropped;
            }
        }

    const DetailCounts counts = DropStep(s.bench, s.source, selection, Base::Decimal, s.listings);
    COMPARE_CELLS(CoefOf(s), WithArea(s, before, area), int(s.bench.CoefStride()));
    QCOMPARE(counts.details, details);
    QCOMPARE(counts.zeroed, dropped);
    QCOMPARE(counts.kept, details - dropped);
    QCOMPARE(counts.wanted, std::uint64_t(0));
    QCOMPARE(counts.threshold, 0.0);
    COMPARE_NEAR(counts.energyKeptPercent, Percent(WeightedEnergy(lv, area), energyBefore));
    CheckEndsLikeHaar(s, before);
}

void TestLabRules::badAmountsAreRefused_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    const QString notHard =
        QStringLiteral("The threshold must be a decimal number such as 12 or 2.5: \"%1\" is not one.");
    const QString notKeep =
        QStringLiteral("The share to keep must be a decimal number such as 5 or 0.5: \"%1\" is not one.");
    QTest::newRow("hard negative") << "hard" << "-1"
                                   << "The threshold cannot be negative: \"-1\" is below 0.";
    QTest::newRow("soft negative decimal") << "soft" << "-0.5"
                                           << "The threshold cannot be negative: \"-0.5\" is below 0.";
    QTest::newRow("keep negative") << "keep" << "-1" << "The share to keep cannot be negative: \"-1\" is below 0.";
    QTest::newRow("hard word") << "hard" << "abc" << notHard.arg(QLatin1String("abc"));
    QTest::newRow("soft exponent") << "soft" << "1e3" << notHard.arg(QLatin1String("1e3"));
    QTest::newRow("hard empty") << "hard" << "" << notHard.arg(QString());
    QTest::newRow("hard space") << "hard" << " " << notHard.arg(QLatin1String(" "));
    QTest::newRow("keep comma") << "keep" << "1,5" << notKeep.arg(QLatin1String("1,5"));
    QTest::newRow("keep empty") << "keep" << "" << notKeep.arg(QString());
    QTest::newRow("keep above 100") << "keep" << "100.5"
                                    << "The share to keep is a per cent from 0 to 100: \"100.5\" is above 100.";
    // Its nearest double is 100: the digits decide.
    QTest::newRow("keep above 100 in the 18th digit")
        << "keep" << "100.000000000000001"
        << "The share to keep is a per cent from 0 to 100: \"100.000000000000001\" is above 100.";
    QTest::newRow("keep above 100 past zeros in front")
        << "keep" << "000100.00000000001"
        << "The share to keep is a per cent from 0 to 100: \"000100.00000000001\" is above 100.";
    // 0 with a sign is not below 0, but the sign is not taken either.
    QTest::newRow("hard minus zero") << "hard" << "-0" << "The threshold takes no sign: \"-0\" is 0, written 0.";
    QTest::newRow("keep minus zero point zero")
        << "keep" << "-0.0" << "The share to keep takes no sign: \"-0.0\" is 0, written 0.";
    const QString tooLong = QStringLiteral("%1 has at most 18 digits, not counting the zeros in front: \"%2\" has %3.");
    QTest::newRow("hard of 19 digits") << "hard" << "1234567890123456789"
                                       << tooLong.arg(QLatin1String("The threshold"), QLatin1String("1234567890123456789"),
                                                      QLatin1String("19"));
    QTest::newRow("keep of 19 digits after zeros")
        << "keep" << "0.00001234567890123456789"
        << tooLong.arg(QLatin1String("The share to keep"), QLatin1String("0.00001234567890123456789"),
                       QLatin1String("19"));
    QTest::newRow("keep of 20 digits with a sign")
        << "keep" << "-12345678901234567890" << notKeep.arg(QLatin1String("-12345678901234567890"));
}

// The refusal says why in the product's words, and the plane is untouched.
void TestLabRules::badAmountsAreRefused()
{
    QFETCH(QString, rule);
    QFETCH(QString, text);
    QFETCH(QString, message);
    Session s(session::RandomPicture(9, 7, 3));
    s.Click("HH");
    const Before before(s);
    try {
        ThresholdStep(s.bench, s.source, Threshold::Parse(RuleOf(rule), text.toStdString()), Base::Decimal,
                      s.listings);
        QFAIL("not refused");
    } catch (const Refusal& r) {
        QCOMPARE(QString::fromStdString(r.what()), message);
    }
    CheckNothingChanged(s, before);
}

void TestLabRules::badBandNamesAreRefused_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("message");
    const QString notABand = QStringLiteral("\"%1\" is not a band: name a band as HH1 or HL2, every band of a kind as "
                                            "HH, every band of a level as 1, and separate them with commas.");
    const QString noBand3 = QStringLiteral("The plane has no band \"%1\": its detail bands are HL1, LH1, HH1, HL2, "
                                           "LH2, HH2, HL3, LH3, HH3.");
    QTest::newRow("a level past the last") << 16 << 16 << "HHH" << "HH4" << noBand3.arg(QLatin1String("HH4"));
    QTest::newRow("named in lower case") << 16 << 16 << "HHH" << "HL1,hh4" << noBand3.arg(QLatin1String("hh4"));
    QTest::newRow("a level number past the last") << 16 << 16 << "HHH" << "4" << noBand3.arg(QLatin1String("4"));
    // Level 3 of 6 x 5 works on a 1 x 1 block: it has no pairs, so no band.
    QTest::newRow("a level with no pairs")
        << 6 << 5 << "HHH" << "HH3"
        << "The plane has no band \"HH3\": its detail bands are HL1, LH1, HH1, HL2, LH2, HH2.";
    QTest::newRow("the means") << 16 << 16 << "HHH" << "LL1"
                               << "The means (\"LL1\") are never dropped: choose detail bands (HL, LH, HH).";
    QTest::newRow("no such kind") << 16 << 16 << "HHH" << "XX1" << notABand.arg(QLatin1String("XX1"));
    QTest::newRow("half a kind") << 16 << 16 << "HHH" << "H" << notABand.arg(QLatin1String("H"));
    QTest::newRow("a level that is no number") << 16 << 16 << "HHH" << "HHx" << notABand.arg(QLatin1String("HHx"));
    // Echoed as typed, though matched in capitals.
    QTest::newRow("a word that is no band") << 16 << 16 << "HHH" << "picture" << notABand.arg(QLatin1String("picture"));
    QTest::newRow("the means in lower case")
        << 16 << 16 << "HHH" << " ll2 " << "The means (\"ll2\") are never dropped: choose detail bands (HL, LH, HH).";
    QTest::newRow("an empty name between commas") << 16 << 16 << "HHH" << "HH1,,HL2" << notABand.arg(QString());
    QTest::newRow("one row: only zeroed lines")
        << 1 << 8 << "H" << "HH1" << "The plane has no band \"HH1\": its levels left no detail band.";
    QTest::newRow("no level") << 16 << 16 << "" << "HH1"
                              << "The plane has no band \"HH1\": it holds no Haar level.";
}

void TestLabRules::badBandNamesAreRefused()
{
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(QString, clicks);
    QFETCH(QString, names);
    QFETCH(QString, message);
    Session s(session::RandomPicture(height, width, 11));
    s.Click(clicks.toStdString());
    const Before before(s);
    try {
        DropStep(s.bench, s.source, BandSelection::Parse(names.toStdString(), height, width, s.bench.Stack),
                 Base::Decimal, s.listings);
        QFAIL("not refused");
    } catch (const Refusal& r) {
        QCOMPARE(QString::fromStdString(r.what()), message);
    }
    CheckNothingChanged(s, before);
}

void TestLabRules::noLevelNoLab_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("message");
    const QString noLevel =
        QStringLiteral("There are no detail coefficients yet: the plane holds no Haar level. Click \"HAAR\" first.");
    QTest::newRow("just opened") << "" << noLevel;
    QTest::newRow("reset after levels") << "HHR" << noLevel;
    QTest::newRow("every level undone") << "HHUU" << noLevel;
    QTest::newRow("an inverse with no level to undo")
        << "U"
        << "The plane holds an inverse level that undid no level, which mixes its bands: click \"HAAR\" to undo it, "
           "or \"reset\", before a threshold or a drop.";
}

// Without a level there is no detail: a threshold and a drop are refused,
// and neither plane, the region, the stack nor the listing is touched.
void TestLabRules::noLevelNoLab()
{
    QFETCH(QString, clicks);
    QFETCH(QString, message);
    Session s(session::RandomPicture(16, 12, 9));
    s.Click(clicks.toStdString());
    const Before before(s);
    const BandSelection diagonal{{Band{BandKind::Diagonal, 1}}};
    for (int step = 0; step < 2; ++step) {
        try {
            if (step == 0)
                ThresholdStep(s.bench, s.source, Threshold::Parse(ThresholdRule::Hard, "5"), Base::Decimal, s.listings);
            else
                DropStep(s.bench, s.source, diagonal, Base::Decimal, s.listings);
            QFAIL("not refused");
        } catch (const Refusal& r) {
            QCOMPARE(QString::fromStdString(r.what()), message);
        }
        CheckNothingChanged(s, before);
    }
}

void TestLabRules::statistics_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QString>("hard"); // a hard threshold first, for zeros ("" for none)
    QTest::addColumn<QString>("picture"); // as MakePicture makes it
    QTest::newRow("unleveled picture") << 9 << 7 << 0 << "" << "random";
    QTest::newRow("9x7, 1 level") << 9 << 7 << 1 << "" << "random";
    QTest::newRow("9x7, 2 levels, hard 6") << 9 << 7 << 2 << "6" << "random";
    QTest::newRow("16x16, 4 levels, hard 20") << 16 << 16 << 4 << "20" << "random";
    QTest::newRow("13x10, 3 levels") << 13 << 10 << 3 << "" << "random";
    QTest::newRow("6x5, 3 levels: the last has no band") << 6 << 5 << 3 << "" << "random";
    QTest::newRow("1x8, 1 level: no band at all") << 1 << 8 << 1 << "" << "random";
    QTest::newRow("32x24, 3 levels, hard 3.5") << 32 << 24 << 3 << "3.5" << "random";
    // No energy at all: every share is 0, none 100.
    QTest::newRow("black, unleveled") << 8 << 8 << 0 << "" << "black";
    QTest::newRow("black 8x8, 2 levels") << 8 << 8 << 2 << "" << "black";
    QTest::newRow("black 7x5, 1 level, hard 1") << 7 << 5 << 1 << "1" << "black";
}

// One row per block with cells: LL<n>, then each level from the deepest as
// HL, LH, HH (an unleveled picture: one row, "picture"), then on odd sizes
// each level's zeroed row and column, from the deepest; each row's values,
// zeros and weighted energy, the shares adding to 100. A zeroed line's
// energy is what its cells held before its level, read here from the plane
// of one level fewer (weight 4^(k - 1): they were means of level k - 1), so
// that without a threshold the rows add up to the picture's sum of squares.
void TestLabRules::statistics()
{
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(int, levels);
    QFETCH(QString, hard);
    QFETCH(QString, picture);
    Session s(picture == QLatin1String("random") ? session::RandomPicture(height, width, 21)
                                                 : MakePicture(picture, height, width));
    s.Click(Haars(levels));
    if (!hard.isEmpty())
        ApplyThreshold(s.bench, Threshold::Parse(ThresholdRule::Hard, hard.toStdString()));
    const Levels lv(height, width, Haars(levels));
    const std::vector<float> area = PictureArea(s.bench);

    struct Want {
        QString name;
        int top, left, rows, columns;
        double lost = -1; // a zeroed line: the energy its level zeroed
    };
    std::vector<Want> want;
    if (lv.Count() == 0) {
        want.push_back({QStringLiteral("picture"), 0, 0, height, width});
    } else {
        // The quarters of each level's block; its means are the next block.
        const int n = lv.Count();
        want.push_back({QStringLiteral("LL%1").arg(n), 0, 0, lv.Half(n).first, lv.Half(n).second});
        for (int j = n; j >= 1; --j) {
            const auto [r, c] = lv.Half(j);
            want.push_back({QStringLiteral("HL%1").arg(j), 0, c, r, c});
            want.push_back({QStringLiteral("LH%1").arg(j), r, 0, r, c});
            want.push_back({QStringLiteral("HH%1").arg(j), r, c, r, c});
        }
        for (int k = n; k >= 1; --k) {
            const auto [br, bc] = lv.blocks[std::size_t(k - 1)];
            Session before(picture == QLatin1String("random") ? session::RandomPicture(height, width, 21)
                                                              : MakePicture(picture, height, width));
            before.Click(Haars(k - 1));
            const std::vector<float> cells = PictureArea(before.bench);
            const auto lost = [&](int top, int left, int rows, int columns) {
                double e = 0;
                for (int r = top; r < top + rows; ++r)
                    for (int c = left; c < left + columns; ++c)
                        e += std::ldexp(1.0, 2 * (k - 1)) * double(cells[std::size_t(r * width + c)])
                             * double(cells[std::size_t(r * width + c)]);
                return e;
            };
            const QString name = QStringLiteral("zeroed by level %1").arg(k);
            if (br % 2 != 0)
                want.push_back({name, br - 1, 0, 1, bc, lost(br - 1, 0, 1, bc)});
            if (bc % 2 != 0)
                want.push_back({name, 0, bc - 1, br / 2 * 2, 1, lost(0, bc - 1, br / 2 * 2, 1)});
        }
        std::erase_if(want, [](const Want& w) { return w.rows == 0 || w.columns == 0; });
    }

    const std::vector<BandStatistics> rows = StatisticsOf(CopyPlane(s.bench));
    QCOMPARE(int(rows.size()), int(want.size()));
    double total = WeightedEnergy(lv, area);
    for (const Want& w : want)
        total += std::max(w.lost, 0.0);
    if (hard.isEmpty()) {
        // Nothing was thrown away but the zeroed lines: the picture's own.
        double picture = 0;
        for (const std::uint8_t v : s.picture.levels)
            picture += double(v) * double(v);
        COMPARE_NEAR(total, picture);
    }
    double shares = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const BandStatistics& got = rows[i];
        const Want& w = want[i];
        QCOMPARE(QString::fromStdString(got.name), w.name);
        QCOMPARE(got.block.top, w.top);
        QCOMPARE(got.block.left, w.left);
        QCOMPARE(got.block.rows, w.rows);
        QCOMPARE(got.block.columns, w.columns);
        double lo = Infinity, hi = -Infinity, sum = 0, energy = 0;
        std::uint64_t zeros = 0;
        for (int r = w.top; r < w.top + w.rows; ++r)
            for (int c = w.left; c < w.left + w.columns; ++c) {
                const double v = area[std::size_t(r * width + c)];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                sum += v;
                zeros += v == 0;
                energy += lv.Weight(r, c) * v * v;
            }
        QCOMPARE(got.min, lo);
        QCOMPARE(got.max, hi);
        COMPARE_NEAR(got.mean, sum / double(w.rows * w.columns));
        QCOMPARE(got.zeros, zeros);
        if (w.lost >= 0)
            energy = w.lost;
        COMPARE_NEAR(got.energy, energy);
        // A plane with no energy gives every band 0 %.
        COMPARE_NEAR(got.energyPercent, total > 0 ? 100.0 * energy / total : 0.0);
        shares += got.energyPercent;
    }
    // A plane of zeroed lines alone has no row and no energy to share.
    COMPARE_NEAR(shares, total > 0 ? 100.0 : 0.0);
}

void TestLabRules::energySharesAreOrthonormal_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("levels");
    for (int levels = 1; levels <= 4; ++levels)
        QTest::addRow("16x16, %d levels", levels) << 16 << 16 << levels;
    for (int levels = 1; levels <= 3; ++levels)
        QTest::addRow("32x24, %d levels", levels) << 32 << 24 << levels;
    QTest::newRow("8x4, 2 levels") << 8 << 4 << 2;
}

// On sizes the levels halve exactly, the weighted energy of each band is its
// energy in an orthonormal Haar transform of the picture: each 2 x 2 block
// p q / s t gives (p+q+s+t)/2, (p-q+s-t)/2, (p+q-s-t)/2, (p-q-s+t)/2.
void TestLabRules::energySharesAreOrthonormal()
{
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(int, levels);
    Session s(session::RandomPicture(height, width, 31));
    s.Click(Haars(levels));

    std::vector<double> x(s.picture.levels.begin(), s.picture.levels.end());
    double total = 0;
    for (const double v : x)
        total += v * v;
    std::map<QString, double> energy;
    const auto at = [width](std::vector<double>& a, int r, int c) -> double& { return a[std::size_t(r * width + c)]; };
    int rows = height, cols = width;
    for (int j = 1; j <= levels; ++j) {
        const int hr = rows / 2, hc = cols / 2;
        std::vector<double> y = x;
        for (int i = 0; i < hr; ++i)
            for (int k = 0; k < hc; ++k) {
                const double p = at(x, 2 * i, 2 * k), q = at(x, 2 * i, 2 * k + 1), u = at(x, 2 * i + 1, 2 * k),
                             t = at(x, 2 * i + 1, 2 * k + 1);
                at(y, i, k) = (p + q + u + t) / 2;
                const double hl = (p - q + u - t) / 2, lh = (p + q - u - t) / 2, hh = (p - q - u + t) / 2;
                energy[QStringLiteral("HL%1").arg(j)] += hl * hl;
                energy[QStringLiteral("LH%1").arg(j)] += lh * lh;
                energy[QStringLiteral("HH%1").arg(j)] += hh * hh;
            }
        x = y;
        rows = hr;
        cols = hc;
    }
    for (int i = 0; i < rows; ++i)
        for (int k = 0; k < cols; ++k)
            energy[QStringLiteral("LL%1").arg(levels)] += at(x, i, k) * at(x, i, k);

    const std::vector<BandStatistics> stats = StatisticsOf(CopyPlane(s.bench));
    QCOMPARE(stats.size(), energy.size());
    for (const BandStatistics& b : stats) {
        const QString name = QString::fromStdString(b.name);
        QVERIFY2(energy.count(name), qPrintable(name));
        QVERIFY2(Near(b.energyPercent, 100.0 * energy[name] / total),
                 qPrintable(QStringLiteral("%1: %2 %, want %3 %")
                                .arg(name)
                                .arg(b.energyPercent, 0, 'g', 17)
                                .arg(100.0 * energy[name] / total, 0, 'g', 17)));
    }
}

void TestLabRules::reconstruction_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("clicks");
    for (int levels = 1; levels <= 4; ++levels)
        QTest::addRow("16x16, %d levels", levels) << 16 << 16 << QString::fromStdString(Haars(levels));
    QTest::newRow("32x24, 3 levels") << 32 << 24 << "HHH";
    QTest::newRow("after a reset, a smaller block") << 16 << 16 << "HHRH";
    QTest::newRow("9x7, 1 level") << 9 << 7 << "H";
    QTest::newRow("6x5, 1 level") << 6 << 5 << "H";
    QTest::newRow("13x10, 1 level") << 13 << 10 << "H";
    QTest::newRow("1x8, 1 level: everything lost") << 1 << 8 << "H";
    QTest::newRow("9x7, 2 levels") << 9 << 7 << "HH";
    QTest::newRow("13x10, 3 levels") << 13 << 10 << "HHH";
    QTest::newRow("6x5, 3 levels") << 6 << 5 << "HHH";
    QTest::newRow("32x24, 4 levels: 32x24 halves to 2x1 twice odd") << 32 << 24 << "HHHH";
}

// Undoing an untouched decomposition gives the picture back where its
// levels halved exactly; a level on an odd size loses its unpaired last row
// or column, so one level loses exactly those pixels.
void TestLabRules::reconstruction()
{
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(QString, clicks);
    Session s(session::RandomPicture(height, width, 41));
    s.Click(clicks.toStdString());
    const Levels lv(height, width, clicks.toStdString());
    const std::vector<float> got = Reconstruction(CopyPlane(s.bench));
    const std::vector<float> want = Undone(lv, PictureArea(s.bench));
    COMPARE_CELLS(got, want, width);

    const ReconstructionError e = ErrorOf(got, s.picture.levels);
    const Error w = ErrorAgainst(want, s.picture.levels);
    COMPARE_NEAR(e.mse, w.mse);
    QCOMPARE(e.psnr, w.psnr);
    QCOMPARE(e.maxAbsError, w.maxAbs);

    bool exact = true;
    for (const auto& [rows, cols] : lv.blocks)
        exact = exact && rows % 2 == 0 && cols % 2 == 0;
    if (exact) {
        QCOMPARE(e.mse, 0.0);
        QCOMPARE(e.psnr, Infinity);
        QCOMPARE(e.maxAbsError, 0.0);
    } else if (clicks == QLatin1String("H")) {
        double lost = 0, largest = 0;
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                if ((height % 2 == 1 && r == height - 1) || (width % 2 == 1 && c == width - 1)) {
                    lost += double(s.picture.At(r, c)) * s.picture.At(r, c);
                    largest = std::max(largest, double(s.picture.At(r, c)));
                }
        QCOMPARE(e.mse, lost / double(height * width));
        QCOMPARE(e.maxAbsError, largest);
        COMPARE_NEAR(e.psnr, 10.0 * std::log10(255.0 * 255.0 * height * width / lost));
    }
}

// An inverse level right after the open runs over twice the picture's
// columns, so the copy is wider than the picture: undoing it (a forward
// level over its block) gives the picture back, packed row by row, and a
// copy handed over by name is left as it was.
void TestLabRules::reconstructionOfACopyWiderThanThePicture()
{
    Session s(session::RandomPicture(6, 5, 43));
    s.Click("U");
    const PlaneCopy copy = CopyPlane(s.bench);
    QCOMPARE(copy.cols, 10);
    QCOMPARE(copy.rows, 12);
    const std::vector<float> got = Reconstruction(copy);
    QCOMPARE(got, std::vector<float>(s.picture.levels.begin(), s.picture.levels.end()));
    QVERIFY(copy.cells == CopyPlane(s.bench).cells);
    QCOMPARE(Reconstruction(CopyPlane(s.bench)), got);
}

// A reference of another picture of the same size (here one in colour: its
// gray levels are colour / 65793) gives the error against it.
void TestLabRules::errorAgainstAnotherPicture()
{
    Session s(session::RandomPicture(16, 12, 51));
    s.Click("HH");
    std::vector<std::uint32_t> colours;
    std::mt19937 rng(52);
    for (int i = 0; i < 16 * 12; ++i)
        colours.push_back(rng() | 0xFF000000u);
    const ColourRows other{colours.data(), 12, 16, 12};
    const std::vector<std::uint8_t> grays = GrayLevelsOf(other);
    QCOMPARE(int(grays.size()), 16 * 12);
    for (std::size_t i = 0; i < grays.size(); ++i)
        QCOMPARE(grays[i], reference::GrayOf(colours[i]));

    const std::vector<float> got = Reconstruction(CopyPlane(s.bench));
    const ReconstructionError e = ErrorOf(got, grays);
    const Error w = ErrorAgainst(std::vector<float>(s.picture.levels.begin(), s.picture.levels.end()), grays);
    QVERIFY(w.mse > 0);
    COMPARE_NEAR(e.mse, w.mse);
    COMPARE_NEAR(e.psnr, w.psnr);
    QCOMPARE(e.maxAbsError, w.maxAbs);
}

void TestLabRules::curve_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("levels");
    QTest::addColumn<QStringList>("keeps"); // empty: StandardKeeps()
    const QStringList standard;
    QTest::newRow("9x7, 1 level") << "random" << 9 << 7 << 1 << standard;
    QTest::newRow("16x16, 2 levels") << "random" << 16 << 16 << 2 << standard;
    QTest::newRow("13x10, 3 levels") << "random" << 13 << 10 << 3 << standard;
    QTest::newRow("6x5, 2 levels") << "random" << 6 << 5 << 2 << standard;
    QTest::newRow("32x24, 3 levels") << "random" << 32 << 24 << 3 << standard;
    QTest::newRow("stripes 8x8, 2 levels") << "stripes" << 8 << 8 << 2 << standard;
    // The curve reuses what it found for the keep before: keeps that rise,
    // or rise and fall, must each get their own point all the same.
    const QStringList rising{"0.1", "0.5", "1", "5", "10", "20", "50", "100"};
    QTest::newRow("32x24, 3 levels, keeps rising") << "random" << 32 << 24 << 3 << rising;
    QTest::newRow("16x16, 2 levels, keeps in no order")
        << "random" << 16 << 16 << 2 << QStringList{"5", "50", "1", "100", "0", "20", "2", "20", "0.5"};
    QTest::newRow("stripes 8x8, 2 levels, keeps rising: ties") << "stripes" << 8 << 8 << 2 << rising;
}

// Each point is the keep applied to a fresh copy: its threshold and count,
// the zeros of the picture area, the energy left, the reconstruction's
// error; the plane given is not changed.
void TestLabRules::curve()
{
    QFETCH(QString, picture);
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(int, levels);
    QFETCH(QStringList, keeps);
    std::vector<std::string> given;
    for (const QString& keep : keeps)
        given.push_back(keep.toStdString());
    if (keeps.isEmpty()) {
        given = StandardKeeps();
        QCOMPARE(given, (std::vector<std::string>{"100", "50", "20", "10", "5", "2", "1", "0.5", "0.2", "0.1"}));
    }
    Session s(MakePicture(picture, height, width));
    s.Click(Haars(levels));
    const Levels lv(height, width, Haars(levels));
    const PlaneCopy plane = CopyPlane(s.bench);
    const std::vector<float> cellsBefore = plane.cells;

    const std::vector<CurvePoint> points = ReconstructedCurve(plane, s.picture.levels, given);
    COMPARE_CELLS(plane.cells, cellsBefore, plane.cols);
    QCOMPARE(points.size(), given.size());
    for (std::size_t i = 0; i < given.size(); ++i) {
        const QString keep = QString::fromStdString(given[i]);
        const Outcome want = Thresholded(lv, PictureArea(s.bench), QStringLiteral("keep"), keep);
        const CurvePoint& got = points[i];
        const Error error = ErrorAgainst(Undone(lv, want.area), s.picture.levels);
        const auto zeros = std::count(want.area.begin(), want.area.end(), 0.0f);
        QCOMPARE(got.keepPercent, keep.toDouble());
        QCOMPARE(got.threshold, want.threshold);
        QCOMPARE(got.kept, want.kept);
        COMPARE_NEAR(got.zerosPercent, 100.0 * double(zeros) / double(height * width));
        COMPARE_NEAR(got.energyPercent, want.energyPercent);
        COMPARE_NEAR(got.error.mse, error.mse);
        COMPARE_NEAR(got.error.psnr, error.psnr);
        QCOMPARE(got.error.maxAbsError, error.maxAbs);
    }
}

// The computation asks before each point, with the number done, and stops
// with what it has when told to.
void TestLabRules::curveStopsWhenAsked()
{
    Session s(session::RandomPicture(16, 16, 61));
    s.Click("HH");
    const std::vector<std::string> keeps = StandardKeeps();
    std::vector<std::size_t> asked;
    const std::vector<CurvePoint> points =
        ReconstructedCurve(CopyPlane(s.bench), s.picture.levels, keeps, [&asked](std::size_t done) {
            asked.push_back(done);
            return done < 3;
        });
    QCOMPARE(points.size(), std::size_t(3));
    QCOMPARE(asked, (std::vector<std::size_t>{0, 1, 2, 3}));
    const std::vector<CurvePoint> all = ReconstructedCurve(CopyPlane(s.bench), s.picture.levels, keeps);
    for (std::size_t i = 0; i < points.size(); ++i) {
        QCOMPARE(points[i].kept, all[i].kept);
        QCOMPARE(points[i].error.mse, all[i].error.mse);
    }
}

// A share so small that K = ceil(P * N / 100) is 1 whatever N: it keeps what
// 0.001 % keeps of these few details, the largest magnitude and any tied
// with it. It is typed as "0.000...1", with ever more zeros after the point:
// from 125 zeros, 100 * 10^scale no longer fits 128 bits.
void TestLabRules::tinyShareKeepsOneDetail()
{
    for (const int zeros : {20, 40, 124, 125, 130}) {
        const QString amount = QStringLiteral("0.") + QString(zeros, u'0') + QStringLiteral("1");
        Session s(session::RandomPicture(9, 7, 5));
        s.Click("HH");
        const Before before(s);
        const Outcome want = Thresholded(Levels(9, 7, "HH"), PictureArea(s.bench), QStringLiteral("keep"),
                                   QStringLiteral("0.001"));
        QCOMPARE(want.wanted, std::uint64_t(1));
        const DetailCounts counts = ThresholdStep(
            s.bench, s.source, Threshold::Parse(ThresholdRule::Keep, amount.toStdString()), Base::Decimal, s.listings);
        CompareCounts(counts, want);
        COMPARE_CELLS(CoefOf(s), WithArea(s, before, want.area), int(s.bench.CoefStride()));
    }
}

// The Rice rule's bins, ceil(2 * cbrt(n)), found here by cubes alone: the
// least k with k^3 >= 8n, counted up in integers, at most 256.
std::size_t RiceByCubes(std::uint64_t n)
{
    std::uint64_t k = 0;
    while (k < 256 && k * k * k < 8 * n)
        ++k;
    return std::size_t(k);
}

// n distinct values, 0 to n - 1: each bin's count is the rule's alone.
std::vector<float> Ramp(std::uint64_t n)
{
    std::vector<float> values(n);
    for (std::uint64_t i = 0; i < n; ++i)
        values[i] = float(i);
    return values;
}

void TestLabRules::riceBins_data()
{
    QTest::addColumn<quint64>("n");
    QTest::addColumn<int>("bins"); // by hand, beside RiceByCubes
    QTest::newRow("2 values") << quint64(2) << 3;  // 2 * 1.26 = 2.52
    QTest::newRow("1 = 1^3") << quint64(1) << 2;   // the rule; one value alone makes one bin all the same
    QTest::newRow("8 = 2^3") << quint64(8) << 4;
    QTest::newRow("27 = 3^3") << quint64(27) << 6;
    QTest::newRow("28, just past 3^3") << quint64(28) << 7;
    QTest::newRow("216 = 6^3, where cbrt gives 6.000000000000001") << quint64(216) << 12;
    QTest::newRow("1000 = 10^3") << quint64(1000) << 20;
    QTest::newRow("4096 = 16^3: a 64 x 64 band") << quint64(4096) << 32;
    QTest::newRow("2097152 = 128^3") << quint64(2097152) << 256;
    // 8n = 255^3 - 7 and 255^3 + 1: the last count below the cap, and the cap.
    QTest::newRow("2072671: 255 bins") << quint64(2072671) << 255;
    QTest::newRow("2072672: 256 bins") << quint64(2072672) << 256;
    QTest::newRow("3000000: the cap") << quint64(3000000) << 256;
}

// The count in integers, and a ramp of that many values in as many bins.
void TestLabRules::riceBins()
{
    QFETCH(quint64, n);
    QFETCH(int, bins);
    QCOMPARE(RiceByCubes(n), std::size_t(bins));
    QCOMPARE(RiceBins(n), std::size_t(bins));
    if (n < 2)
        return; // one value is one bin from it to itself
    const std::vector<HistogramBin> got = HistogramOf(Ramp(n));
    QCOMPARE(got.size(), std::size_t(bins));
    std::uint64_t counted = 0;
    for (const HistogramBin& bin : got)
        counted += bin.count;
    QCOMPARE(counted, std::uint64_t(n));
    QCOMPARE(got.back().high, double(n - 1));
}

// Every perfect cube up to 128^3 and its neighbours, where the cube root in
// double is most often a hair off.
void TestLabRules::riceBinsOfEveryCube()
{
    for (std::uint64_t m = 1; m <= 128; ++m)
        for (const std::uint64_t n : {m * m * m - 1, m * m * m, m * m * m + 1}) {
            if (n == 0)
                continue;
            QVERIFY2(RiceBins(n) == RiceByCubes(n), qPrintable(QStringLiteral("n = %1: %2 bins, want %3")
                                                                   .arg(n)
                                                                   .arg(RiceBins(n))
                                                                   .arg(RiceByCubes(n))));
            if (m <= 40 && n >= 2)
                QCOMPARE(HistogramOf(Ramp(n)).size(), RiceByCubes(n));
        }
}

void TestLabRules::differenceRefusesAReferenceOfAnotherSize_data()
{
    QTest::addColumn<int>("cells"); // of the reference, for a 3 x 5 picture (15 cells)
    QTest::newRow("none") << 0;
    QTest::newRow("one short") << 14;
    QTest::newRow("one more") << 16;
    QTest::newRow("6 x 3: same height, wider") << 18;
    QTest::newRow("5 x 4: same width, taller") << 20;
    QTest::newRow("4 x 2: both smaller") << 8;
}

// The difference picture's own check, below the front ends' checks of a
// reference's sides: the painting is refused and the target never asked for.
void TestLabRules::differenceRefusesAReferenceOfAnotherSize()
{
    QFETCH(int, cells);
    Session s(session::RandomPicture(3, 5, 17));
    s.Click("H");
    class Untouched : public RenderTarget {
    public:
        std::uint32_t* Buffer(std::int32_t, std::int32_t, std::ptrdiff_t&) override
        {
            asked = true;
            return nullptr;
        }
        bool asked = false;
    } target;
    const std::vector<std::uint8_t> reference(std::size_t(cells), 7);
    QVERIFY_THROWS_EXCEPTION(Refusal, ShowStep(s.bench, s.source, target, {.difference = true}, reference));
    QVERIFY(!target.asked);
    // Its own size is painted.
    const std::vector<std::uint8_t> same(15, 7);
    class Kept : public RenderTarget {
    public:
        std::uint32_t* Buffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& stride) override
        {
            stride = width;
            cells.assign(std::size_t(height * width), 0u);
            return cells.data();
        }
        std::vector<std::uint32_t> cells;
    } painted;
    ShowStep(s.bench, s.source, painted, {.difference = true}, same);
    QCOMPARE(painted.cells.size(), std::size_t(15));
}

QTEST_APPLESS_MAIN(TestLabRules)
#include "tst_labrules.moc"
