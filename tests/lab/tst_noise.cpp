// The thresholds from the noise against computations from the bands' cells
// written here (the picture's own orthonormal transform in double,
// Orthonormal.h): σ̂ from the non-zero level-1 HH magnitudes, the universal
// threshold, BayesShrink per band (and a band zeroed whole), their effect
// on the plane, the per-band thresholds typed by the user, and each
// refusal's words.
#include "Orthonormal.h"
#include "lab/Noise.h"
#include "lab/PerBand.h"
#include "support/Session.h"
#include "workbench/Operations.h"
#include "lab/Steps.h"
#include "lab/Thresholds.h"
#include "workbench/Reconstruction.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <random>

using namespace vantorel;

namespace {

// A gray ramp with Gaussian noise of σ = `sigma`, rounded and clipped.
session::Picture Noisy(int h, int w, double sigma, std::uint32_t seed)
{
    // The fixed seed makes runs repeatable, but the standard leaves the algorithm of
    // normal_distribution to the library, so pixels may differ between toolchains. The tests
    // therefore work out what they expect from the picture itself.
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, sigma);
    std::vector<std::uint8_t> levels;
    // Cells go in row by row. The clamp comes before the cast because a double outside 0 to 255
    // has no defined conversion to a byte. At 64 x 64 the last corner's ramp is 40 + 189 + 126 =
    // 355, so that region clips to a flat 255.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            levels.push_back(std::uint8_t(std::clamp(std::floor(40 + 3 * r + 2 * c + noise(rng) + 0.5), 0.0, 255.0)));
    return session::Picture(h, w, levels);
}

// Takes a copy, so sorting leaves the caller's order alone. An even count averages the middle two:
// 4, 1, 3, 2 gives 2.5. The list must not be empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs f and hands back the words of its Refusal; another kind of exception passes through to
// QtTest. The fallback text contains none of the words that the rows of refusals_data() look for,
// so a call that refuses nothing fails there.
QString RefusalOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Refusal& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no refusal");
}

} // namespace

// QtTest runs a slot once for each row of the _data slot that shares its name. The slots share no
// state: each builds the pictures and sessions it needs.
class TestNoise : public QObject {
    Q_OBJECT
private slots:
    void thresholds_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("levels");
        QTest::addColumn<double>("given"); // 0: estimated
        // The last value is written 0.0 because QtTest wants the streamed type to match the
        // column, and a plain 0 would be an int.
        QTest::newRow("32, 2 levels, estimated") << 32 << 2 << 0.0;
        QTest::newRow("64, 3 levels, estimated") << 64 << 3 << 0.0;
        QTest::newRow("64, 4 levels, sigma 12") << 64 << 4 << 12.0;
        QTest::newRow("16, 1 level, sigma 2.5") << 16 << 1 << 2.5;
    }
    void thresholds()
    {
        QFETCH(int, size);
        QFETCH(int, levels);
        QFETCH(double, given);
        session::Session s(Noisy(size, size, 15, 3));
        s.Click(std::string(std::size_t(levels), 'H'));
        std::vector<double> x(s.picture.levels.begin(), s.picture.levels.end());
        ortho::Transform t = ortho::Forward(x, size, size, levels);

        // hh[0] is level 1, as the bands are indexed by j - 1. Exact zeros, such as clipped flat
        // areas give, would drag the median down: 0, 0, 0, 2, 4 has median 0, but 3 once the zeros
        // are left out.
        std::vector<double> hh1;
        for (const double v : t.hh[0])
            if (v != 0)
                hh1.push_back(std::fabs(v));
        // The division scales the median up by about 1.48, so a median of 6.745 gives a sigma of
        // about 10. Rows with a given sigma check this estimate too, before the given value
        // replaces it.
        const double estimate = Median(hh1) / 0.6744897501960817;
        const PlaneCopy plane = CopyPlane(s.bench);
        QCOMPARE(lab::EstimatedSigma(plane), estimate);
        const double sigma = given > 0 ? given : estimate;
        // The count under the logarithm is the whole picture's cells, not one band's. For 64 x 64
        // the factor is sqrt(2 ln 4096), about 4.079, so sigma 12 gives about 48.9.
        const double universal = sigma * std::sqrt(2 * std::log(double(size * size)));

        const std::vector<lab::NoiseRow> rows = lab::NoiseRowsOf(plane, sigma);
        QCOMPARE(int(rows.size()), 3 * levels);
        std::size_t i = 0;
        // This pins the order of the rows as well as their values: coarsest level first, then HL,
        // LH, HH, so two levels give HL2, LH2, HH2, HL1, LH1, HH1. The size check above keeps i in
        // range.
        for (int j = levels; j >= 1; --j)
            for (const auto& [name, band] : {std::pair("HL", &t.hl), std::pair("LH", &t.lh), std::pair("HH", &t.hh)}) {
                const lab::NoiseRow& row = rows[i++];
                QCOMPARE(QString::fromStdString(row.name), QStringLiteral("%1%2").arg(name).arg(j));
                QCOMPARE(row.sigma, sigma);
                QCOMPARE(row.universal, universal);
                double squares = 0;
                for (const double v : (*band)[std::size_t(j - 1)])
                    squares += v * v;
                // The band's mean square less the noise's variance, held at 0 when the noise is
                // the larger. With sigma 12, a mean square of 400 leaves 256, so the signal is 16
                // and T is 144 / 16 = 9; a mean square of 100 leaves 0 and T is infinite.
                const double signal
                    = std::sqrt(std::max(squares / double((*band)[std::size_t(j - 1)].size()) - sigma * sigma, 0.0));
                const double bayes = signal > 0 ? sigma * sigma / signal : INFINITY;
                // The equality test comes first for infinite thresholds: infinity minus infinity
                // is NaN, which would fail the tolerance. Finite values are held to a relative
                // 1e-12.
                QVERIFY2(bayes == row.bayes || std::fabs(bayes - row.bayes) < 1e-12 * bayes,
                         qPrintable(QStringLiteral("%1: %2, by hand %3").arg(QString::fromStdString(row.name))
                                        .arg(row.bayes, 0, 'g', 17).arg(bayes, 0, 'g', 17)));
            }
        const std::string csv = lab::NoiseCsv(rows);
        QCOMPARE(csv.substr(0, csv.find('\n')), std::string("band,sigma,universal,bayes"));
        // Counts the header and one line per band, the last line ended by a newline too: six bands
        // need seven.
        QCOMPARE(std::size_t(std::count(csv.begin(), csv.end(), '\n')), rows.size() + 1);
    }

    // Soft BayesShrink on the plane against soft thresholds of the
    // orthonormal coefficients done here, each band by its own T, and the
    // inverse in double: the same picture up to single precision.
    void bayesSoftDenoises()
    {
        session::Session s(Noisy(64, 64, 20, 8));
        s.Click("HHH");
        const PlaneCopy plane = CopyPlane(s.bench);
        const std::vector<lab::NoiseRow> rows = lab::NoiseRowsOf(plane, lab::EstimatedSigma(plane));
        // The rows are worked out before this step, since it rewrites the plane that they are
        // measured from.
        BandThresholdStep(s.bench, s.source, lab::BayesThresholds(rows), true, Base::Decimal, s.listings);

        std::vector<double> x(s.picture.levels.begin(), s.picture.levels.end());
        ortho::Transform t = ortho::Forward(x, 64, 64, 3);
        // Rows are found by name here, so this loop's order need not match theirs.
        for (int j = 1; j <= 3; ++j)
            for (const auto& [name, band] : {std::pair("HL", &t.hl), std::pair("LH", &t.lh), std::pair("HH", &t.hh)}) {
                const auto row = std::find_if(rows.begin(), rows.end(), [&](const lab::NoiseRow& r) {
                    return r.name == name + std::to_string(j);
                });
                QVERIFY(row != rows.end());
                // Shrinks the magnitude and keeps the sign: with T = 3, -5 becomes -2 and 2
                // becomes 0. An infinite T leaves 0 everywhere in the band.
                for (double& v : (*band)[std::size_t(j - 1)])
                    v = std::copysign(std::max(std::fabs(v) - row->bayes, 0.0), v);
            }
        const std::vector<double> want = ortho::Inverse(t);
        const std::vector<float> got = Reconstruction(CopyPlane(s.bench));
        // Pixels are compared, not coefficients, so the plane's own scale does not matter. The
        // tolerance is in gray levels.
        for (std::size_t i = 0; i < want.size(); ++i)
            QVERIFY2(std::fabs(double(got[i]) - want[i]) < 1e-4, qPrintable(QString::number(i)));
    }

    // A σ above every band's spread leaves no signal: each band is zeroed
    // whole (T infinite), hard or soft.
    void bandsWithoutSignalAreZeroed()
    {
        // Sigma 1000 is out of reach for two levels of byte pixels: a level-2 orthonormal detail
        // is at most 8 * 255 / 4 = 510 in magnitude, so no band's mean square comes near 1000
        // squared.
        session::Session s(Noisy(16, 16, 5, 1));
        s.Click("HH");
        const std::vector<lab::NoiseRow> rows = lab::NoiseRowsOf(CopyPlane(s.bench), 1000);
        for (const lab::NoiseRow& r : rows)
            QVERIFY(std::isinf(r.bayes));
        QVERIFY(lab::NoiseCsv(rows).find(",inf\n") != std::string::npos);
        const DetailCounts counts = ApplyBandThresholds(s.bench, lab::BayesThresholds(rows), false);
        QCOMPARE(counts.kept, std::uint64_t(0));
        // The 16 cells left out are the 4 x 4 means, which no band threshold touches.
        QCOMPARE(counts.zeroed, std::uint64_t(16 * 16 - 16));
    }

    // `what` reads as kind:argument, with the clicks as a third part for estimates. `words` need
    // only be a part of the message, so most rows give just the telling piece.
    void refusals_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("words");
        QTest::newRow("sigma 0") << "sigma:0" << "The noise's sigma must be a positive decimal number of gray levels, "
                                                 "such as 10 or 2.5: \"0\" is not one.";
        QTest::newRow("sigma negative") << "sigma:-3" << "\"-3\" is not one.";
        QTest::newRow("sigma with an exponent") << "sigma:1e2" << "\"1e2\" is not one.";
        QTest::newRow("sigma empty") << "sigma:" << "\"\" is not one.";
        QTest::newRow("estimate with no level") << "estimate:8x8:" << "the plane holds no Haar level";
        QTest::newRow("estimate with no HH1: one row") << "estimate:1x8:H" << "has no cell of it that is not 0";
        QTest::newRow("estimate of a flat picture") << "estimate:flat:H" << "has no cell of it that is not 0";
        QTest::newRow("band the plane lacks") << "bands:HH3=4"
                                              << "The plane has no detail band \"HH3\" to give a threshold: its "
                                                 "detail bands are HL1, LH1, HH1, HL2, LH2, HH2.";
        QTest::newRow("the means") << "bands:LL2=4" << "no detail band \"LL2\"";
        QTest::newRow("no equals sign") << "bands:HH1" << "\"HH1\" is not a band's threshold";
        QTest::newRow("negative T") << "bands:HH1=-2" << "cannot be negative";
        QTest::newRow("T not a number") << "bands:HL2=ten" << "must be a decimal number";
    }
    void refusals()
    {
        QFETCH(QString, what);
        QFETCH(QString, words);
        // split() keeps empty parts, which the rows rely on: "sigma:" still has a parts[1], and
        // "estimate:8x8:" a parts[2] that clicks nothing.
        const QStringList parts = what.split(QLatin1Char(':'));
        QString got;
        if (parts[0] == "sigma") {
            got = RefusalOf([&] { lab::ParseSigma(parts[1].toStdString()); });
        } else if (parts[0] == "estimate") {
            const bool flat = parts[1] == "flat";
            const int h = flat ? 8 : parts[1].section('x', 0, 0).toInt(), w = flat ? 8 : parts[1].section('x', 1).toInt();
            session::Session s(flat ? session::Picture(8, 8, std::vector<std::uint8_t>(64, 90))
                                    : session::RandomPicture(h, w, 2));
            s.Click(parts[2].toStdString());
            got = RefusalOf([&] { lab::EstimatedSigma(CopyPlane(s.bench)); });
        } else {
            session::Session s(session::RandomPicture(16, 16, 2));
            s.Click("HH");
            // Two levels are applied first, so HH3 is a well-formed name that this plane lacks.
            got = RefusalOf([&] { lab::ParseBandThresholds(parts[1].toStdString(), 16, 16, s.bench.Stack); });
        }
        QVERIFY2(got.contains(words), qPrintable(got));
    }

    // "band=T" pairs in any case and spacing; a band named twice takes its
    // last T; the bands not named keep their details.
    void bandsTyped()
    {
        session::Session s(session::RandomPicture(16, 16, 2));
        s.Click("HH");
        // Three pairs give two entries, and HL2 comes first although hh1 was typed before it.
        const std::vector<BandThreshold> t = lab::ParseBandThresholds(" hh1=2.5 , HL2 = 4,HH1=6", 16, 16, s.bench.Stack);
        QCOMPARE(t.size(), std::size_t(2));
        // The outer parentheses are needed: the macro would otherwise split its argument at the
        // comma inside the braces.
        QVERIFY((t[0].band == Band{BandKind::Across, 2}));
        QCOMPARE(t[0].threshold, 4.0);
        QVERIFY((t[1].band == Band{BandKind::Diagonal, 1}));
        QCOMPARE(t[1].threshold, 6.0);
        // Copied first because the thresholds are applied to the plane in place.
        const std::vector<float> before(s.bench.CoefPlane.begin(), s.bench.CoefPlane.end());
        ApplyBandThresholds(s.bench, t, false);
        const std::size_t stride = s.bench.CoefStride();
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) {
                const std::size_t i = std::size_t(r) * stride + std::size_t(c);
                // HH1 is the bottom right 8 x 8 quadrant. HL2 lies inside the top left one, in
                // rows 0 to 3 and columns 4 to 7.
                const bool hh1 = r >= 8 && c >= 8, hl2 = r < 4 && c >= 4 && c < 8;
                // The limits come to 3 for HH1 and 1 for HL2. Elsewhere the limit is 0, which no
                // magnitude is below, so those cells must be unchanged. The comparison is strict:
                // a detail equal to its limit stays.
                const double limit = hh1 ? 6.0 / 2 : hl2 ? 4.0 / 4 : 0.0; // T / 2^j in listed terms
                QCOMPARE(s.bench.CoefPlane[i], std::fabs(before[i]) < limit ? 0.0f : before[i]);
            }
    }
};

// Makes a main() without a Qt application object. The .moc include below is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestNoise)
#include "tst_noise.moc"
