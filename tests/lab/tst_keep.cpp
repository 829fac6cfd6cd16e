// The best N-term keep (keep=, "Keep largest %" ranked on the orthonormal
// scale) against a ranking written here: the picture's own orthonormal Haar
// transform in double (Orthonormal.h), K = ceil(P * N / 100) of its details
// by magnitude, every detail as large as the K-th kept, the rest zeroed,
// and the inverse in double. The program's plane after the keep, undone by
// its own inverse levels, must give the same PSNR; ties, K = 0 and P = 100
// have rows of their own. The listed-value keep stays last round's rule.
#include "Orthonormal.h"
#include "support/Session.h"
#include "lab/Thresholds.h"
#include "workbench/Reconstruction.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace vantorel;

namespace {

// Stripes of two gray levels: every detail of a level has one magnitude, so
// ties sit at every threshold.
session::Picture Stripes(int h, int w)
{
    std::vector<std::uint8_t> levels;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            levels.push_back(std::uint8_t((c % 3 == 0 ? 200 : 40) + (r % 2) * 10));
    return session::Picture(h, w, levels);
}

// A smooth ramp with noise: many magnitudes, few ties.
session::Picture Scene(int h, int w, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> levels;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            levels.push_back(std::uint8_t(std::clamp(int(60 + 2 * r + c + (rng() % 41)) - 20, 0, 255)));
    return session::Picture(h, w, levels);
}

} // namespace

class TestKeep : public QObject {
    Q_OBJECT
private slots:
    void bestTerms_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("levels");
        QTest::addColumn<QString>("percent");
        QTest::newRow("scene 32, 3 levels, 10%") << "scene" << 32 << 3 << "10";
        QTest::newRow("scene 32, 3 levels, 1%") << "scene" << 32 << 3 << "1";
        QTest::newRow("scene 64, 4 levels, 5%") << "scene" << 64 << 4 << "5";
        QTest::newRow("scene 64, 5 levels, 37.5%") << "scene" << 64 << 5 << "37.5";
        QTest::newRow("scene 16, 1 level, 50%") << "scene" << 16 << 1 << "50";
        QTest::newRow("K = 0: the means alone") << "scene" << 32 << 2 << "0";
        QTest::newRow("P = 100: the picture back") << "scene" << 32 << 3 << "100";
        QTest::newRow("ties: stripes, 2 levels, 10%") << "stripes" << 24 << 2 << "10";
        QTest::newRow("ties: stripes, 3 levels, 40%") << "stripes" << 24 << 3 << "40";
    }
    void bestTerms()
    {
        QFETCH(QString, picture);
        QFETCH(int, size);
        QFETCH(int, levels);
        QFETCH(QString, percent);
        session::Session s(picture == "stripes" ? Stripes(size, size) : Scene(size, size, 5));
        s.Click(std::string(std::size_t(levels), 'H'));

        // The ranking here: orthonormal magnitudes, K-th largest, ties kept.
        std::vector<double> x(s.picture.levels.begin(), s.picture.levels.end());
        ortho::Transform t = ortho::Forward(x, size, size, levels);
        std::vector<double> magnitudes;
        ortho::ForEachDetail(t, [&](double& v, int) { magnitudes.push_back(std::fabs(v)); });
        const double p = percent.toDouble();
        const auto k = std::size_t(std::ceil(p * double(magnitudes.size()) / 100 - 1e-9));
        std::sort(magnitudes.begin(), magnitudes.end(), std::greater<double>());
        const double threshold = k > 0 ? magnitudes[k - 1] : INFINITY;
        std::uint64_t kept = 0;
        ortho::ForEachDetail(t, [&](double& v, int) {
            if (std::fabs(v) < threshold)
                v = 0;
            else
                ++kept;
        });
        const double want = ortho::Psnr(ortho::Inverse(t), s.picture.levels);

        const Threshold keep = Threshold::Parse(ThresholdRule::Keep, percent.toStdString(), ValueScale::Orthonormal);
        const DetailCounts counts = ApplyThreshold(s.bench, keep);
        QCOMPARE(counts.wanted, std::uint64_t(k));
        QCOMPARE(counts.kept, kept);
        QCOMPARE(counts.threshold, threshold);
        const ReconstructionError got = ErrorOf(Reconstruction(CopyPlane(s.bench)), s.picture.levels);
        if (std::isinf(want))
            QVERIFY(std::isinf(got.psnr));
        else
            QVERIFY2(std::fabs(got.psnr - want) < 1e-9, qPrintable(QStringLiteral("%1 dB, by hand %2 dB")
                                                                    .arg(got.psnr, 0, 'g', 17)
                                                                    .arg(want, 0, 'g', 17)));
        if (picture == "stripes" && k > 0)
            QVERIFY2(kept > k, "the stripes tie at the threshold");
    }

    // The listed-value keep ranks the listed values: at three levels it
    // keeps fewer of the coarse details than the best N-term keep, and its
    // PSNR is not higher.
    void listedKeepIsLastRoundsRule()
    {
        session::Session best(Scene(32, 32, 9)), listed(Scene(32, 32, 9));
        best.Click("HHH");
        listed.Click("HHH");
        std::vector<float> magnitudes;
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c)
                if (r >= 4 || c >= 4)
                    magnitudes.push_back(std::fabs(listed.bench.CoefPlane[std::size_t(r) * listed.bench.CoefStride()
                                                                          + std::size_t(c)]));
        std::sort(magnitudes.begin(), magnitudes.end(), std::greater<float>());
        const std::size_t k = (10 * magnitudes.size() + 99) / 100;
        const DetailCounts l
            = ApplyThreshold(listed.bench, Threshold::Parse(ThresholdRule::Keep, "10", ValueScale::Listed));
        QCOMPARE(l.threshold, double(magnitudes[k - 1]));
        ApplyThreshold(best.bench, Threshold::Parse(ThresholdRule::Keep, "10", ValueScale::Orthonormal));
        const double bestPsnr = ErrorOf(Reconstruction(CopyPlane(best.bench)), best.picture.levels).psnr;
        const double listedPsnr = ErrorOf(Reconstruction(CopyPlane(listed.bench)), listed.picture.levels).psnr;
        QVERIFY2(bestPsnr > listedPsnr, qPrintable(QStringLiteral("%1 against %2").arg(bestPsnr).arg(listedPsnr)));
    }

    // Hard and soft on the orthonormal scale: a detail of level j against
    // T as 2^j |v|, soft moving it by T / 2^j, written here cell by cell.
    void orthonormalThresholds_data()
    {
        QTest::addColumn<bool>("soft");
        QTest::addColumn<QString>("amount");
        QTest::newRow("hard 20") << false << "20";
        QTest::newRow("hard 7.5") << false << "7.5";
        QTest::newRow("soft 20") << true << "20";
        QTest::newRow("soft 3.25") << true << "3.25";
    }
    void orthonormalThresholds()
    {
        QFETCH(bool, soft);
        QFETCH(QString, amount);
        session::Session s(Scene(16, 16, 3));
        s.Click("HHH");
        std::vector<float> want(s.bench.CoefPlane.begin(), s.bench.CoefPlane.end());
        const double t = amount.toDouble();
        const std::size_t stride = s.bench.CoefStride();
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                int level = 1;
                while (level < 3 && r < (16 >> level) && c < (16 >> level))
                    ++level;
                if (r < 2 && c < 2)
                    continue; // LL3
                float& v = want[std::size_t(r) * stride + std::size_t(c)];
                const double u = std::ldexp(double(v), level);
                if (soft) {
                    const double shrunk = std::max(std::fabs(u) - t, 0.0) / std::ldexp(1.0, level);
                    v = shrunk > 0 ? float(std::copysign(shrunk, double(v))) : 0.0f;
                } else if (std::fabs(u) < t) {
                    v = 0;
                }
            }
        ApplyThreshold(s.bench, Threshold::Parse(soft ? ThresholdRule::Soft : ThresholdRule::Hard,
                                                 amount.toStdString(), ValueScale::Orthonormal));
        for (std::size_t i = 0; i < want.size(); ++i)
            QCOMPARE(s.bench.CoefPlane[i], want[i]);
    }
};

QTEST_APPLESS_MAIN(TestKeep)
#include "tst_keep.moc"
