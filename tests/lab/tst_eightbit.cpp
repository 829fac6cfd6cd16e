// The 8-bit reconstruction: floor(x + 1/2) clipped to 0..255, a table of
// values around each edge and each half, and its error beside the exact one.
#include "lab/EightBit.h"

#include <QtTest>

#include <cmath>
#include <limits>

// Pins the rounding and clipping of single floats with a table, then checks a whole picture and
// its error. Qt Test runs level once for each row of level_data, so a new edge case needs only a
// new row. error gives one picture to both calls, so the figures it expects are those of the
// rounded levels.
class TestEightBit : public QObject {
    Q_OBJECT
private slots:
    void level_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<int>("level");
        QTest::newRow("a whole level") << 17.0f << 17;
        QTest::newRow("just below a half") << 2.4999998f << 2;
        QTest::newRow("a half goes up") << 2.5f << 3;
        QTest::newRow("another half goes up (not to even)") << 3.5f << 4;
        QTest::newRow("just above a half") << 2.5000002f << 3;
        QTest::newRow("-0.5 rounds to 0") << -0.5f << 0;
        QTest::newRow("-0.6 clips to 0") << -0.6f << 0;
        QTest::newRow("-4 clips to 0, not 252") << -4.0f << 0;
        QTest::newRow("254.5 rounds to 255") << 254.5f << 255;
        QTest::newRow("270.6 clips to 255, not 14") << 270.6f << 255;
        QTest::newRow("255.49 stays 255") << 255.49f << 255;
        // 3e9 lies past the largest 32-bit int, 2147483647, so the clip has to come before a
        // conversion to int.
        QTest::newRow("a large value") << 3e9f << 255;
        QTest::newRow("a large negative value") << -3e9f << 0;
        QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 255;
        // NaN compares false with both bounds, so its result depends on how the clip is written;
        // this row fixes it at 0.
        QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0;
    }
    void level()
    {
        QFETCH(float, x);
        QFETCH(int, level);
        QCOMPARE(int(vantorel::lab::EightBitLevel(x)), level);
    }

    // Against a reference of 10, 20, 30, 40: the 8-bit picture 10, 21, 30,
    // 40 of 10.4, 20.5, 29.6, 40.
    void error()
    {
        const std::vector<float> x{10.4f, 20.5f, 29.6f, 40.0f};
        const std::vector<std::uint8_t> reference{10, 20, 30, 40};
        QCOMPARE(vantorel::lab::EightBitPicture(x), (std::vector<std::uint8_t>{10, 21, 30, 40}));
        const vantorel::ReconstructionError e = vantorel::lab::EightBitErrorOf(x, reference);
        // The levels miss by 0, 1, 0 and 0, hence 1 / 4; the unrounded floats would give (0.16 +
        // 0.25 + 0.16) / 4 = 0.1425.
        QCOMPARE(e.mse, 0.25);
        QCOMPARE(e.psnr, 10 * std::log10(255.0 * 255.0 / 0.25));
        QCOMPARE(e.maxAbsError, 1.0);
    }
};

QTEST_APPLESS_MAIN(TestEightBit)
#include "tst_eightbit.moc"
