// The curve and the threshold sweep from sums over the details
// (lab/ErrorSums.h) against a full reconstruction per point: the rule
// applied to a copy of the plane by ApplyThreshold or ApplyBandThresholds,
// undone by the program's inverse levels, compared by ErrorOf. Every kind of
// plane: even and odd sizes, 1 to 5 levels, each rule (the best N-term
// keep, the listed-value keep, hard and soft), against the opened picture
// and against another picture, and a plane a soft threshold already changed
// (where the sums are not exact and the points are reconstructed).
#include "lab/Curve.h"
#include "lab/ErrorSums.h"
#include "lab/Sweep.h"
#include "support/Session.h"

#include <QtTest>

#include <cmath>

using namespace vantorel;

namespace {

bool Close(double a, double b)
{
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(b), 1e-300) || a == b;
}

#define COMPARE_CLOSE(a, b)                                                                                            \
    QVERIFY2(Close((a), (b)), qPrintable(QStringLiteral(#a " = %1, reconstructed %2").arg(a, 0, 'g', 17).arg(b, 0, 'g', 17)))

std::vector<BandThreshold> Everywhere(const PlaneCopy& plane, double t)
{
    std::vector<BandThreshold> bands;
    for (const BandBlock& b : DetailCellsOf(plane.height, plane.width, plane.stack).blocks)
        bands.push_back({b.band, t});
    return bands;
}

} // namespace

class TestSums : public QObject {
    Q_OBJECT
private slots:
    void pointsAsReconstructed_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("levels");
        QTest::addColumn<bool>("other");     // against another picture
        QTest::addColumn<QString>("before"); // a rule applied to the plane first
        for (const auto& [h, w] : {std::pair(32, 32), std::pair(48, 40), std::pair(37, 23), std::pair(31, 45)})
            for (int levels = 1; levels <= 5; ++levels)
                for (const bool other : {false, true})
                    QTest::addRow("%dx%d, %d levels%s", h, w, levels, other ? ", another reference" : "")
                        << h << w << levels << other << "";
        QTest::newRow("after a hard threshold") << 32 << 32 << 3 << true << "hard";
        QTest::newRow("after a soft threshold: reconstructed") << 32 << 32 << 3 << false << "soft";
        QTest::newRow("odd, after a soft threshold, another reference") << 37 << 23 << 2 << true << "soft";
    }
    void pointsAsReconstructed()
    {
        QFETCH(int, height);
        QFETCH(int, width);
        QFETCH(int, levels);
        QFETCH(bool, other);
        QFETCH(QString, before);
        session::Session s(session::RandomPicture(height, width, std::uint32_t(height * 7 + width + levels)));
        s.Click(std::string(std::size_t(levels), 'H'));
        if (before == "hard")
            ApplyThreshold(s.bench, Threshold::Parse(ThresholdRule::Hard, "30", ValueScale::Orthonormal));
        if (before == "soft")
            ApplyThreshold(s.bench, Threshold::Parse(ThresholdRule::Soft, "3.3", ValueScale::Orthonormal));
        const PlaneCopy plane = CopyPlane(s.bench);
        const std::vector<std::uint8_t> reference
            = other ? session::RandomPicture(height, width, 99).levels : s.picture.levels;
        // The sums are taken wherever they are exact: planes of an 8-bit
        // picture and its hard thresholds.
        QCOMPARE(lab::ThresholdSums::Prepare(plane, reference, ValueScale::Orthonormal).has_value(),
                 before != "soft");

        const std::vector<std::string> keeps{"100", "50", "20", "10", "5", "2", "1", "0.5", "0"};
        for (const ValueScale scale : {ValueScale::Orthonormal, ValueScale::Listed}) {
            const std::vector<CurvePoint> curve = lab::CompressionCurve(plane, reference, keeps, scale);
            QCOMPARE(curve.size(), keeps.size());
            for (std::size_t i = 0; i < keeps.size(); ++i) {
                PlaneCopy work = plane;
                const DetailCounts counts
                    = ApplyThreshold(work, Threshold::Parse(ThresholdRule::Keep, keeps[i], scale));
                std::uint64_t zeros = 0;
                for (std::int32_t r = 0; r < height; ++r)
                    for (std::int32_t c = 0; c < width; ++c)
                        zeros += work.At(r, c) == 0.0f;
                const ReconstructionError e = ErrorOf(Reconstruction(std::move(work)), reference);
                QCOMPARE(curve[i].threshold, counts.threshold);
                QCOMPARE(curve[i].kept, counts.kept);
                COMPARE_CLOSE(curve[i].zerosPercent, 100.0 * double(zeros) / double(height * width));
                COMPARE_CLOSE(curve[i].energyPercent, counts.energyKeptPercent);
                COMPARE_CLOSE(curve[i].error.mse, e.mse);
                COMPARE_CLOSE(curve[i].error.psnr, e.psnr);
            }
        }

        // The sweep's own T (steps of 1.75, three significant bits, up to
        // 40.25 >= 4 sigma), and T of many bits, whose soft points are
        // reconstructed.
        std::vector<double> thresholds = lab::SweepThresholds(9.75);
        QVERIFY(thresholds.size() >= 21);
        QCOMPARE(thresholds[1], 1.75);
        QVERIFY(thresholds.back() >= 39.0 && thresholds[thresholds.size() - 2] < 39.0);
        thresholds.insert(thresholds.end(), {3.3, 10.1, 0.1});
        if (const auto sums = lab::ThresholdSums::Prepare(plane, reference, ValueScale::Orthonormal)) {
            QVERIFY(sums->SoftExact(thresholds[1]) && sums->SoftExact(thresholds[20]));
            QVERIFY(!sums->SoftExact(3.3));
        }
        const std::vector<lab::SweepRow> rows = lab::ThresholdSweep(plane, reference, thresholds);
        QCOMPARE(rows.size(), thresholds.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].threshold, thresholds[i]);
            for (const bool soft : {false, true}) {
                PlaneCopy work = plane;
                ApplyBandThresholds(work, Everywhere(plane, thresholds[i]), soft);
                const ReconstructionError e = ErrorOf(Reconstruction(std::move(work)), reference);
                const ReconstructionError& got = soft ? rows[i].soft : rows[i].hard;
                COMPARE_CLOSE(got.mse, e.mse);
                COMPARE_CLOSE(got.psnr, e.psnr);
            }
        }
        const std::string csv = lab::SweepCsv(rows);
        QCOMPARE(csv.substr(0, csv.find('\n')), std::string("threshold,hard_mse,hard_psnr_db,soft_mse,soft_psnr_db"));
        const std::size_t best = lab::BestSoftRow(rows);
        for (const lab::SweepRow& r : rows)
            QVERIFY(r.soft.psnr <= rows[best].soft.psnr);
    }

    // Eight levels of an 8-bit picture: steps of 2^-16 leave 8 bits beside
    // them in a float, fewer than the inverse's sums need, so the points are
    // reconstructed (and still those of a reconstruction).
    void tooManyLevelsAreReconstructed()
    {
        session::Session s(session::RandomPicture(256, 256, 4));
        s.Click("HHHHHHHH");
        const PlaneCopy plane = CopyPlane(s.bench);
        QVERIFY(!lab::ThresholdSums::Prepare(plane, s.picture.levels, ValueScale::Orthonormal));
        const std::vector<std::string> keeps{"10"};
        const CurvePoint p = lab::CompressionCurve(plane, s.picture.levels, keeps, ValueScale::Orthonormal).at(0);
        PlaneCopy work = plane;
        ApplyThreshold(work, Threshold::Parse(ThresholdRule::Keep, "10", ValueScale::Orthonormal));
        QCOMPARE(p.error.mse, ErrorOf(Reconstruction(std::move(work)), s.picture.levels).mse);
    }
};

QTEST_APPLESS_MAIN(TestSums)
#include "tst_sums.moc"
