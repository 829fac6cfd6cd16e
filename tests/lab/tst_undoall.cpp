// "Undo all levels": on sizes the levels halve exactly, the same planes,
// bytes, listing and region as one -HAAR per level, bit for bit; on odd
// sizes the picture Reconstruction gives, which is the opened picture on
// every pixel that no zeroed line reaches (the strips found here from the
// levels' blocks), where -HAAR's doubling scrambles it; a level stack left
// empty; and the refusal when there is no level.
#include "lab/Scales.h"
#include "support/Session.h"
#include "workbench/Operations.h"
#include "lab/Statistics.h"
#include "lab/Thresholds.h"
#include "workbench/Reconstruction.h"

#include <QtTest>

#include <cstring>

using namespace vantorel;

namespace {

void UndoAll(session::Session& s)
{
    UndoAllStep(s.bench, s.source, Base::Decimal, s.listings);
}

std::vector<float> PictureArea(const Workbench& b)
{
    std::vector<float> out;
    for (int r = 0; r < b.ImageHeight; ++r)
        for (int c = 0; c < b.ImageWidth; ++c)
            out.push_back(b.CoefPlane[std::size_t(r) * b.CoefStride() + std::size_t(c)]);
    return out;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

class TestUndoAll : public QObject {
    Q_OBJECT
private slots:
    void evenSizes_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("keep"); // a best N-term keep of 5% first
        for (int levels = 1; levels <= 4; ++levels)
            QTest::addRow("16x16, %d levels", levels) << 16 << 16 << levels << false;
        QTest::newRow("24x40, 3 levels") << 24 << 40 << 3 << false;
        QTest::newRow("32x32, 5 levels, after keep 5%") << 32 << 32 << 5 << true;
        QTest::newRow("8x16, 3 levels, after keep 5%") << 8 << 16 << 3 << true;
    }
    void evenSizes()
    {
        QFETCH(int, height);
        QFETCH(int, width);
        QFETCH(int, levels);
        QFETCH(bool, keep);
        session::Session all(session::RandomPicture(height, width, 3)), one(session::RandomPicture(height, width, 3));
        const std::string haars(std::size_t(levels), 'H');
        all.Click(haars);
        one.Click(haars);
        if (keep) {
            const Threshold t = Threshold::Parse(ThresholdRule::Keep, "5", ValueScale::Orthonormal);
            ApplyThreshold(all.bench, t);
            ApplyThreshold(one.bench, t);
        }
        QVERIFY(NextInverseUndoesLastLevel(all.bench));
        UndoAll(all);
        one.Click(std::string(std::size_t(levels), 'U'));
        QVERIFY(std::memcmp(all.bench.CoefPlane.data(), one.bench.CoefPlane.data(),
                            all.bench.CoefPlane.size() * sizeof(float)) == 0);
        QVERIFY(std::memcmp(all.bench.GrayPlane.data(), one.bench.GrayPlane.data(), all.bench.GrayPlane.size()) == 0);
        QCOMPARE(all.listings.texts.back(), one.listings.texts.back());
        QCOMPARE(all.bench.RegionRows, one.bench.RegionRows);
        QCOMPARE(all.bench.RegionCols, one.bench.RegionCols);
        QVERIFY(all.bench.Stack == one.bench.Stack);
        QVERIFY(all.bench.Stack.levels.empty());
        if (!keep)
            for (int i = 0; i < height * width; ++i)
                QCOMPARE(all.bench.GrayPlane[std::size_t(i)], all.picture.levels[std::size_t(i)]);
    }

    void oddSizes_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("clicks");
        QTest::newRow("37x23, 1 level") << 37 << 23 << "H";
        QTest::newRow("37x23, 3 levels") << 37 << 23 << "HHH";
        QTest::newRow("37x23, 4 levels") << 37 << 23 << "HHHH";
        QTest::newRow("31x45, 2 levels") << 31 << 45 << "HH";
        QTest::newRow("303x384's shape, 3 levels") << 303 << 384 << "HHH";
        // -HAAR twice after three levels: the second mixes bands (an inverse
        // that undid no level), which Undo all levels undoes first.
        QTest::newRow("37x23, 3 levels, -HAAR twice") << 37 << 23 << "HHHUU";
        // Blocks of one row or column have no pairs: the level zeroed them
        // whole, and -HAAR over them changes nothing and undoes nothing.
        QTest::newRow("9x1, 1 level") << 9 << 1 << "H";
        QTest::newRow("1x9, 1 level") << 1 << 9 << "H";
        QTest::newRow("5x7, 3 levels: the last over 1 x 1") << 5 << 7 << "HHH";
        QTest::newRow("8x8, 4 levels: the mean zeroed") << 8 << 8 << "HHHH";
    }
    void oddSizes()
    {
        QFETCH(int, height);
        QFETCH(int, width);
        QFETCH(QString, clicks);
        session::Session s(session::RandomPicture(height, width, 5));
        s.Click(clicks.toStdString());
        // Every level made zeroed its lines, also one undone since.
        const LevelStack stack = LevelStack::Halving(height, width, std::int32_t(clicks.count(QLatin1Char('H'))));
        const std::vector<float> want = Reconstruction(CopyPlane(s.bench));
        const std::size_t listed = s.listings.texts.size();
        UndoAll(s);
        QVERIFY(SameBits(PictureArea(s.bench), want));
        QCOMPARE(s.listings.texts.size(), listed + 1);
        QCOMPARE(s.bench.RegionRows, height);
        QCOMPARE(s.bench.RegionCols, width);
        QVERIFY(s.bench.Stack.levels.empty());
        QVERIFY(s.bench.Stack.pastInverses.empty());

        // A zeroed line of level k (k - 1 levels above it) reaches 2^(k-1)
        // rows or columns of the picture; every other pixel is the picture's.
        std::vector<bool> reached(std::size_t(height * width), false);
        for (std::size_t k = 1; k <= stack.levels.size(); ++k) {
            const LevelBlock b = stack.levels[k - 1];
            const int spread = 1 << (k - 1);
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < width; ++c)
                    if ((b.rows % 2 && r / spread == b.rows - 1 && c / spread < b.cols)
                        || (b.cols % 2 && c / spread == b.cols - 1 && r / spread < b.rows))
                        reached[std::size_t(r * width + c)] = true;
        }
        const std::vector<float> got = PictureArea(s.bench);
        int exact = 0;
        for (int i = 0; i < height * width; ++i)
            if (!reached[std::size_t(i)]) {
                QCOMPARE(got[std::size_t(i)], float(s.picture.levels[std::size_t(i)]));
                ++exact;
            }
        QVERIFY(exact < height * width);
        for (int i = 0; i < height * width; ++i)
            QCOMPARE(s.bench.GrayPlane[std::size_t(i)], std::uint8_t(std::int64_t(got[std::size_t(i)]) & 0xFF));

        // What the levels zeroed stays in the statistics: with the picture
        // given back, its rows still add up to the opened picture's energy.
        double energy = 0, picture = 0;
        for (const BandStatistics& row : StatisticsOf(CopyPlane(s.bench)))
            energy += row.energy;
        for (const std::uint8_t v : s.picture.levels)
            picture += double(v) * double(v);
        QCOMPARE(energy, picture);
    }

    // On odd sizes a -HAAR after the last level's own undo doubles the
    // region past the level's pairs: the window warns before it.
    void inverseThatWillNotGiveThePictureBack()
    {
        session::Session s(session::RandomPicture(37, 23, 5));
        QVERIFY(!NextInverseUndoesLastLevel(s.bench)); // no level
        s.Click("HHH");
        QVERIFY(NextInverseUndoesLastLevel(s.bench)); // 9 x 5 undone over 8 x 4
        s.Click("U");
        QVERIFY(!NextInverseUndoesLastLevel(s.bench)); // 16 x 8 is not 18 x 10
        s.Click("HHHR");
        QVERIFY(!NextInverseUndoesLastLevel(s.bench)); // after reset: no level
    }

    void refusedWithoutALevel_data()
    {
        QTest::addColumn<QString>("clicks");
        QTest::newRow("just opened") << "";
        QTest::newRow("after reset") << "HHR";
        QTest::newRow("every level undone") << "HHUU";
        QTest::newRow("an inverse that undid no level alone") << "U";
    }
    void refusedWithoutALevel()
    {
        QFETCH(QString, clicks);
        session::Session s(session::RandomPicture(8, 8, 1));
        s.Click(clicks.toStdString());
        const std::vector<float> before(s.bench.CoefPlane.begin(), s.bench.CoefPlane.end());
        const std::size_t listed = s.listings.texts.size();
        const LevelStack stack = s.bench.Stack;
        const std::int32_t rows = s.bench.RegionRows;
        QString words;
        try {
            UndoAll(s);
        } catch (const Refusal& e) {
            words = QString::fromUtf8(e.what());
        }
        QCOMPARE(words, QStringLiteral("There is no level to undo: the plane holds no Haar level. \"Undo all levels\" "
                                       "undoes the levels that \"HAAR\" made."));
        QVERIFY(std::equal(before.begin(), before.end(), s.bench.CoefPlane.begin()));
        QCOMPARE(s.listings.texts.size(), listed);
        QVERIFY(s.bench.Stack == stack);
        QCOMPARE(s.bench.RegionRows, rows);
    }

    void refusedBeforeAPicture()
    {
        Workbench bench;
        session::Picture p = session::RandomPicture(2, 2, 1);
        session::Source source(p);
        session::KeptListings sink;
        QVERIFY_THROWS_EXCEPTION(Refusal, UndoAllStep(bench, source, Base::Decimal, sink));
    }
};

QTEST_APPLESS_MAIN(TestUndoAll)
#include "tst_undoall.moc"
