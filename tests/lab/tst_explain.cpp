// Explaining a cell, against the test's own model: a plane of floats that
// the test transforms itself (single-precision sums, halved), keeping the
// plane before each level, so that every step's block, its row pass and its
// column pass, the source block, the value before a cut and the coefficients
// an inverse read are checked against numbers the product did not compute.
#include "lab/Explain.h"
#include "lab/ExplainJson.h"
#include "lab/ExplainText.h"
#include "lab/Scales.h"
#include "lab/Shift.h"
#include "support/Session.h"
#include "lab/Details.h"
#include "lab/Steps.h"
#include "lab/Thresholds.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

using vantorel::lab::Explanation;

namespace {

// The test's plane: 2H x 2W floats, the picture in the top-left quarter.
struct Model {
    // The picture's own size, and the distance in cells between two rows. The stride is twice the
    // width, so an index built with w instead would land in the wrong row.
    int h, w, stride;
    std::vector<float> cells;
    Model(const session::Picture& p) : h(p.h), w(p.w), stride(2 * p.w), cells(std::size_t(4 * p.h * p.w), 0.0f)
    {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                At(r, c) = float(p.At(r, c));
    }
    // No bounds check: r and c must stay inside the plane, as a column past the stride would
    // silently reach the next row.
    float& At(int r, int c) { return cells[std::size_t(r * stride + c)]; }
    float At(int r, int c) const { return cells[std::size_t(r * stride + c)]; }

    // Transforms the top-left rows x cols block in place: means go to the left and top halves,
    // half-differences to the right and bottom. Calling it again with the halved sizes makes the
    // next level from the means alone. With an odd size the last line has no partner and is never
    // written in mid or out, so it ends as 0: of 7 rows, rows 0 to 5 are filled and row 6 is
    // zeroed.
    void Forward(int rows, int cols)
    {
        std::vector<float> mid(std::size_t(rows * cols), 0.0f), out(mid.size(), 0.0f);
        for (int r = 0; r < rows; ++r)
            for (int j = 0; j < cols / 2; ++j) {
                const float a = At(r, 2 * j), b = At(r, 2 * j + 1);
                mid[std::size_t(r * cols + j)] = (a + b) * 0.5f;
                mid[std::size_t(r * cols + cols / 2 + j)] = (a - b) * 0.5f;
            }
        // The column pass reads mid, so the row pass must be complete; the other order could round
        // differently in single precision, and the test compares bits.
        for (int c = 0; c < cols; ++c)
            for (int j = 0; j < rows / 2; ++j) {
                const float a = mid[std::size_t(2 * j * cols + c)], b = mid[std::size_t((2 * j + 1) * cols + c)];
                out[std::size_t(j * cols + c)] = (a + b) * 0.5f;
                out[std::size_t((rows / 2 + j) * cols + c)] = (a - b) * 0.5f;
            }
        // The copy waits until both passes are done because they read pairs that writing in place
        // would already have overwritten. It also carries the zeros of an odd last line into the
        // plane.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                At(r, c) = out[std::size_t(r * cols + c)];
    }
    // Undoes Forward for a block of the same size, columns first because Forward did them last.
    // The halving was all done on the way in, so a plain sum and difference are enough: 10 and 20
    // became 15 and -5, and 15 + (-5) = 10, 15 - (-5) = 20. An odd last line stays 0.
    void Inverse(int rows, int cols)
    {
        std::vector<float> mid(std::size_t(rows * cols), 0.0f), out(mid.size(), 0.0f);
        for (int c = 0; c < cols; ++c)
            for (int j = 0; j < rows / 2; ++j) {
                const float l = At(j, c), hi = At(rows / 2 + j, c);
                mid[std::size_t(2 * j * cols + c)] = l + hi;
                mid[std::size_t((2 * j + 1) * cols + c)] = l - hi;
            }
        for (int r = 0; r < rows; ++r)
            for (int j = 0; j < cols / 2; ++j) {
                const float l = mid[std::size_t(r * cols + j)], hi = mid[std::size_t(r * cols + cols / 2 + j)];
                out[std::size_t(r * cols + 2 * j)] = l + hi;
                out[std::size_t(r * cols + 2 * j + 1)] = l - hi;
            }
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                At(r, c) = out[std::size_t(r * cols + c)];
    }
};

// The test's own passes over an n x n block: each row's means then
// half-differences; then each column's.
void Passes(const std::vector<float>& in, int n, std::vector<float>& rows, std::vector<float>& cols)
{
    // Both outputs take the size of the input, n * n values row by row. n has to be even; the
    // callers pass powers of two, down to 2.
    rows.assign(in.size(), 0);
    cols.assign(in.size(), 0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n / 2; ++j) {
            rows[std::size_t(i * n + j)] = (in[std::size_t(i * n + 2 * j)] + in[std::size_t(i * n + 2 * j + 1)]) * 0.5f;
            rows[std::size_t(i * n + n / 2 + j)]
                = (in[std::size_t(i * n + 2 * j)] - in[std::size_t(i * n + 2 * j + 1)]) * 0.5f;
        }
    // This pass works on rows, not on the input, so after it the top-left quarter of cols holds
    // the block's means. For n = 2 the four values are the mean, the left-right, the top-bottom
    // and the diagonal difference, in that order.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n / 2; ++i) {
            cols[std::size_t(i * n + j)] = (rows[std::size_t(2 * i * n + j)] + rows[std::size_t((2 * i + 1) * n + j)]) * 0.5f;
            cols[std::size_t((n / 2 + i) * n + j)]
                = (rows[std::size_t(2 * i * n + j)] - rows[std::size_t((2 * i + 1) * n + j)]) * 0.5f;
        }
}

// Equality to the last bit, where QCOMPARE on floats would accept a small relative difference.
// Only the sign of zero is forgiven, since -0 and +0 differ in their bits.
bool Same(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (a == 0 && b == 0);
}

// Levels of a halving run from height x width: the block of each.
std::vector<std::pair<int, int>> Blocks(int h, int w, int levels)
{
    // The sizes halve with rounding down, and the run stops early once a side reaches 0. 7 x 5
    // with two levels gives (7, 5) and (3, 2).
    std::vector<std::pair<int, int>> b;
    for (int k = 0; k < levels && h > 0 && w > 0; ++k, h /= 2, w /= 2)
        b.push_back({h, w});
    return b;
}

} // namespace

// Runs the product's session and the test's model through the same history, then asks Explain
// about the cells and compares the answers. The first tests check forward levels, cuts and
// inverses against the model; the histories rely on the explanation's own agreement flag, and the
// hand-worked cases on expected lines of text. The rest cover refused cells, the JSON form and the
// shifting of a picture. Each test builds its own session, and the model must take its steps in
// the same order as the clicks.
class TestExplain : public QObject {
    Q_OBJECT
private slots:
    void derivation_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("levels");
        QTest::newRow("4 x 4, two levels") << 4 << 4 << 2;
        QTest::newRow("8 x 8, one level") << 8 << 8 << 1;
        QTest::newRow("16 x 16, four levels") << 16 << 16 << 4;
        QTest::newRow("12 x 20, three levels") << 12 << 20 << 3;
        // Level 1 zeroes row 6 and column 4; level 2 works on 3 x 2 and zeroes row 2 of that
        // block, so zeroed cells come from both levels.
        QTest::newRow("7 x 5, two levels: odd, zeroed lines") << 7 << 5 << 2;
        QTest::newRow("13 x 9, three levels") << 13 << 9 << 3;
        // A single row has no partner to pair with, so the level leaves only zeroed cells.
        QTest::newRow("1 x 6, one level") << 1 << 6 << 1;
        QTest::newRow("31 x 17, four levels") << 31 << 17 << 4;
    }
    // Every cell: its value, the source block, each step's tables and the
    // check against the plane, for the test's own passes.
    void derivation()
    {
        QFETCH(int, height);
        QFETCH(int, width);
        QFETCH(int, levels);
        session::Session s(session::RandomPicture(height, width, std::uint32_t(height * 100 + width + levels)));
        Model model(s.picture);
        std::vector<Model> before;
        // Model and session advance together, one level per turn. The copy is taken before the
        // level, so before[j - 1] is the plane that level j read.
        for (const auto& [r, c] : Blocks(height, width, levels)) {
            before.push_back(model);
            model.Forward(r, c);
            s.Click("H");
        }
        const auto blocks = Blocks(height, width, levels);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const Explanation e = vantorel::lab::Explain(s.bench, s.source.Pixels(), r, c);
                QVERIFY2(Same(e.value, model.At(r, c)), qPrintable(QString("cell %1,%2").arg(r).arg(c)));
                QVERIFY(e.agrees);
                // Which level made the cell, by the test's own walk.
                int k = 0, y = r, x = c;
                bool zeroed = false;
                // Follows the cell down through the levels. Each level either zeroes it, makes it
                // as a detail, or has it among the means, which the next level overwrites; the
                // walk ends at the last level that wrote it.
                for (const auto& [br, bc] : blocks) {
                    ++k;
                    // br / 2 * 2 is the even part of the block: for 7 rows it is 6, so row 6 was
                    // left without a partner and zeroed by this level.
                    if (r >= br / 2 * 2 || c >= bc / 2 * 2) {
                        zeroed = r < br && c < bc;
                        if (!zeroed)
                            k = 0;
                        break;
                    }
                    const bool low = r < br / 2 && c < bc / 2;
                    // The position inside the cell's band, not in the plane: in a block of 8 rows,
                    // row 5 is row 5 - 4 = 1 of the lower band.
                    y = r < br / 2 ? r : r - br / 2;
                    x = c < bc / 2 ? c : c - bc / 2;
                    // A detail is never touched by a deeper level, so its level is settled here; a
                    // mean goes on until the levels run out.
                    if (!low || k == int(blocks.size()))
                        break;
                }
                if (r >= blocks[0].first || c >= blocks[0].second)
                    k = 0;
                if (zeroed) {
                    // A zeroed cell was computed from no pixels, so its source must be empty, and
                    // there are no steps to compare.
                    QVERIFY(e.zeroed);
                    QVERIFY(e.source.Empty());
                    QCOMPARE(e.value, 0.0f);
                    continue;
                }
                if (k == 0) {
                    QCOMPARE(e.source, (vantorel::lab::CellRect{r, c, 1, 1}));
                    QVERIFY(e.steps.empty());
                    continue;
                }
                // Each level doubles the side a coefficient covers. In the 16 x 16 case cell (1,
                // 6) is a mean of level 1 and then a detail of level 2 at (1, 2) of its band, so
                // side is 4 and its source starts at row 4, column 8.
                const int side = 1 << k;
                QCOMPARE(e.source, (vantorel::lab::CellRect{y * side, x * side, side, side}));
                for (int i = 0; i < side; ++i)
                    for (int j = 0; j < side; ++j)
                        QCOMPARE(int(e.pixels[std::size_t(i * side + j)]), int(s.picture.At(y * side + i, x * side + j)));
                QCOMPARE(int(e.steps.size()), k);
                for (int j = 1; j <= k; ++j) {
                    const auto& st = e.steps[std::size_t(j - 1)];
                    // The block that feeds the cell halves with each step: for a level 2 cell n is
                    // 4, then 2. With band position (1, 2) the blocks start at (4, 8) and then at
                    // (2, 4), the second among the means of level 1.
                    const int n = 1 << (k - j + 1);
                    QCOMPARE(st.block, (vantorel::lab::CellRect{y * n, x * n, n, n}));
                    std::vector<float> in(std::size_t(n * n)), rows, cols;
                    // Read from the plane as it was before level j, since the final plane has
                    // overwritten those means.
                    for (int a = 0; a < n; ++a)
                        for (int b = 0; b < n; ++b)
                            in[std::size_t(a * n + b)] = before[std::size_t(j - 1)].At(y * n + a, x * n + b);
                    Passes(in, n, rows, cols);
                    // All the values of a step are compared, including those that later steps do
                    // not use, because the explanation shows the whole tables.
                    for (std::size_t i = 0; i < in.size(); ++i) {
                        QVERIFY(Same(st.input[i], in[i]));
                        QVERIFY(Same(st.rowsPass[i], rows[i]));
                        QVERIFY(Same(st.columnsPass[i], cols[i]));
                    }
                }
                // The last step's four values hold the cell's.
                const auto& last = e.steps.back().columnsPass;
                // The last step has n = 2, so there are just these four. Which one is the cell
                // depends on its band; the test accepts a match with any.
                const bool found = Same(last[0], e.value) || Same(last[1], e.value) || Same(last[2], e.value)
                                   || Same(last[3], e.value);
                QVERIFY(found);
            }
    }

    void cuts_data()
    {
        QTest::addColumn<int>("rule"); // 0 hard, 1 soft, 2 keep, 3 drop
        QTest::addColumn<QString>("amount");
        QTest::newRow("hard 9") << 0 << "9";
        QTest::newRow("soft 4.5") << 1 << "4.5";
        QTest::newRow("keep 10 %") << 2 << "10";
        // Here the amount is a list of bands, read by BandSelection, while the other rows go
        // through Threshold::Parse.
        QTest::newRow("drop HH1, HL2") << 3 << "HH1,HL2";
    }
    // Each detail's value before the cut is the test's own; the costs add
    // up to the error of the picture the test's own inverse gives.
    void cuts()
    {
        QFETCH(int, rule);
        QFETCH(QString, amount);
        session::Session s(session::RandomPicture(16, 16, 77));
        Model model(s.picture);
        model.Forward(16, 16);
        model.Forward(8, 8);
        s.Click("HH");
        // The plane both levels left, kept as the expected value of each detail before the cut.
        const Model uncut = model;
        const std::string text = amount.toStdString();
        if (rule == 3) {
            // The selection is parsed against the bench's stack, so this has to follow the clicks
            // that made the levels HH1 and HL2 belong to.
            const auto sel = vantorel::BandSelection::Parse(text, 16, 16, s.bench.Stack);
            DropStep(s.bench, s.source, sel, vantorel::Base::Decimal, s.listings);
        } else {
            const auto kind = rule == 0 ? vantorel::ThresholdRule::Hard
                              : rule == 1 ? vantorel::ThresholdRule::Soft : vantorel::ThresholdRule::Keep;
            ThresholdStep(s.bench, s.source, vantorel::Threshold::Parse(kind, text), vantorel::Base::Decimal,
                          s.listings);
        }
        Model cut(s.picture);
        double costs = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                const Explanation e = vantorel::lab::Explain(s.bench, s.source.Pixels(), r, c);
                // Every cell of the 16 x 16 plane is overwritten with its explained value, so
                // after the loop this model holds the plane after the cut and none of the picture.
                cut.At(r, c) = e.value;
                QVERIFY(e.agrees);
                // Cuts apply to details only; the means of the last level must list none.
                if (!vantorel::lab::IsDetailBand(e.band)) {
                    QVERIFY(e.cuts.empty());
                    continue;
                }
                if (rule == 3 && e.cuts.empty())
                    continue; // a band the drop left
                // Under a threshold every detail lists one cut, even where the rule left its value
                // as it was.
                QCOMPARE(int(e.cuts.size()), 1);
                QVERIFY(Same(e.cuts[0].before, uncut.At(r, c)));
                QVERIFY(Same(e.cuts[0].after, e.value));
                // The shares can simply be added because the Haar patterns are orthogonal, so the
                // cross terms vanish. A change d in a level j coefficient moves 4^j pixels by d up
                // or down: at level 1, d = 8 adds 4 * 64 / 256 = 1 to the mean square error.
                costs += e.cuts[0].mseShare;
            }
        // Deepest level first: the 8 x 8 inverse restores the means that the 16 x 16 inverse then
        // reads.
        cut.Inverse(8, 8);
        cut.Inverse(16, 16);
        double mse = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                const double d = double(cut.At(r, c)) - double(s.picture.At(r, c));
                mse += d * d / 256.0;
            }
        // Without this a cut that changed nothing would pass the next check with 0 against 0.
        QVERIFY(mse > 0);
        // A relative tolerance, because the model's inverse rounds in single precision while the
        // costs are summed in double.
        QVERIFY2(std::fabs(costs - mse) <= 1e-6 * mse, qPrintable(QString("%1 vs %2").arg(costs).arg(mse)));
    }

    // Undoing the levels of a cut plane: each pixel names the coefficients
    // that came back together, as the test's plane held them.
    void reconstruction()
    {
        session::Session s(session::RandomPicture(8, 12, 5));
        Model model(s.picture);
        model.Forward(8, 12);
        model.Forward(4, 6);
        s.Click("HH");
        ThresholdStep(s.bench, s.source, vantorel::Threshold::Parse(vantorel::ThresholdRule::Hard, "20"),
                      vantorel::Base::Decimal, s.listings);
        // The model takes over the bench's plane after the cut, so this test checks only the
        // undoing. It has to happen before the UU clicks, which replace these values. The bench's
        // rows are CoefStride() apart, so the copy goes cell by cell.
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 12; ++c)
                model.At(r, c) = s.bench.CoefPlane[std::size_t(r) * s.bench.CoefStride() + std::size_t(c)];
        // Three stages are kept: two has both levels in place, one has level 2 undone, and model
        // ends as the rebuilt picture.
        const Model two = model;
        model.Inverse(4, 6);
        const Model one = model;
        model.Inverse(8, 12);
        s.Click("UU");
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 12; ++c) {
                const Explanation e = vantorel::lab::Explain(s.bench, s.source.Pixels(), r, c);
                QVERIFY(Same(e.value, model.At(r, c)));
                QVERIFY(e.agrees);
                QCOMPARE(int(e.inverses.size()), 2);
                // The inverses are listed in the order they ran, deepest first, so the last one
                // gives the pixel's value.
                const auto& deep = e.inverses[0];
                const auto& near = e.inverses[1];
                QCOMPARE(deep.undid, 2);
                QCOMPARE(near.undid, 1);
                QVERIFY(Same(near.value, e.value));
                QCOMPARE(near.mean.row, r / 2);
                // The mean comes from one, since undoing level 2 had just produced it. The details
                // come from two, where level 1's bands begin at row 4 and column 6. Pixel (5, 7)
                // reads its mean at (2, 3) and its details at (2, 9), (6, 3) and (6, 9).
                QVERIFY(Same(near.mean.value, one.At(r / 2, c / 2)));
                QVERIFY(Same(near.across.value, two.At(r / 2, 6 + c / 2)));
                QVERIFY(Same(near.down.value, two.At(4 + r / 2, c / 2)));
                QVERIFY(Same(near.diagonal.value, two.At(4 + r / 2, 6 + c / 2)));
                QVERIFY(Same(deep.mean.value, two.At(r / 4, c / 4)));
                // The deepest mean covers 4 x 4 pixels, and r / 4 * 4 finds its first row: pixel
                // (5, 7) belongs to the block that starts at (4, 4).
                QCOMPARE(e.source, (vantorel::lab::CellRect{r / 4 * 4, c / 4 * 4, 4, 4}));
                QCOMPARE(int(e.steps.size()), 2); // how the deepest mean was made
            }
    }

    void histories_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("clicks");
        // Each letter is one click: H applies a level, U undoes one, R resets. Here U comes with
        // no level to undo.
        QTest::newRow("an inverse that matched no level") << 6 << 6 << "U";
        QTest::newRow("it, then HAAR over it") << 6 << 6 << "UH";
        QTest::newRow("reset with the region left where it was") << 16 << 16 << "HHRH";
        QTest::newRow("reset after an inverse past the picture, then HAAR") << 5 << 7 << "URH";
        // The first H zeroes row 6 and column 10, which have no partner, so the replay has to
        // carry those zeros through both inverses.
        QTest::newRow("odd levels undone") << 7 << 11 << "HHUU";
        QTest::newRow("undo all, again") << 8 << 8 << "HHHUUUH";
    }
    // Every kind of history: the replay ends at the plane's value in every cell.
    void histories()
    {
        QFETCH(int, height);
        QFETCH(int, width);
        QFETCH(QString, clicks);
        session::Session s(session::RandomPicture(height, width, 9));
        s.Click(clicks.toStdString());
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c) {
                const Explanation e = vantorel::lab::Explain(s.bench, s.source.Pixels(), r, c);
                // There is no model here. The flag is the explanation's own comparison of its
                // replay with the plane, and the cell is named when it fails.
                QVERIFY2(e.agrees, qPrintable(QString("cell %1,%2").arg(r).arg(c)));
                QVERIFY(!vantorel::lab::ExplainText(e).empty());
            }
    }

    void handWorked_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("lines");
        // The 4 x 4 picture worked by hand (docs/guide.md): each line as a
        // student writes it.
        QTest::newRow("HL1 after two levels") << "HH" << 1 << 3
            << QStringList{"HL1, the left-minus-right differences of level 1, at (row 1, column 1) of the band",
                           "Its value: -5.25 on the listed scale.", "rows 2 to 3, columns 2 to 3 (2 x 2)",
                           "row 3:  (150 + 161) / 2 = 155.5  (150 - 161) / 2 = -5.5",
                           "(-5 + (-5.5)) / 2 = -5.25", "On the orthonormal scale: -10.5",
                           "cV1: the value is wavedec2(x, \"haar\", level=2)[2][1][1, 1]", "Its stored byte: 251",
                           "gives -5.25, the plane's value"};
        // The four 2 x 2 means are 35, 55, 115 and 135.25. Their rows give 45 and 125.125, whose
        // mean is 85.0625, that is 1361 / 16 over the whole picture; two levels make the
        // orthonormal value 4 times that.
        QTest::newRow("LL2") << "HH" << 0 << 0
            << QStringList{"(the listing rounds it to 85.06)", "(45 + 125.125) / 2 = 85.0625",
                           "On the orthonormal scale: 340.25", "cA2", "Its stored byte: 85"};
        // The cut drops two small details: 0.0625 at level 2 and 0.25 at level 1. The mean comes
        // back as 135.1875 instead of 135.25; minus -20.25 it is 155.4375, and minus -5.25 it is
        // 160.6875. That is 161 less the two dropped values.
        QTest::newRow("a pixel rebuilt after a cut") << "HHTUU" << 3 << 3
            << QStringList{"hard threshold 5 made it 0 from 0.0625", "155.4375 - (-5.25) = 160.6875",
                           "The source pixel of this cell: 161.", "gives 160.6875, the plane's value"};
    }
    void handWorked()
    {
        QFETCH(QString, clicks);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QStringList, lines);
        // Tens throughout, except that the last pixel is 161. That one step is what makes the
        // diagonal differences 0.25 and 0.0625 instead of 0.
        session::Session s(session::Picture(4, 4, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 161}));
        // T is this test's own mark for a hard threshold of 5, so a cut can stand at its exact
        // place between the clicks.
        for (const QChar c : clicks) {
            if (c == 'T')
                ThresholdStep(s.bench, s.source, vantorel::Threshold::Parse(vantorel::ThresholdRule::Hard, "5"),
                              vantorel::Base::Decimal, s.listings);
            else
                s.Click(std::string(1, c.toLatin1()));
        }
        const QString text = QString::fromStdString(
            vantorel::lab::ExplainText(vantorel::lab::Explain(s.bench, s.source.Pixels(), row, column)));
        // Each line only has to occur somewhere in the text, so other wording may be added around
        // it; a failure prints the line that was not found.
        for (const QString& line : lines)
            QVERIFY2(text.contains(line), qPrintable(line));
    }

    void refusals()
    {
        vantorel::Workbench empty;
        session::Picture p = session::RandomPicture(4, 4, 1);
        // A fresh workbench has no plane, so even cell (0, 0) is refused.
        QVERIFY_THROWS_EXCEPTION(vantorel::Refusal, vantorel::lab::Explain(empty, p.Rows(), 0, 0));
        session::Session s(session::RandomPicture(4, 6, 2));
        s.Click("H");
        // Taken before the refused calls, to show below that they neither change the plane's
        // generation nor add to the history.
        const auto generation = s.bench.Generation;
        const auto steps = s.bench.History.size();
        // One step past each side of the 4 x 6 picture: the first row and column too many, and -1
        // in both directions.
        for (const auto& [r, c] : {std::pair{4, 0}, {0, 6}, {-1, 0}, {0, -1}}) {
            try {
                vantorel::lab::Explain(s.bench, s.source.Pixels(), r, c);
                QFAIL("a cell outside the plane was explained");
            } catch (const vantorel::Refusal& e) {
                // The message is checked as well as the type, because the empty workbench above is
                // refused with the same exception.
                QVERIFY(std::string(e.what()).find("outside the plane") != std::string::npos);
            }
        }
        QCOMPARE(s.bench.Generation, generation);
        QCOMPARE(s.bench.History.size(), steps);
    }

    // The JSON reads back with the same numbers, strings escaped.
    void json()
    {
        session::Session s(session::RandomPicture(8, 8, 3));
        s.Click("HHH");
        // Three levels reduce 8 x 8 to bands of a single cell, so (1, 0), just below the last
        // mean, is the whole of LH3 and its source is the whole picture.
        const Explanation e = vantorel::lab::Explain(s.bench, s.source.Pixels(), 1, 0);
        const QByteArray text = QByteArray::fromStdString(vantorel::lab::ExplainJson(e));
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(text, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o["band"].toString(), QString("LH3"));
        QCOMPARE(o["level"].toInt(), 3);
        // The JSON number is read as a double and cast back, so the text must carry enough digits
        // to give the same float.
        QCOMPARE(float(o["value"].toDouble()), e.value);
        // The listed scale divides by 4 where the orthonormal one divides by 2, a factor of 2 for
        // each level: 2 * 2 * 2 = 8.
        QCOMPARE(o["orthonormal"].toDouble(), double(e.value) * 8);
        QCOMPARE(o["steps"].toArray().size(), 3);
        QCOMPARE(o["source"].toObject()["rows"].toInt(), 8);
        QCOMPARE(o["pywt"].toObject()["name"].toString(), QString("cH3"));
        // A quote, a backslash, two named control characters, one without a short escape, and a
        // letter outside ASCII.
        const std::string odd = "a \"b\" \\ c\n\t\x01 é";
        // The string is wrapped in an array so that the document has an array at its top, which
        // QJsonDocument can hold.
        const QByteArray quoted = QByteArray::fromStdString(std::string("[").append(vantorel::lab::JsonString(odd)).append("]"));
        QCOMPARE(QJsonDocument::fromJson(quoted).array()[0].toString(), QString::fromStdString(odd));
    }

    void shift_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("wrap");
        // Without a suffix the shift wraps, as with :wrap.
        QTest::newRow("right, wrapping") << "1,0" << 1 << 0 << true;
        QTest::newRow("down, edge") << "0,1:edge" << 0 << 1 << false;
        QTest::newRow("left and up, wrapping") << "-2,-1:wrap" << -2 << -1 << true;
        QTest::newRow("right 4, edge") << "4,2:edge" << 4 << 2 << false;
    }
    // Against the test's own move: (y, x) takes (y - dy, x - dx).
    void shift()
    {
        QFETCH(QString, text);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, wrap);
        const session::Picture p = session::RandomPicture(5, 6, 4);
        const auto shift = vantorel::lab::Shift::Parse(text.toStdString());
        const std::vector<std::uint8_t> moved = vantorel::lab::ShiftedLevels(p.Rows(), shift);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                int sy = y - dy, sx = x - dx;
                if (wrap) {
                    // The size is added first because % keeps the sign of a negative number in
                    // C++. One addition is enough, since the shifts are smaller than the picture:
                    // sy = -1 gives 4.
                    sy = (sy + 5) % 5;
                    sx = (sx + 6) % 6;
                } else {
                    // Clamping repeats the border: moved right by 4, columns 0 to 4 all take
                    // column 0 and column 5 takes column 1.
                    sy = std::clamp(sy, 0, 4);
                    sx = std::clamp(sx, 0, 5);
                }
                QCOMPARE(int(moved[std::size_t(y * 6 + x)]), int(p.At(sy, sx)));
            }
    }

    void shiftRefused_data()
    {
        QTest::addColumn<QString>("text");
        // This row and the next are well-formed text, refused only against the 5 x 6 picture; the
        // other three are bad as text.
        QTest::newRow("as wide as the picture") << "6,0";
        QTest::newRow("as high, upward") << "0,-5";
        QTest::newRow("no comma") << "1";
        QTest::newRow("not a number") << "a,1";
        QTest::newRow("an unknown edge") << "1,0:mirror";
    }
    void shiftRefused()
    {
        QFETCH(QString, text);
        const session::Picture p = session::RandomPicture(5, 6, 4);
        // Parsing and shifting stand in one expression, so a refusal from either passes, and the
        // test does not say which one refused.
        QVERIFY_THROWS_EXCEPTION(vantorel::Refusal,
                                 vantorel::lab::ShiftedLevels(p.Rows(), vantorel::lab::Shift::Parse(text.toStdString())));
    }
};

// The main it generates creates no application object, so a test added here cannot rely on one.
QTEST_APPLESS_MAIN(TestExplain)
#include "tst_explain.moc"
