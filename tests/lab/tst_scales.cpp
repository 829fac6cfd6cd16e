// The factor from the listed scale to the orthonormal one, cell by cell: a
// level-j detail and the means of n levels, against the powers of two an
// orthonormal Haar level gives (each level multiplies a block's values by 2
// on that scale: (p + q) / sqrt 2 along each of the two directions).
#include "lab/Scales.h"

#include <QtTest>

using vantorel::Band;
using vantorel::BandKind;

class TestScales : public QObject {
    Q_OBJECT
private slots:
    void factor_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("factor");
        QTest::addColumn<bool>("detail");
        QTest::newRow("HL1") << int(BandKind::Across) << 1 << 2.0 << true;
        QTest::newRow("LH2") << int(BandKind::Down) << 2 << 4.0 << true;
        QTest::newRow("HH5") << int(BandKind::Diagonal) << 5 << 32.0 << true;
        QTest::newRow("LL3") << int(BandKind::Means) << 3 << 8.0 << false;
        QTest::newRow("picture") << int(BandKind::Picture) << 0 << 1.0 << false;
        QTest::newRow("zeroed by level 2") << int(BandKind::Zeroed) << 2 << 1.0 << false;
        QTest::newRow("past inverse") << int(BandKind::PastInverse) << 0 << 1.0 << false;
    }
    void factor()
    {
        QFETCH(int, kind);
        QFETCH(int, level);
        QFETCH(double, factor);
        QFETCH(bool, detail);
        const Band band{BandKind(kind), level};
        // sqrt(2) per direction and level, squared: 2 per level.
        double expected = 1;
        if (detail || BandKind(kind) == BandKind::Means)
            for (int i = 0; i < level; ++i)
                expected *= std::sqrt(2.0) * std::sqrt(2.0);
        QCOMPARE(vantorel::lab::OrthonormalFactor(band), expected);
        QCOMPARE(vantorel::lab::OrthonormalFactor(band), factor);
        QCOMPARE(vantorel::lab::IsDetailBand(band), detail);
    }
};

QTEST_APPLESS_MAIN(TestScales)
#include "tst_scales.moc"
