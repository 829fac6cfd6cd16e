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

} // namespace

class TestBands : public QObject {
    Q_OBJECT
private slots:
    void bandOfCell_data();
    void bandOfCell();
    void layoutTilesThePicture_data();
    void layoutTilesThePicture();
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
    void levelsAndStatus();
    void failedAndRefusedStepsCountNoLevel();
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
    // The band after 0, 1, ..., 10 levels.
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
        << list({"LL0", "LL1", "LL2", "LL3", "LL4", "LL5", "LL6", "LL7", "LL8", "LL9", z10});
    QTest::newRow("512 x 512, top-right quarter: HL1 from the first level on")
        << 512 << 512 << 0 << 256
        << list({"LL0", "HL1", "HL1", "HL1", "HL1", "HL1", "HL1", "HL1", "HL1", "HL1", "HL1"});
    QTest::newRow("512 x 512, bottom-left quarter: LH1")
        << 512 << 512 << 300 << 10
        << list({"LL0", "LH1", "LH1", "LH1", "LH1", "LH1", "LH1", "LH1", "LH1", "LH1", "LH1"});
    QTest::newRow("512 x 512, bottom-right: HH1")
        << 512 << 512 << 511 << 511
        << list({"LL0", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1"});
    QTest::newRow("512 x 512, (100, 200): HL2")
        << 512 << 512 << 100 << 200
        << list({"LL0", "LL1", "HL2", "HL2", "HL2", "HL2", "HL2", "HL2", "HL2", "HL2", "HL2"});
    QTest::newRow("512 x 512, (1, 1): HH9")
        << 512 << 512 << 1 << 1
        << list({"LL0", "LL1", "LL2", "LL3", "LL4", "LL5", "LL6", "LL7", "LL8", "HH9", "HH9"});
    QTest::newRow("512 x 512, (0, 1): HL9")
        << 512 << 512 << 0 << 1
        << list({"LL0", "LL1", "LL2", "LL3", "LL4", "LL5", "LL6", "LL7", "LL8", "HL9", "HL9"});
    QTest::newRow("512 x 512, (3, 1): LH8")
        << 512 << 512 << 3 << 1
        << list({"LL0", "LL1", "LL2", "LL3", "LL4", "LL5", "LL6", "LL7", "LH8", "LH8", "LH8"});
    QTest::newRow("640 x 480, (119, 159): LL2, then HH3")
        << 480 << 640 << 119 << 159
        << list({"LL0", "LL1", "LL2", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3"});
    // 7 rows, 5 columns: level 1 pairs rows 0-5 and columns 0-3.
    QTest::newRow("7 x 5, last row: zeroed by level 1")
        << 7 << 5 << 6 << 0
        << list({"LL0", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
                 "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
                 "zeroed by level 1", "zeroed by level 1"});
    QTest::newRow("7 x 5, last column of the means' rows: zeroed by level 1")
        << 7 << 5 << 0 << 4
        << list({"LL0", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
                 "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
                 "zeroed by level 1", "zeroed by level 1"});
    QTest::newRow("7 x 5, (5, 3): HH1")
        << 7 << 5 << 5 << 3
        << list({"LL0", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1", "HH1"});
    // Level 2 works on 3 x 2: pairs row 0-1 and columns 0-1; row 2 goes.
    QTest::newRow("7 x 5, (2, 1): the odd row of level 2")
        << 7 << 5 << 2 << 1
        << list({"LL0", "LL1", "zeroed by level 2", "zeroed by level 2", "zeroed by level 2", "zeroed by level 2",
                 "zeroed by level 2", "zeroed by level 2", "zeroed by level 2", "zeroed by level 2",
                 "zeroed by level 2"});
    QTest::newRow("7 x 5, (1, 0): LH2")
        << 7 << 5 << 1 << 0
        << list({"LL0", "LL1", "LH2", "LH2", "LH2", "LH2", "LH2", "LH2", "LH2", "LH2", "LH2"});
    // Level 3 works on 1 x 1, which it zeroes.
    QTest::newRow("7 x 5, corner: LL2, then zeroed by level 3")
        << 7 << 5 << 0 << 0
        << list({"LL0", "LL1", "LL2", "zeroed by level 3", "zeroed by level 3", "zeroed by level 3",
                 "zeroed by level 3", "zeroed by level 3", "zeroed by level 3", "zeroed by level 3",
                 "zeroed by level 3"});
    // 300 x 200 goes through 150 x 100 and 75 x 50: the third level zeroes row 74.
    QTest::newRow("300 x 200, (74, 0): zeroed by level 3")
        << 300 << 200 << 74 << 0
        << list({"LL0", "LL1", "LL2", "zeroed by level 3", "zeroed by level 3", "zeroed by level 3",
                 "zeroed by level 3", "zeroed by level 3", "zeroed by level 3", "zeroed by level 3",
                 "zeroed by level 3"});
    QTest::newRow("300 x 200, (73, 49): HH3")
        << 300 << 200 << 73 << 49
        << list({"LL0", "LL1", "LL2", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3", "HH3"});
    QTest::newRow("1 x 8, one row: zeroed by level 1")
        << 1 << 8 << 0 << 5
        << list({"LL0", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1", "zeroed by level 1",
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
        got << QString::fromStdString(BandName(BandOfCell(height, width, levels, row, column)));
    QCOMPARE(got, bands);
    // A count below zero (-HAAR on a picture with no level) names no band.
    QCOMPARE(BandName(BandOfCell(height, width, -1, row, column)), std::string());
}

void TestBands::layoutTilesThePicture_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("levels");
    QTest::newRow("512 x 512, 2 levels") << 512 << 512 << 2;
    QTest::newRow("512 x 512, 9 levels") << 512 << 512 << 9;
    QTest::newRow("512 x 512, 12 levels") << 512 << 512 << 12;
    QTest::newRow("7 x 5, 1 level") << 7 << 5 << 1;
    QTest::newRow("7 x 5, 3 levels") << 7 << 5 << 3;
    QTest::newRow("300 x 200, 4 levels") << 300 << 200 << 4;
    QTest::newRow("33 x 17, 6 levels") << 33 << 17 << 6;
    QTest::newRow("1 x 9, 2 levels") << 1 << 9 << 2;
    QTest::newRow("6 x 6, -1 level") << 6 << 6 << -1;
}

// Every cell of the picture is in one block of the layout, of its own band,
// or in none when a level zeroed it.
void TestBands::layoutTilesThePicture()
{
    QFETCH(int, height);
    QFETCH(int, width);
    QFETCH(int, levels);
    std::vector<int> hits(std::size_t(height * width), 0);
    for (const BandBlock& b : BandLayout(height, width, levels)) {
        QVERIFY(b.rows > 0 && b.columns > 0);
        for (int r = b.top; r < b.top + b.rows; ++r)
            for (int c = b.left; c < b.left + b.columns; ++c) {
                QVERIFY(r < height && c < width);
                ++hits[std::size_t(r * width + c)];
                QCOMPARE(BandOfCell(height, width, levels, r, c), b.band);
            }
    }
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const bool zeroed = BandOfCell(height, width, levels, r, c).kind == BandKind::Zeroed;
            QCOMPARE(hits[std::size_t(r * width + c)], zeroed ? 0 : 1);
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
    QTest::addColumn<int>("levels");
    QTest::addColumn<std::vector<int>>("grays");
    // One level of the example: LL1 = 35 55 / 115 135.25 stretched over
    // 35..135.25: 255 * 20 / 100.25 = 50.87 gives 51, 255 * 80 / 100.25 =
    // 203.49 gives 203. HL1 = -5 -5 / -5 -5.25, magnitude 5.25: -5 gives
    // 128 - round(127 * 5 / 5.25 = 120.95) = 7, -5.25 gives 1. LH1 = -20 -20
    // / -20 -20.25: -20 gives 128 - round(125.43) = 3. HH1 = 0 0 / 0 0.25:
    // 0 is 128, 0.25 is 255.
    QTest::newRow("4 x 4, one level") << 1
                                      << std::vector<int>{0, 51, 7, 7,      //
                                                          203, 255, 7, 1,   //
                                                          3, 3, 128, 128,   //
                                                          3, 1, 128, 255};
    // Two levels: the 2 x 2 block becomes 85.0625 -10.0625 / -40.0625
    // 0.0625, four bands of one cell: LL2 has no range (128), each detail is
    // its own largest magnitude (HL2 and LH2 negative: 1, HH2 positive: 255).
    QTest::newRow("4 x 4, two levels") << 2
                                       << std::vector<int>{128, 1, 7, 7,    //
                                                           1, 255, 7, 1,    //
                                                           3, 3, 128, 128,  //
                                                           3, 1, 128, 255};
}

void TestBands::forTheEye()
{
    QFETCH(int, levels);
    QFETCH(std::vector<int>, grays);
    const Picture p = Example4x4();
    Session s(p);
    s.Haar(levels);
    std::vector<std::uint32_t> out(16, 0u);
    RenderBandsForTheEye(s.bench.CoefPlane.data(), s.bench.CoefPlane.size(), s.bench.CoefStride(), 4, 4,
                         s.bench.Levels, out.data(), 4);
    std::vector<int> got;
    for (const std::uint32_t c : out) {
        QCOMPARE(c >> 24, 0xFFu);
        QCOMPARE(c & 0xFFFFFFu, ColourOfGray(std::uint8_t(c & 0xFF)));
        got.push_back(int(c & 0xFF));
    }
    QCOMPARE(got, grays);
    // "show" paints the same, with nothing drawn on top: the bands are too
    // small for their names, and the region's outline (2 x 2 after one
    // level, 1 x 1 after two) covers only its last row and column.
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
    RenderBandsForTheEye(s.bench.CoefPlane.data(), s.bench.CoefPlane.size(), s.bench.CoefStride(), 3, 3, 1,
                         out.data(), 3);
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

void TestBands::levelsAndStatus()
{
    Workbench fresh;
    QCOMPARE(QString::fromStdString(PictureStatus(fresh)),
             QStringLiteral("Picture 512 × 512 · region 0 rows × 0 columns · 0 levels"));
    const Picture p = Flat(480, 640, 7);
    Session s(p);
    const auto status = [&s] { return QString::fromStdString(PictureStatus(s.bench)); };
    QCOMPARE(s.bench.Levels, 0);
    QCOMPARE(status(), QStringLiteral("Picture 640 × 480 · region 480 rows × 640 columns · 0 levels"));
    s.Haar();
    QCOMPARE(status(), QStringLiteral("Picture 640 × 480 · region 240 rows × 320 columns · 1 level"));
    s.Haar();
    QCOMPARE(status(), QStringLiteral("Picture 640 × 480 · region 120 rows × 160 columns · 2 levels"));
    s.Reset();
    QCOMPARE(status(), QStringLiteral("Picture 640 × 480 · region 120 rows × 160 columns · 2 levels"));
    s.Unhaar();
    QCOMPARE(status(), QStringLiteral("Picture 640 × 480 · region 240 rows × 320 columns · 1 level"));
    s.Unhaar();
    QCOMPARE(status(), QStringLiteral("Picture 640 × 480 · region 480 rows × 640 columns · 0 levels"));
    // One more undo doubles the region past the picture: no level is left,
    // and the count says so.
    s.Unhaar();
    QCOMPARE(status(), QStringLiteral("Picture 640 × 480 · region 960 rows × 1280 columns · -1 levels"));
    // Opening starts again from nothing.
    OpenStep(s.bench, std::string("p.bmp"), s.source, Base::Decimal, s.listing);
    QCOMPARE(status(), QStringLiteral("Picture 640 × 480 · region 480 rows × 640 columns · 0 levels"));

    // Odd sizes halve as the region halves: 5 rows x 7 columns go 2 x 3,
    // 1 x 1, 0 x 0.
    const Picture odd = Flat(5, 7, 9);
    Session o(odd);
    o.Haar(3);
    QCOMPARE(QString::fromStdString(PictureStatus(o.bench)),
             QStringLiteral("Picture 7 × 5 · region 0 rows × 0 columns · 3 levels"));
    o.Haar();
    QCOMPARE(o.bench.Levels, 4);
    o.Unhaar();
    QCOMPARE(QString::fromStdString(PictureStatus(o.bench)),
             QStringLiteral("Picture 7 × 5 · region 0 rows × 0 columns · 3 levels"));
}

void TestBands::failedAndRefusedStepsCountNoLevel()
{
    const Picture p = Flat(8, 8, 1);
    Session s(p);
    s.Haar();
    // A level whose listing fails leaves the region, and so the count.
    s.listing.fail = true;
    QVERIFY_THROWS_EXCEPTION(Failure, s.Haar());
    QCOMPARE(s.bench.RegionRows, 4);
    QCOMPARE(s.bench.Levels, 1);
    s.listing.fail = false;
    s.Unhaar();
    s.Unhaar();
    QCOMPARE(s.bench.Levels, -1);
    // No further level to undo: refused, nothing counted.
    QVERIFY_THROWS_EXCEPTION(Refusal, s.Unhaar());
    QCOMPARE(s.bench.Levels, -1);
    QCOMPARE(s.bench.RegionRows, 16);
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
