// The bands after some levels: the band of a cell for 0 to 10 levels on even
// and odd sizes, the layout tiling the picture, the "for the eye" painting of
// worked examples computed by hand, the outlines and names drawn over a
// painting, and the level count and status texts through open, HAAR, -HAAR
// and reset.
#include "output/Bands.h"
#include "output/CellText.h"
#include "output/Render.h"
#include "workbench/Operations.h"
#include "workbench/Status.h"
#include "workbench/Workbench.h"

#include <QTest>

#include <set>
#include <utility>

using namespace vantorel;

namespace {

struct Picture {
    int h = 0, w = 0;
    std::vector<std::uint32_t> colours;
    Picture(int height, int width, const std::vector<std::uint8_t>& levels) : h(height), w(width)
    {
        for (const std::uint8_t v : levels)
            colours.push_back(ColourOfGray(v) | 0xFF000000u);
    }
    ColourRows Rows() const { return {colours.data(), w, h, w}; }
};

// The example picture of the forward level: 4 x 4, one level gives
// 35 55 -5 -5 / 115 135.25 -5 -5.25 / -20 -20 0 0 / -20 -20.25 0 0.25.
Picture Example4x4()
{
    return Picture(4, 4, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 161});
}

Picture Flat(int h, int w, std::uint8_t v = 100)
{
    return Picture(h, w, std::vector<std::uint8_t>(std::size_t(h * w), v));
}

class PictureSource : public SourcePicture {
public:
    explicit PictureSource(const Picture& p) : picture_(p) {}
    ColourRows Pixels() const override { return picture_.Rows(); }
    ColourRows Load(const std::string&) override { return picture_.Rows(); }
    void Adopt() override {}

private:
    const Picture& picture_;
};

class NoListing : public ListingSink {
public:
    void Take(const Listing&) override
    {
        if (fail)
            throw Failure("the listing cannot be delivered");
    }
    bool fail = false;
};

// The painting of "show" as colour values, row by row.
class Pixels : public RenderTarget {
public:
    std::uint32_t* Buffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& stride) override
    {
        h = height;
        w = width;
        stride = width + 3; // a stride wider than a row, as a bitmap may have
        cells.assign(std::size_t(height) * std::size_t(stride), 0u);
        s = stride;
        return cells.data();
    }
    std::uint32_t At(int row, int col) const { return cells[std::size_t(row * s + col)]; }
    std::vector<std::uint32_t> cells;
    int h = 0, w = 0;
    std::ptrdiff_t s = 0;
};

struct Session {
    const Picture& picture;
    Workbench bench;
    PictureSource source{picture};
    NoListing listing;
    explicit Session(const Picture& p) : picture(p) { OpenStep(bench, std::string("p.bmp"), source, Base::Decimal, listing); }
    void Haar(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ForwardStep(bench, source, Base::Decimal, listing);
    }
    void Unhaar() { InverseStep(bench, source, Base::Decimal, listing); }
    void Reset() { ResetStep(bench, source, Base::Decimal, listing); }
    // H: "HAAR", U: "-HAAR" (a refusal changes nothing), R: "reset".
    void Run(const QString& clicks)
    {
        for (const QChar c : clicks) {
            if (c == u'H')
                Haar();
            else if (c == u'R')
                Reset();
            else
                try {
                    Unhaar();
                } catch (const Refusal&) {
                }
        }
    }
    Pixels Show(Painting painting)
    {
        Pixels target;
        ShowStep(bench, source, target, painting);
        return target;
    }
};

constexpr std::uint32_t Opaque(std::uint8_t gray)
{
    return ColourOfGray(gray) | 0xFF000000u;
}

// The name of every cell, followed click by click with the rules a student
// would use: a level renames the cells of its block (its means, its three
// details, its unpaired last row and column); an inverse over the last
// level's pairs undoes it and gives back the names from before it, but the
// unpaired lines that level zeroed stay zero; any other inverse leaves no
// band in its block, and the next level over that block gives the plane
// back as it was; reset and open read the picture again.
class NameModel {
public:
    NameModel(int height, int width) : h_(height), w_(width), rows_(height), cols_(width) { Read(); }
    void Read()
    {
        names_.assign(std::size_t(h_ * w_), QStringLiteral("picture"));
        undo_.clear();
        redo_.clear();
    }
    void Forward()
    {
        const int rows = rows_, cols = cols_;
        rows_ /= 2;
        cols_ /= 2;
        if (rows == 0 || cols == 0)
            return;
        if (!redo_.empty()) {
            names_ = redo_.back();
            redo_.pop_back();
            return;
        }
        undo_.push_back({names_, rows, cols});
        const QString k = QString::number(undo_.size());
        for (int r = 0; r < std::min(rows, h_); ++r)
            for (int c = 0; c < std::min(cols, w_); ++c) {
                QString& name = names_[std::size_t(r * w_ + c)];
                if (r >= rows / 2 * 2 || c >= cols / 2 * 2)
                    name = QStringLiteral("zeroed by level ") + k;
                else if (r < rows / 2 && c < cols / 2)
                    name = QStringLiteral("LL") + k;
                else
                    name = (r < rows / 2 ? QStringLiteral("HL") : c < cols / 2 ? QStringLiteral("LH")
                                                                              : QStringLiteral("HH"))
                           + k;
            }
    }
    // False when refused: the doubled region would not fit the plane.
    bool Inverse()
    {
        if (2 * rows_ > 2 * h_ || 2 * cols_ > 2 * w_)
            return false;
        rows_ *= 2;
        cols_ *= 2;
        if (rows_ == 0 || cols_ == 0)
            return true;
        if (redo_.empty() && !undo_.empty() && undo_.back().rows / 2 * 2 == rows_
            && undo_.back().cols / 2 * 2 == cols_) {
            const QString zeroed = QStringLiteral("zeroed by level %1").arg(undo_.size());
            std::vector<QString> before = undo_.back().names;
            undo_.pop_back();
            for (std::size_t i = 0; i < names_.size(); ++i)
                if (names_[i] == zeroed && before[i] == QLatin1String("picture"))
                    before[i] = QStringLiteral("zeroed by an undone level");
            names_ = std::move(before);
            return true;
        }
        redo_.push_back(names_);
        for (int r = 0; r < std::min(rows_, h_); ++r)
            for (int c = 0; c < std::min(cols_, w_); ++c)
                names_[std::size_t(r * w_ + c)] = QStringLiteral("not a band: an inverse level that undid no level");
        return true;
    }
    const QString& Name(int r, int c) const { return names_[std::size_t(r * w_ + c)]; }
    int Levels() const { return int(undo_.size()); }

private:
    struct Level {
        std::vector<QString> names; // before the level
        int rows, cols;
    };
    int h_, w_, rows_, cols_;
    std::vector<QString> names_;
    std::vector<Level> undo_;
    std::vector<std::vector<QString>> redo_;
};

} // namespace

class TestBands : public QObject {
    Q_OBJECT
private slots:
    void bandOfCell_data();
    void bandOfCell();
    void layoutTilesThePicture_data();
    void layoutTilesThePicture();
    void namesFollowTheClicks_data();
    void namesFollowTheClicks();
    void eyeGrays_data();
    void eyeGrays();
    void forTheEye_data();
    void forTheEye();
    void forTheEyeLeavesOddEdgesMidGray();
    void storedBytesStayTheBytePlane();
    void outlines();
    void labels();
    void labelsLeftOutOfSmallBands();
    void regionOutline();
    void levelsAndStatus_data();
    void levelsAndStatus();
    void failedAndRefusedStepsCountNoLevel();
    void colourPictureIsNoticed_data();
    void colourPictureIsNoticed();
    void generationCountsChanges();
    void readCell_data();
    void readCell();
};

void TestBands::bandOfCell_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // The band after 0, 1, ..., 10 levels from an open (0: the picture itself).
    QTest::addColumn<QStringList>("bands");
    const auto list = [](std::initializer_list<const char*> names) {
        QStringList l;
        for (const char* n : names)
            l << QString::fromUtf8(n);
        return l;
    };
    const char* z10 = "zeroed by level 10";
    QTest::newRow("512 x 512, corner: LL down to 1 x 1, then zeroed")
        << 512 << 512 << 0 << 0
        << list({"picture", "LL1", "LL2", "LL3", "LL4", "LL5", "LL6", "LL7", "LL8", "LL9", z10});
    QTest::newRow("512 x 512, top-right quarter: HL1 from the first level on")
        << 512 << 512 << 0 << 256
        << list({"picture", "HL1", "HL1", "HL1", "HL1", "HL1", "HL1", "HL1", "HL1", "HL1", "HL1"});
    QTest::newRow("512 x 512, bottom-left quarter: LH1")
        << 512 << 512 << 300 << 10
        << list({"picture", "LH1", "LH1", "LH1", "LH1", "LH1", "LH1", "LH1", "LH1", "LH1", "LH1"});
    QTest::newRow("512 x 512, bottom-right: HH1")
        << 512 << 512 << 511 << 511
        << list({"picture", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1"});
    QTest::newRow("512 x 512, (100, 200): HL2")
        << 512 << 512 << 100 << 200
        << list({"picture", "LL1", "HL2", "HL2", "HL2", "HL2", "HL2", "HL2", "HL2", "HL2", "HL2"});
    QTest::newRow("512 x 512, (1, 1): HH9")
        << 512 << 512 << 1 << 1
        << list({"picture", "LL1", "LL2", "LL3", "LL4", "LL5", "LL6", "LL7", "LL8", "HH9", "HH9"});
    QTest::newRow("512 x 512, (0, 1): HL9")
        << 512 << 512 << 0 << 1
        << list({"picture", "LL1", "LL2", "LL3", "LL4", "LL5", "LL6", "LL7", "LL8", "HL9", "HL9"});
    QTest::newRow("512 x 512, (3, 1): LH8")
        << 512 << 512 << 3 << 1
        << list({"picture", "LL1", "LL2", "LL3", "LL4", "LL5", "LL6", "LL7", "LH8", "LH8", "LH8"});
    QTest::newRow("640 x 480, (119, 159): LL2, then HH3")
        << 480 << 640 << 119 << 159
        << list({"picture", "LL1", "LL2", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3"});
    // 7 rows, 5 columns: level 1 pairs rows 0-5 and columns 0-3.
    QTest::newRow("7 x 5, last row: zeroed by level 1")
        << 7 << 5 << 6 << 0
        << list({"picture", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
                 "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
                 "zeroed by level 1", "zeroed by level 1"});
    QTest::newRow("7 x 5, last column of the means' rows: zeroed by level 1")
        << 7 << 5 << 0 << 4
        << list({"picture", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
                 "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
                 "zeroed by level 1", "zeroed by level 1"});
    QTest::newRow("7 x 5, (5, 3): HH1")
        << 7 << 5 << 5 << 3
        << list({"picture", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1"});
    // Level 2 works on 3 x 2: pairs row 0-1 and columns 0-1; row 2 goes.
    QTest::newRow("7 x 5, (2, 1): the odd row of level 2")
        << 7 << 5 << 2 << 1
        << list({"picture", "LL1", "zeroed by level 2", "zeroed by level 2", "zeroed by level 2", "zeroed by level 2",
                 "zeroed by level 2", "zeroed by level 2", "zeroed by level 2", "zeroed by level 2",
                 "zeroed by level 2"});
    QTest::newRow("7 x 5, (1, 0): LH2")
        << 7 << 5 << 1 << 0
        << list({"picture", "LL1", "LH2", "LH2", "LH2", "LH2", "LH2", "LH2", "LH2", "LH2", "LH2"});
    // Level 3 works on 1 x 1, which it zeroes.
    QTest::newRow("7 x 5, corner: LL2, then zeroed by level 3")
        << 7 << 5 << 0 << 0
        << list({"picture", "LL1", "LL2", "zeroed by level 3", "zeroed by level 3", "zeroed by level 3",
                 "zeroed by level 3", "zeroed by level 3", "zeroed by level 3", "zeroed by level 3",
                 "zeroed by level 3"});
    // 300 x 200 goes through 150 x 100 and 75 x 50: the third level zeroes row 74.
    QTest::newRow("300 x 200, (74, 0): zeroed by level 3")
        << 300 << 200 << 74 << 0
        << list({"picture", "LL1", "LL2", "zeroed by level 3", "zeroed by level 3", "zeroed by level 3",
                 "zeroed by level 3", "zeroed by level 3", "zeroed by level 3", "zeroed by level 3",
                 "zeroed by level 3"});
    QTest::newRow("300 x 200, (73, 49): HH3")
        << 300 << 200 << 73 << 49
        << list({"picture", "LL1", "LL2", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3"});
    QTest::newRow("1 x 8, one row: zeroed by level 1")
        << 1 << 8 << 0 << 5
        << list({"picture", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
                 "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
                 "zeroed by level 1", "zeroed by level 1"});
    QTest::newRow("outside the picture: no band")
        << 8 << 8 << 8 << 0 << list({"", "", "", "", "", "", "", "", "", "", ""});
    QTest::newRow("negative column: no band")
        << 8 << 8 << 0 << -1 << list({"", "", "", "", "", "", "", "", "", "", ""});
}

void TestBands::bandOfCell()
{
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QStringList, bands);
    QStringList got;
    for (int levels = 0; levels <= 10; ++levels)
        got << QString::fromStdString(BandName(BandOfCell(height, width, LevelStack::Halving(height, width, levels),
                                                          row, column)));
    QCOMPARE(got, bands);
}

void TestBands::layoutTilesThePicture_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("clicks");
    QTest::newRow("512 x 512, 2 levels") << 512 << 512 << "HH";
    QTest::newRow("512 x 512, 9 levels") << 512 << 512 << "HHHHHHHHH";
    QTest::newRow("512 x 512, 12 clicks") << 512 << 512 << "HHHHHHHHHHHH";
    QTest::newRow("7 x 5, 1 level") << 7 << 5 << "H";
    QTest::newRow("7 x 5, 3 levels") << 7 << 5 << "HHH";
    QTest::newRow("300 x 200, 4 levels") << 300 << 200 << "HHHH";
    QTest::newRow("33 x 17, 6 levels") << 33 << 17 << "HHHHHH";
    QTest::newRow("1 x 9, 2 levels") << 1 << 9 << "HH";
    QTest::newRow("6 x 6, an inverse past the picture") << 6 << 6 << "U";
    QTest::newRow("30 x 22, levels after a reset") << 30 << 22 << "HHRHH";
    QTest::newRow("31 x 23, one level undone past the picture") << 31 << 23 << "HUU";
    QTest::newRow("31 x 23, odd lines of undone levels") << 31 << 23 << "HUHUH";
    QTest::newRow("9 x 7, an inverse on the picture after a reset") << 9 << 7 << "HHRU";
    QTest::newRow("10 x 6, a level over a block past the picture") << 10 << 6 << "URH";
}

// Every cell of the picture is in one block of the layout, of its own band,
// or in none when a level zeroed it.
void TestBands::layoutTilesThePicture()
{
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(QString, clicks);
    const Picture p = Flat(height, width, 9);
    Session s(p);
    s.Run(clicks);
    const LevelStack& stack = s.bench.Stack;
    std::vector<int> hits(std::size_t(height * width), 0);
    for (const BandBlock& b : BandLayout(height, width, stack)) {
        QVERIFY(b.rows > 0 && b.columns > 0);
        for (int r = b.top; r < b.top + b.rows; ++r)
            for (int c = b.left; c < b.left + b.columns; ++c) {
                QVERIFY(r >= 0 && c >= 0 && r < height && c < width);
                ++hits[std::size_t(r * width + c)];
                QCOMPARE(BandOfCell(height, width, stack, r, c), b.band);
            }
    }
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const bool zeroed = BandOfCell(height, width, stack, r, c).kind == BandKind::Zeroed;
            QCOMPARE(hits[std::size_t(r * width + c)], zeroed ? 0 : 1);
        }
}

void TestBands::namesFollowTheClicks_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("clicks");
    QTest::newRow("7 x 5: open, HAAR, reset, HAAR, -HAAR") << 7 << 5 << "HRHU";
    QTest::newRow("31 x 23: two levels, reset, two levels, undone") << 31 << 23 << "HHRHHUUU";
    QTest::newRow("9 x 13: past the picture and back") << 9 << 13 << "UUHHHUU";
    QTest::newRow("8 x 8: four levels, then sixteen undos") << 8 << 8 << "HHHHUUUUUUUUUUUUUUUU";
    QTest::newRow("15 x 15: odd lines of undone levels") << 15 << 15 << "HUHUHUHU";
    QTest::newRow("12 x 10: an inverse on the picture after a reset") << 12 << 10 << "HHRUHUH";
    QTest::newRow("1 x 8: one row") << 1 << 8 << "HHUUU";
    QTest::newRow("6 x 6: a level over a block past the picture") << 6 << 6 << "URHHU";
    // Random clicks on odd and even sizes, the same every run.
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 60; ++i) {
        const int height = 1 + int(next(20)), width = 1 + int(next(20));
        QString clicks;
        for (std::uint32_t j = 0, n = 4 + next(14); j < n; ++j)
            clicks += QChar(u"HHUUR"[next(5)]);
        QTest::addRow("random %d: %d x %d, %s", i, height, width, qPrintable(clicks)) << height << width << clicks;
    }
}

// After every click, the name of every cell, from the stack, is the name a
// student following the clicks gives it; the status line counts the levels.
void TestBands::namesFollowTheClicks()
{
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(QString, clicks);
    std::vector<std::uint8_t> grays;
    for (int i = 0; i < height * width; ++i)
        grays.push_back(std::uint8_t(7 * i % 251));
    const Picture p(height, width, grays);
    Session s(p);
    NameModel model(height, width);
    for (const QChar click : clicks) {
        if (click == u'H') {
            s.Haar();
            model.Forward();
        } else if (click == u'R') {
            s.Reset();
            model.Read();
        } else {
            bool refused = false;
            try {
                s.Unhaar();
            } catch (const Refusal&) {
                refused = true;
            }
            QCOMPARE(refused, !model.Inverse());
        }
        QCOMPARE(s.bench.Stack.Count(), model.Levels());
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const auto cell = ReadCell(s.bench, r, c);
                QVERIFY(cell);
                QString want = model.Name(r, c);
                if (want == QLatin1String("picture")) {
                    want = QStringLiteral("the picture's gray level");
                    QCOMPARE(int(cell->byte), int(grays[std::size_t(r * width + c)]));
                    QCOMPARE(QString::fromStdString(cell->value), QStringLiteral("%1.00").arg(grays[std::size_t(r * width + c)]));
                }
                if (want.startsWith(QLatin1String("zeroed")))
                    QCOMPARE(s.bench.CoefPlane[std::size_t(r) * s.bench.CoefStride() + std::size_t(c)], 0.0f);
                QCOMPARE(QString::fromStdString(cell->band), want);
            }
    }
}

void TestBands::eyeGrays_data()
{
    QTest::addColumn<bool>("detail");
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("a"); // magnitude, or the low end of the range
    QTest::addColumn<double>("b"); // the high end of the range
    QTest::addColumn<int>("gray");
    QTest::newRow("detail: zero is mid-gray") << true << 0.0 << 5.0 << 0.0 << 128;
    QTest::newRow("detail: +max is white") << true << 5.0 << 5.0 << 0.0 << 255;
    QTest::newRow("detail: -max is 1") << true << -5.0 << 5.0 << 0.0 << 1;
    QTest::newRow("detail: +half a step rounds up") << true << 0.5 << 127.0 << 0.0 << 129;
    QTest::newRow("detail: -half a step rounds down") << true << -0.5 << 127.0 << 0.0 << 127;
    QTest::newRow("detail: just under half a step") << true << 0.49 << 127.0 << 0.0 << 128;
    QTest::newRow("detail: an all-zero band") << true << 0.0 << 0.0 << 0.0 << 128;
    QTest::newRow("detail: NaN") << true << qQNaN() << 5.0 << 0.0 << 128;
    QTest::newRow("means: low end black") << false << 35.0 << 35.0 << 135.25 << 0;
    QTest::newRow("means: high end white") << false << 135.25 << 35.0 << 135.25 << 255;
    QTest::newRow("means: a half rounds up") << false << 0.5 << 0.0 << 255.0 << 1;
    QTest::newRow("means: an empty range") << false << 85.0625 << 85.0625 << 85.0625 << 128;
}

void TestBands::eyeGrays()
{
    QFETCH(bool, detail);
    QFETCH(double, v);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(int, gray);
    QCOMPARE(int(detail ? EyeGrayOfDetail(v, a) : EyeGrayOfMeans(v, a, b)), gray);
}

void TestBands::forTheEye_data()
{
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<std::vector<int>>("grays");
    // One level of the example: LL1 = 35 55 / 115 135.25 stretched over
    // 35..135.25: 255 * 20 / 100.25 = 50.87 gives 51, 255 * 80 / 100.25 =
    // 203.49 gives 203. HL1 = -5 -5 / -5 -5.25, magnitude 5.25: -5 gives
    // 128 - round(127 * 5 / 5.25 = 120.95) = 7, -5.25 gives 1. LH1 = -20 -20
    // / -20 -20.25: -20 gives 128 - round(125.43) = 3. HH1 = 0 0 / 0 0.25:
    // 0 is 128, 0.25 is 255.
    QTest::newRow("4 x 4, one level") << "H"
                                      << std::vector<int>{0, 51, 7, 7,      //
                                                          203, 255, 7, 1,   //
                                                          3, 3, 128, 128,   //
                                                          3, 1, 128, 255};
    // Two levels: the 2 x 2 block becomes 85.0625 -10.0625 / -40.0625
    // 0.0625, four bands of one cell: LL2 has no range (128), each detail is
    // its own largest magnitude (HL2 and LH2 negative: 1, HH2 positive: 255).
    QTest::newRow("4 x 4, two levels") << "HH"
                                       << std::vector<int>{128, 1, 7, 7,    //
                                                           1, 255, 7, 1,    //
                                                           3, 3, 128, 128,  //
                                                           3, 1, 128, 255};
    // "-HAAR" with no level to undo reads the picture as means with zero
    // details: each of 10 20 / 50 60 fills a 2 x 2 block of the picture
    // area. That is no band: stretched over 10..60 as means are (20 gives
    // 255 * 10 / 50 = 51, 50 gives 204), not scaled around mid-gray as a
    // detail band.
    QTest::newRow("4 x 4, an inverse past the picture") << "U"
                                                       << std::vector<int>{0, 0, 51, 51,       //
                                                                           0, 0, 51, 51,       //
                                                                           204, 204, 255, 255, //
                                                                           204, 204, 255, 255};
    // After two levels and a reset the plane holds the picture again, whole:
    // one block stretched over 10..161, not pieces cut where the levels were.
    QTest::newRow("4 x 4, two levels and a reset") << "HHR"
                                                   << std::vector<int>{0, 17, 34, 51,     //
                                                                       68, 84, 101, 118,  //
                                                                       135, 152, 169, 186, //
                                                                       203, 220, 236, 255};
}

void TestBands::forTheEye()
{
    QFETCH(QString, clicks);
    QFETCH(std::vector<int>, grays);
    const Picture p = Example4x4();
    Session s(p);
    s.Run(clicks);
    std::vector<std::uint32_t> out(16, 0u);
    RenderBandsForTheEye(s.bench.CoefPlane.data(), s.bench.CoefPlane.size(), s.bench.CoefStride(), 4, 4,
                         s.bench.Stack, out.data(), 4);
    std::vector<int> got;
    for (const std::uint32_t c : out) {
        QCOMPARE(c >> 24, 0xFFu);
        QCOMPARE(c & 0xFFFFFFu, ColourOfGray(std::uint8_t(c & 0xFF)));
        got.push_back(int(c & 0xFF));
    }
    QCOMPARE(got, grays);
    // "show" paints the same, with nothing drawn on top: the bands are too
    // small for their names, and the region's outline (2 x 2 after one
    // level, 1 x 1 after two) covers only its last row and column, where it
    // lies in the picture.
    const Pixels shown = s.Show({.forTheEye = true, .outlines = false});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const bool region = (r < s.bench.RegionRows && c == s.bench.RegionCols - 1)
                                || (c < s.bench.RegionCols && r == s.bench.RegionRows - 1);
            QCOMPARE(shown.At(r, c), region ? RegionColour : out[std::size_t(r * 4 + c)]);
        }
}

// 3 x 3, one level: 3 -0.5 0 / -1.5 0 0 / 0 0 0; the last row and column
// belong to no band and paint mid-gray, as does the all-zero HH1.
void TestBands::forTheEyeLeavesOddEdgesMidGray()
{
    const Picture p(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Session s(p);
    s.Haar();
    std::vector<std::uint32_t> out(9, 0u);
    RenderBandsForTheEye(s.bench.CoefPlane.data(), s.bench.CoefPlane.size(), s.bench.CoefStride(), 3, 3,
                         s.bench.Stack, out.data(), 3);
    const std::vector<std::uint32_t> want{Opaque(128), Opaque(1), Opaque(128),  //
                                          Opaque(1), Opaque(128), Opaque(128),  //
                                          Opaque(128), Opaque(128), Opaque(128)};
    QCOMPARE(out, want);
}

void TestBands::storedBytesStayTheBytePlane()
{
    const Picture p = Example4x4();
    Session s(p);
    s.Haar();
    Pixels old;
    ShowStep(s.bench, s.source, old);
    const Pixels shown = s.Show({});
    QCOMPARE(shown.cells, old.cells);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            QCOMPARE(shown.At(r, c), Opaque(s.bench.GrayPlane[std::size_t(r * 4 + c)]));
}

// 16 x 16, two levels: level 1 splits at row 8 and column 8 over the whole
// picture, level 2 at row 4 and column 4 over its 8 x 8 block; nothing else
// turns red, and the cells in between keep their bytes.
void TestBands::outlines()
{
    const Picture p = Flat(16, 16, 100);
    Session s(p);
    s.Haar(2);
    const Pixels shown = s.Show({.forTheEye = false, .outlines = true});
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            const bool red = r == 8 || c == 8 || (r < 8 && c < 8 && (r == 4 || c == 4));
            QCOMPARE(shown.At(r, c),
                     red ? OutlineColour : Opaque(s.bench.GrayPlane[std::size_t(r * 16 + c)]));
        }
}

// 64 x 64, one level: HL1 is 32 x 32, large enough for its name at the
// smallest size, drawn one pixel in from the band's corner.
void TestBands::labels()
{
    const Picture p = Flat(64, 64, 100);
    Session s(p);
    s.Haar();
    const Pixels shown = s.Show({.forTheEye = false, .outlines = true});
    const char* want[] = {
        ".............", //
        ".#.#.#....#..", //
        ".#.#.#...##..", //
        ".###.#....#..", //
        ".#.#.#....#..", //
        ".#.#.###.###.", //
        ".............", //
    };
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 13; ++c)
            QCOMPARE(shown.At(1 + r, 33 + c), want[r][c] == '#' ? LabelColour : LabelBoxColour);
    // The pixel just past the box keeps its byte (LL1 of a flat picture: 100;
    // HL1: 0).
    QCOMPARE(shown.At(1, 33 + 13), Opaque(0));
    QCOMPARE(shown.At(8, 33), Opaque(0));
    // "LL1" sits in the corner of the means.
    QCOMPARE(shown.At(1, 1), LabelBoxColour);
    QCOMPARE(shown.At(2, 2), LabelColour);
}

void TestBands::labelsLeftOutOfSmallBands()
{
    // 24 x 24 after one level: 12 x 12 bands, one pixel short of a 13-pixel box.
    const Picture p = Flat(24, 24, 100);
    Session s(p);
    s.Haar();
    // The eye painting: mid-gray where a black box would be.
    const Pixels shown = s.Show({.forTheEye = true, .outlines = true});
    for (const std::uint32_t c : shown.cells)
        QVERIFY(c != LabelColour && c != LabelBoxColour);
}

// The region (the next level's block) gets its last row and column drawn in
// the eye painting only.
void TestBands::regionOutline()
{
    const Picture p = Flat(10, 6, 100);
    Session s(p);
    s.Haar();
    QCOMPARE(s.bench.RegionRows, 5);
    QCOMPARE(s.bench.RegionCols, 3);
    const Pixels eye = s.Show({.forTheEye = true, .outlines = false});
    std::set<std::pair<int, int>> cyan;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 6; ++c)
            if (eye.At(r, c) == RegionColour)
                cyan.insert({r, c});
    const std::set<std::pair<int, int>> want{{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {4, 0}, {4, 1}};
    QCOMPARE(cyan, want);
    const Pixels bytes = s.Show({.forTheEye = false, .outlines = true});
    for (const std::uint32_t c : bytes.cells)
        QVERIFY(c != RegionColour);
}

void TestBands::levelsAndStatus_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("status");
    const QString p = QStringLiteral("Picture 640 × 480 · region ");
    QTest::newRow("opened") << 480 << 640 << "" << p + "480 rows × 640 columns · 0 levels since open";
    QTest::newRow("one level") << 480 << 640 << "H" << p + "240 rows × 320 columns · 1 level since open";
    QTest::newRow("two levels") << 480 << 640 << "HH" << p + "120 rows × 160 columns · 2 levels since open";
    // Reset reads the picture again: no level is left in the plane, while
    // the region stays where the levels left it.
    QTest::newRow("two levels, reset") << 480 << 640 << "HHR" << p + "120 rows × 160 columns · 0 levels since reset";
    QTest::newRow("two levels, reset, a level")
        << 480 << 640 << "HHRH" << p + "60 rows × 80 columns · 1 level since reset";
    QTest::newRow("two levels, undone") << 480 << 640 << "HHUU" << p + "480 rows × 640 columns · 0 levels since open";
    QTest::newRow("an inverse past the picture")
        << 480 << 640 << "HUU" << p + "960 rows × 1280 columns · an inverse level past the picture: reset re-reads it";
    QTest::newRow("an inverse on the picture after a reset")
        << 480 << 640 << "HHRU"
        << p + "240 rows × 320 columns · an inverse level with no level to undo: reset re-reads the picture";
    QTest::newRow("75 x 5: two levels, undone short of level 1's pairs")
        << 75 << 5 << "HHUU"
        << "Picture 5 × 75 · region 72 rows × 4 columns · 1 level since open · an inverse level that matched no "
           "level: HAAR undoes it";
    QTest::newRow("two inverses after a reset")
        << 480 << 640 << "HHRUU" << p + "480 rows × 640 columns · 2 inverse levels with no level to undo: reset "
                                        "re-reads the picture";
    QTest::newRow("an inverse past the picture, then a level") << 480 << 640 << "UH"
                                                               << p + "480 rows × 640 columns · 0 levels since open";
    // 8 x 8: four levels take the region to 0 x 0, and no "-HAAR" can undo
    // one from there: the count stays four.
    QTest::newRow("8 x 8, one level left") << 8 << 8 << "HHH"
                                           << "Picture 8 × 8 · region 1 rows × 1 columns · 3 levels since open · the "
                                              "next HAAR zeroes the mean";
    QTest::newRow("8 x 8, four levels and sixteen undos")
        << 8 << 8 << "HHHHUUUUUUUUUUUUUUUU"
        << "Picture 8 × 8 · region 0 rows × 0 columns · 4 levels since open · nothing left to undo: reset re-reads "
           "the picture";
    QTest::newRow("8 x 8, four levels and a reset")
        << 8 << 8 << "HHHHR"
        << "Picture 8 × 8 · region 0 rows × 0 columns · 0 levels since reset · the region is empty: open the picture "
           "again to start over";
    // 5 rows x 7 columns go 2 x 3, 1 x 1, 0 x 0; a level over 0 x 0 is none.
    QTest::newRow("5 x 7, five clicks") << 5 << 7 << "HHHHH"
                                        << "Picture 7 × 5 · region 0 rows × 0 columns · 3 levels since open · nothing "
                                           "left to undo: reset re-reads the picture";
    QTest::newRow("1 x 8, one row") << 1 << 8 << ""
                                    << "Picture 8 × 1 · region 1 rows × 8 columns · 0 levels since open · the next "
                                       "HAAR zeroes the region's one row";
    QTest::newRow("8 x 1, one column") << 8 << 1 << ""
                                       << "Picture 1 × 8 · region 8 rows × 1 columns · 0 levels since open · the "
                                          "next HAAR zeroes the region's one column";
}

void TestBands::levelsAndStatus()
{
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(QString, clicks);
    QFETCH(QString, status);
    QCOMPARE(QString::fromStdString(PictureStatus(Workbench{})), QStringLiteral("No picture open"));
    const Picture p = Flat(height, width, 7);
    Session s(p);
    s.Run(clicks);
    QCOMPARE(QString::fromStdString(PictureStatus(s.bench)), status);
    // Opening starts again from nothing.
    OpenStep(s.bench, std::string("p.bmp"), s.source, Base::Decimal, s.listing);
    QCOMPARE(s.bench.Stack, LevelStack{});
}

void TestBands::failedAndRefusedStepsCountNoLevel()
{
    const Picture p = Flat(8, 8, 1);
    Session s(p);
    s.Haar();
    // A level whose listing fails leaves the region, and so the stack.
    s.listing.fail = true;
    QVERIFY_THROWS_EXCEPTION(Failure, s.Haar());
    QCOMPARE(s.bench.RegionRows, 4);
    QCOMPARE(s.bench.Stack.Count(), 1);
    s.listing.fail = false;
    s.Unhaar();
    s.Unhaar();
    QCOMPARE(s.bench.Stack.Count(), 0);
    QCOMPARE(s.bench.Stack.pastInverses, (std::vector<LevelBlock>{{16, 16}}));
    // No further level to undo: refused in a student's words, nothing counted.
    try {
        s.Unhaar();
        QFAIL("a -HAAR past the plane was not refused");
    } catch (const Refusal& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Nothing is left to undo: the region is already 16 rows × 16 columns, and doubling it "
                                "would make it larger than this 8 × 8 picture allows. \"reset\" reads the picture "
                                "again."));
    }
    QCOMPARE(s.bench.Stack.pastInverses.size(), std::size_t(1));
    QCOMPARE(s.bench.RegionRows, 16);
}

void TestBands::colourPictureIsNoticed_data()
{
    QTest::addColumn<bool>("indexed");
    QTest::addColumn<std::uint32_t>("odd"); // the colour of pixel (1, 2), or of table entry 7 in use there
    QTest::addColumn<bool>("colour");
    QTest::newRow("gray pixels") << false << ColourOf(9, 9, 9) << false;
    QTest::newRow("red differs from green") << false << ColourOf(10, 9, 9) << true;
    QTest::newRow("blue differs from green") << false << ColourOf(9, 9, 200) << true;
    QTest::newRow("gray pixels with a colour's top byte") << false << (ColourOf(9, 9, 9) | 0x55000000u) << false;
    QTest::newRow("gray table") << true << ColourOf(9, 9, 9) << false;
    QTest::newRow("a colour in the table, used") << true << ColourOf(0, 0, 255) << true;
}

// A picture with one pixel that is not gray is told of after its open and
// its reset, whether its pixels are colours or indices into a table.
void TestBands::colourPictureIsNoticed()
{
    QFETCH(bool, indexed);
    QFETCH(std::uint32_t, odd);
    QFETCH(bool, colour);
    std::vector<std::uint32_t> pixels(12, ColourOf(40, 40, 40));
    pixels[2 * 4 + 1] = odd;
    std::vector<std::uint8_t> indices(12, 3);
    indices[2 * 4 + 1] = 7;
    ColourRows rows;
    rows.height = 3;
    rows.width = 4;
    rows.stride = 4;
    if (indexed) {
        rows.levels = indices.data();
        rows.indexed = true;
        rows.levelOfIndex[3] = 40;
        rows.levelOfIndex[7] = GrayOfColour(odd);
        const std::uint32_t x = odd ^ (odd >> 8);
        rows.colourOfIndex[7] = (x & 0xFFFFu) != 0;
        // An entry in colour that no pixel uses says nothing of the picture.
        rows.colourOfIndex[200] = 1;
    } else {
        rows.pixels = pixels.data();
    }
    Workbench bench;
    OpenPicture(bench, rows);
    const std::string notice = colour ? "colour picture: gray = colour value / 65793" : "";
    QCOMPARE(ColourNotice(bench), notice);
    QCOMPARE(int(bench.GrayPlane[2 * 4 + 1]), int(GrayOfColour(odd)));
    ResetPlanes(bench, rows);
    QCOMPARE(ColourNotice(bench), notice);
    QCOMPARE(ColourNotice(Workbench{}), std::string());
}

// What changes the planes' contents moves the generation on; what does not
// (a refusal, a cancelled open) leaves it.
void TestBands::generationCountsChanges()
{
    const Picture p = Flat(8, 8, 1);
    Session s(p);
    std::uint64_t last = s.bench.Generation;
    const auto moved = [&] {
        const bool m = s.bench.Generation != last;
        last = s.bench.Generation;
        return m;
    };
    QVERIFY(last > 0);
    s.Haar();
    QVERIFY(moved());
    s.Reset();
    QVERIFY(moved());
    s.Unhaar();
    QVERIFY(moved());
    s.Show({});
    QVERIFY(!moved());
    OpenStep(s.bench, std::nullopt, s.source, Base::Decimal, s.listing);
    QVERIFY(!moved());
    s.Unhaar();
    QVERIFY(moved());
    QVERIFY_THROWS_EXCEPTION(Refusal, s.Unhaar());
    QVERIFY(!moved());
    OpenStep(s.bench, std::string("p.bmp"), s.source, Base::Decimal, s.listing);
    QVERIFY(moved());
}

void TestBands::readCell_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("band");
    QTest::newRow("means") << 1 << 1 << true << 135 << "135.25" << "LL1";
    QTest::newRow("left minus right") << 1 << 3 << true << 251 << "-5.25" << "HL1";
    QTest::newRow("upper minus lower") << 3 << 1 << true << 236 << "-20.25" << "LH1";
    QTest::newRow("diagonal, zero") << 2 << 2 << true << 0 << "0.00" << "HH1";
    QTest::newRow("diagonal") << 3 << 3 << true << 0 << "0.25" << "HH1";
    QTest::newRow("below the picture") << 4 << 0 << false << 0 << "" << "";
    QTest::newRow("left of the picture") << 0 << -1 << false << 0 << "" << "";
}

void TestBands::readCell()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, inside);
    QFETCH(int, byte);
    QFETCH(QString, value);
    QFETCH(QString, band);
    QVERIFY(!ReadCell(Workbench{}, 0, 0));
    const Picture p = Example4x4();
    Session s(p);
    s.Haar();
    const auto cell = ReadCell(s.bench, row, column);
    QCOMPARE(bool(cell), inside);
    if (!cell)
        return;
    QCOMPARE(int(cell->byte), byte);
    QCOMPARE(QString::fromStdString(cell->value), value);
    QCOMPARE(QString::fromStdString(cell->band), band);
    // The value is the listing's own field, trimmed.
    std::string field;
    AppendCoefDecimal(field, s.bench.CoefPlane[std::size_t(row) * s.bench.CoefStride() + std::size_t(column)]);
    QCOMPARE(QString::fromStdString(field).trimmed(), value);
}

QTEST_APPLESS_MAIN(TestBands)
#include "tst_bands.moc"
