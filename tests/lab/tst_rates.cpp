// What a picture costs in bits, against counts done here: the dead-zone
// quantizer's symbols and values, the zeroth-order entropy and a band's
// bits, the symbol counts of one pass against those of the magnitudes'
// histogram at many steps, the rate of the plane band by band against an
// orthonormal Haar level written here, the quantize click, the curves'
// steps and their interpolation, the comparison's lossless 5/3, and the
// message of every input the lab refuses.
#include "lab/Compare.h"
#include "lab/Entropy.h"
#include "lab/Quantizer.h"
#include "lab/RateDistortion.h"
#include "lab/RateFiles.h"
#include "lab/Workers.h"
#include "support/Session.h"
#include "workbench/Operations.h"
#include "lab/Steps.h"
#include "workbench/Reconstruction.h"

#include <QTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <random>

using namespace vantorel;
using namespace vantorel::lab;

namespace {

// -sum p log2 p of the values' counts, from a map.
template <class T> double EntropyOf(const std::vector<T>& symbols)
{
    // Keyed by value, so 0.0 and -0.0, which compare equal, share one count. An empty input leaves
    // the map empty and the result 0 with no division by the size.
    std::map<T, double> counts;
    for (const T s : symbols)
        counts[s] += 1;
    double h = 0;
    for (const auto& [s, c] : counts) {
        // A value is in the map only if it was seen, so p is above 0 and its logarithm is finite.
        // Four symbols a, a, b, c give 0.5 * 1 + 0.25 * 2 + 0.25 * 2 = 1.5 bits.
        const double p = c / double(symbols.size());
        h -= p * std::log2(p);
    }
    return h;
}

// The magnitude is floored and the sign put back, so the cells are symmetric about 0 and the zero
// cell, from -step to step, is twice as wide as the others. For c = -1.2 and step 0.5, 2.4 floors
// to 2 and the symbol is -2.
std::int64_t SymbolOf(double c, double step)
{
    // There is no saturation here: a quotient beyond 64 bits would make the cast below undefined,
    // so callers must keep c / step in range.
    const double q = std::floor(std::fabs(c) / step);
    return std::int64_t(c < 0 ? -q : q);
}

// Entropy depends on the counts and not on which symbol has which, so two sets of counts are
// compared in sorted order. The vector is taken by value, which leaves the caller's own order
// alone.
std::vector<std::uint64_t> Sorted(std::vector<std::uint64_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// A smooth picture with texture: what a course's photograph is like.
session::Picture Scene(int h, int w)
{
    // The fixed seed gives the same texture on each run, so a failing rate can be reproduced.
    std::mt19937 rng(7);
    std::vector<std::uint8_t> levels;
    // Row by row, as the picture stores its levels. The waves span 48 to 208 and the noise adds -4
    // to 4, so values stay within 44 and 212 and the clamp only guards a change of these
    // constants. The cast drops the fraction.
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            levels.push_back(std::uint8_t(std::clamp(
                128.0 + 80 * std::sin(r * 0.11) * std::cos(c * 0.07) + double(rng() % 9) - 4.0, 0.0, 255.0)));
    return session::Picture(h, w, levels);
}

} // namespace

// Qt Test runs each private slot, and one with a matching _data slot once per row of its table.
// The class has no fields, so a slot builds its own input and can be run alone.
class TestRates : public QObject {
    Q_OBJECT
private slots:
    // Each row holds a value, a step, the symbol expected and the value that symbol stands for,
    // written as literals so that they also check the formula in quantizer().
    void quantizer_data()
    {
        QTest::addColumn<double>("c");
        QTest::addColumn<double>("step");
        QTest::addColumn<qint64>("q");
        QTest::addColumn<double>("back");
        // 15.9 / 16 is just below 1 and floors to 0; the dead zone gives back 0 and not the middle
        // of a cell.
        QTest::newRow("inside the dead zone") << 15.9 << 16.0 << qint64(0) << 0.0;
        QTest::newRow("negative inside the dead zone") << -15.9 << 16.0 << qint64(0) << 0.0;
        // A boundary belongs to the cell farther from zero: 32 / 16 is exactly 2, the cell runs
        // from 32 up to 48, and its middle is 40.
        QTest::newRow("on a boundary") << 32.0 << 16.0 << qint64(2) << 40.0;
        QTest::newRow("negative on a boundary") << -16.0 << 16.0 << qint64(-1) << -24.0;
        // 7.6 / 2.5 = 3.04 gives symbol 3, and 3.5 * 2.5 = 8.75.
        QTest::newRow("step 2.5") << 7.6 << 2.5 << qint64(3) << 8.75;
        QTest::newRow("negative step 0.5") << -1.2 << 0.5 << qint64(-2) << -1.25;
        QTest::newRow("zero") << 0.0 << 1.0 << qint64(0) << 0.0;
        QTest::newRow("minus zero") << -0.0 << 1.0 << qint64(0) << 0.0;
        // At step 1 the symbol is the integer itself, yet the value given back is still the middle
        // of its cell, half a step farther from zero.
        QTest::newRow("integer at step 1: itself") << -37.0 << 1.0 << qint64(-37) << -37.5;
        QTest::newRow("just below 2^52") << 4503599627370495.5 << 1.0 << qint64(4503599627370495) << 4503599627370496.0;
        // 1e300 doesn't fit a 64-bit integer, so the symbol must stop at 2^53, up to which a
        // double holds each integer. A double has no room for the added half there: the literal
        // rounds to 2^53, as the computed value does.
        QTest::newRow("saturated at 2^53") << 1e300 << 1.0 << qint64(9007199254740992) << 9007199254740992.5;
    }
    void quantizer()
    {
        QFETCH(double, c);
        QFETCH(double, step);
        QFETCH(qint64, q);
        QFETCH(double, back);
        QCOMPARE(qint64(Quantize(c, step)), q);
        // SymbolOf doesn't saturate, so the very large rows are checked against their literal
        // symbol only.
        if (std::fabs(c) < 1e15)
            QCOMPARE(Quantize(c, step), SymbolOf(c, step));
        // The middle of the symbol's cell on its own side of zero: q = -2 at step 0.5 gives -(2 +
        // 0.5) * 0.5 = -1.25. Symbol 0 is set apart because the formula would give half a step.
        const double expected = q == 0 ? 0.0 : (q < 0 ? -1.0 : 1.0) * (std::fabs(double(q)) + 0.5) * step;
        QCOMPARE(Dequantize(Quantize(c, step), step), expected);
        QCOMPARE(Dequantize(Quantize(c, step), step), back);
        // Requantize must equal Quantize followed by Dequantize.
        QCOMPARE(Requantize(c, step), expected);
        // Never -0: the listing would print "-0.00".
        QVERIFY(!std::signbit(Requantize(c, step)) || Requantize(c, step) != 0);
    }

    void entropy_data()
    {
        QTest::addColumn<std::vector<std::uint64_t>>("counts");
        QTest::addColumn<double>("bits");
        QTest::newRow("four alike") << std::vector<std::uint64_t>{5, 5, 5, 5} << 2.0;
        // Shares of 1/4, 1/4 and 1/2 cost 0.5 bit each in the sum, 1.5 in all.
        QTest::newRow("1, 1, 2") << std::vector<std::uint64_t>{1, 1, 2} << 1.5;
        QTest::newRow("one symbol") << std::vector<std::uint64_t>{9} << 0.0;
        QTest::newRow("none") << std::vector<std::uint64_t>{} << 0.0;
        // A count of 0 must be skipped: log2(0) is minus infinity, and 0 times it is not a number.
        // What is left is 3 and 1 out of 4, hence the shares 0.75 and 0.25.
        QTest::newRow("zeros ignored") << std::vector<std::uint64_t>{0, 3, 0, 1} << (-0.75 * std::log2(0.75) - 0.25 * std::log2(0.25));
    }
    void entropy()
    {
        QFETCH(std::vector<std::uint64_t>, counts);
        QFETCH(double, bits);
        // The tolerance is absolute because some rows expect 0, against which a relative one would
        // allow no rounding at all.
        QVERIFY(std::fabs(EntropyOfCounts(counts) - bits) < 1e-12);
    }

    // One pass, the histogram at many steps and the count done here agree,
    // ties, zeros and -0 included.
    void symbolCounts()
    {
        std::mt19937 rng(3);
        std::vector<double> values;
        // Both kinds of zero, then multiples of 1/8 from -125 to 125. Only 2001 such multiples
        // exist, so many values repeat and the histogram has ties to merge.
        for (int i = 0; i < 5000; ++i)
            values.push_back(i % 7 == 0 ? 0.0 : i % 11 == 0 ? -0.0 : double(int(rng() % 2001) - 1000) / 8.0);
        // These run from -2000 to just under 2096 in steps of 2^-20, so they seldom repeat and
        // reach far beyond the first group.
        for (int i = 0; i < 500; ++i)
            values.push_back(std::ldexp(double(rng()), -20) - 2000.0);
        const MagnitudeHistogram histogram(values);
        // Zeros are counted too: a histogram that dropped them would get the share of symbol 0
        // wrong.
        QCOMPARE(histogram.Count(), std::uint64_t(values.size()));
        // The steps are chosen for their edges: 0.125 puts each multiple of 1/8 exactly on a cell
        // boundary, 0.1 has no exact double, and 5000 exceeds each magnitude here, so that symbol
        // 0 alone remains.
        for (const double step : {0.1, 0.125, 1.0, 1.4142135623730951, 3.0, 16.0, 90.5, 5000.0}) {
            std::map<std::int64_t, std::uint64_t> counts;
            for (const double v : values)
                ++counts[SymbolOf(v, step)];
            std::vector<std::uint64_t> expected;
            for (const auto& [s, c] : counts)
                expected.push_back(c);
            // The direct pass and the histogram must both match the map built above, and so match
            // each other.
            QCOMPARE(Sorted(SymbolCountsOf(values, step)), Sorted(expected));
            QCOMPARE(Sorted(histogram.SymbolCounts(step)), Sorted(expected));
        }
        // Counts of the values themselves, with no quantizer. -0 and 0 must count as one value, as
        // they do for the symbols.
        std::map<double, std::uint64_t> distinct;
        for (const double v : values)
            ++distinct[v == 0 ? 0.0 : v];
        std::vector<std::uint64_t> expected;
        for (const auto& [v, c] : distinct)
            expected.push_back(c);
        QCOMPARE(Sorted(histogram.ValueCounts()), Sorted(expected));
    }

    // The rate of the plane after one level of a 6 x 8 picture, band by
    // band, against an orthonormal Haar level written here:
    // (p + q + s + t) / 2 and its three differences.
    void rateOfPlane()
    {
        // 6 x 8 splits into 3 x 4 blocks of 2 x 2 pixels, so one level leaves four bands of 12
        // cells.
        session::Session s(session::RandomPicture(6, 8, 11));
        s.Click("H");
        const double step = 20;
        const PlaneRate rate = RateOfPlane(CopyPlane(s.bench), step, s.picture.levels, s.picture.levels);
        std::map<std::string, std::vector<std::int64_t>> symbols;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                // p and q are the upper two pixels of a block, u and t the lower two; u is the s
                // of the comment above, since s names the session here.
                const double p = s.picture.At(2 * r, 2 * c), q = s.picture.At(2 * r, 2 * c + 1);
                const double u = s.picture.At(2 * r + 1, 2 * c), t = s.picture.At(2 * r + 1, 2 * c + 1);
                // With p = 100, q = 60, u = 80, t = 40 the four values are 140, 40, 20 and 0, and
                // at step 20 their symbols are 7, 2, 1 and 0.
                symbols["LL1"].push_back(SymbolOf((p + q + u + t) / 2, step));
                symbols["HL1"].push_back(SymbolOf((p - q + u - t) / 2, step));
                symbols["LH1"].push_back(SymbolOf((p + q - u - t) / 2, step));
                symbols["HH1"].push_back(SymbolOf((p - q - u + t) / 2, step));
            }
        QCOMPARE(rate.rate.bands.size(), std::size_t(4));
        double bits = 0;
        // The band's name is checked first, because symbols[b.name] would otherwise insert an
        // empty list for an unknown name and compare against an entropy of 0.
        for (const BandRate& b : rate.rate.bands) {
            QVERIFY2(symbols.count(b.name), b.name.c_str());
            QCOMPARE(b.count, std::uint64_t(12));
            QCOMPARE(b.step, step);
            QVERIFY(std::fabs(b.entropyBits - EntropyOf(symbols[b.name])) < 1e-12);
            QVERIFY(std::fabs(b.bits - 12 * EntropyOf(symbols[b.name])) < 1e-9);
            bits += 12 * EntropyOf(symbols[b.name]);
        }
        // 48 is the number of pixels, and also the four bands' cells together. The sum weighs each
        // band's own entropy by its 12 cells, which is not the entropy of all the symbols pooled.
        QVERIFY(std::fabs(rate.rate.bitsPerPixel - bits / 48) < 1e-12);
        QVERIFY(std::fabs(rate.rate.pictureEntropy - EntropyOf(s.picture.levels)) < 1e-12);
        // The ratio is taken against 8 bits per pixel, the cost of the levels stored as they are.
        QCOMPARE(rate.rate.CompressionRatio(), 8 / rate.rate.bitsPerPixel);

        // The quantize click leaves the dequantized values in listed terms,
        // and the error at that rate is its reconstruction's.
        QuantizeStep(s.bench, s.source, PlaneQuantizer(step), Base::Decimal, s.listings);
        // The plane is checked after the click with the blocks read again from the picture, which
        // the click doesn't touch.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) {
                const double p = s.picture.At(2 * r, 2 * c), q = s.picture.At(2 * r, 2 * c + 1);
                const double u = s.picture.At(2 * r + 1, 2 * c), t = s.picture.At(2 * r + 1, 2 * c + 1);
                // Quantizing is done on the orthonormal scale but the plane keeps listed values,
                // which are half as large after one level, hence the last / 2. An orthonormal 40
                // at step 20 has symbol 2, stands for 50, and is stored as 25.
                const auto back = [&](double orthonormal) {
                    const std::int64_t k = SymbolOf(orthonormal, step);
                    return k == 0 ? 0.0 : (k < 0 ? -1 : 1) * (std::fabs(double(k)) + 0.5) * step / 2;
                };
                // Rows are a stride apart, which need not be the picture's width. The means start
                // at (0, 0), the across differences at column 4, and the diagonal ones at row 3,
                // column 4.
                const std::size_t stride = s.bench.CoefStride();
                QCOMPARE(double(s.bench.CoefPlane[std::size_t(r) * stride + std::size_t(c)]), back((p + q + u + t) / 2));
                QCOMPARE(double(s.bench.CoefPlane[std::size_t(r) * stride + std::size_t(4 + c)]), back((p - q + u - t) / 2));
                QCOMPARE(double(s.bench.CoefPlane[std::size_t(3 + r) * stride + std::size_t(4 + c)]), back((p - q - u + t) / 2));
            }
        QCOMPARE(s.listings.texts.size(), std::size_t(3));
        const std::vector<float> after = Reconstruction(CopyPlane(s.bench));
        const ReconstructionError e = ErrorOf(after, s.picture.levels);
        // RateOfPlane predicted this error from a copy taken before the click; the clicked plane,
        // once reconstructed, must show the same.
        QVERIFY(std::fabs(rate.error.exact.mse - e.mse) < 1e-9);
        // The 8-bit error compares what a picture file could hold: each value rounded, then
        // clamped to 0..255. It can differ from the exact one, which uses the unrounded floats.
        double squares8 = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const double d = std::clamp(std::round(double(after[i])), 0.0, 255.0) - s.picture.levels[i];
            squares8 += d * d;
        }
        QVERIFY(std::fabs(rate.error.eightBit.mse - squares8 / 48) < 1e-9);

        // The leading newline in the two searches ties each name to the start of a row. The
        // picture's row has step 1 because its levels are counted unquantized.
        const std::string csv = RateCsv(rate.rate, step);
        QVERIFY(csv.starts_with("band,count,step,entropy_bits,bits\nLL1,12,20,"));
        QVERIFY(csv.find("\ntotal,48,20,") != std::string::npos);
        QVERIFY(csv.find("\npicture,48,1,") != std::string::npos);
    }

    // The curve's rates, counted from histograms, are the rates of the plane
    // counted directly, step by step; its steps follow 2^(k/2) to below 0.1
    // bit per pixel.
    void curveOfPlane()
    {
        // 48 x 40 halves evenly three times, to 6 x 5, so the three clicks meet no odd side.
        session::Session s(Scene(48, 40));
        s.Click("HHH");
        const PlaneCopy plane = CopyPlane(s.bench);
        const std::vector<RdPoint> curve = RateDistortion(CoefficientsOfPlane(plane), s.picture.levels, 2);
        // The curve has at least 12 points. Past that it stops at the first one below 0.1 bit per
        // pixel, so the point before the last may be below 0.1 only when the length is exactly 12.
        QVERIFY(curve.size() >= 12);
        QVERIFY(curve.back().bitsPerPixel < 0.1);
        QVERIFY(curve[curve.size() - 2].bitsPerPixel >= 0.1 || curve.size() == 12);
        for (std::size_t k = 0; k < curve.size(); ++k) {
            const double step = std::pow(2.0, double(k) / 2);
            // Steps at odd k are irrational, so a difference of a few units in the last place is
            // allowed.
            QVERIFY(std::fabs(curve[k].step - step) <= 1e-15 * step);
            if (k % 2 == 0)
                QCOMPARE(curve[k].step, step);
            // The curve's own step is passed on, not the one computed above: a step that differs
            // in its last bit could move a value on a cell boundary to another symbol.
            const PlaneRate direct = RateOfPlane(plane, curve[k].step, s.picture.levels, s.picture.levels);
            QCOMPARE(curve[k].bitsPerPixel, direct.rate.bitsPerPixel);
            QCOMPARE(curve[k].error.exact.mse, direct.error.exact.mse);
            QCOMPARE(curve[k].error.eightBit.mse, direct.error.eightBit.mse);
        }
    }

    void psnrAtRate()
    {
        // Only the rate and the exact PSNR are set, the two fields the interpolation is checked
        // on.
        const auto point = [](double bpp, double psnr) {
            RdPoint p;
            p.bitsPerPixel = bpp;
            p.error.exact.psnr = psnr;
            return p;
        };
        // Points run from high rate to low, as a curve does when its step grows.
        const std::vector<RdPoint> curve{point(3, 50), point(1.5, 40), point(0.5, 30), point(0.2, 25)};
        // PSNR is linear in the rate between neighbours: 1 lies halfway between 1.5 and 0.5, so
        // the answer is halfway between 40 and 30. At 2, a third of the way from 1.5 to 3, it is
        // 43.33.
        QCOMPARE(*PsnrAtRate(curve, 1), 35.0);
        QCOMPARE(*PsnrAtRate(curve, 2), 40 + (2 - 1.5) / 1.5 * 10);
        QCOMPARE(*PsnrAtRate(curve, 0.5), 30.0);
        // A rate outside the curve gets no value: nothing is extrapolated at either end.
        QVERIFY(!PsnrAtRate(curve, 4));
        QVERIFY(!PsnrAtRate(curve, 0.1));
        // A lossless point has infinite PSNR, so no finite value can be read between it and its
        // neighbour, and the result is empty.
        const std::vector<RdPoint> lossless{point(4, std::numeric_limits<double>::infinity()), point(1, 40)};
        QVERIFY(!PsnrAtRate(lossless, 2));
    }

    // The four transforms on one picture: 5/3 at step 1 gives it back
    // exactly at a rate below the picture's own entropy.
    void comparison()
    {
        // The odd width of 37 makes the bands unequal, so a slip in their sizes would show in the
        // rates.
        const session::Picture p = Scene(40, 37);
        const std::vector<TransformCurve> curves = CompareTransforms(p.levels, 40, 37, p.levels, AllTransforms(), 3);
        QCOMPARE(curves.size(), std::size_t(4));
        const std::vector<std::uint64_t> grays = GrayCounts(p.levels);
        const double entropy = EntropyOfCounts(grays);
        QVERIFY(std::fabs(entropy - EntropyOf(p.levels)) < 1e-12);
        for (const TransformCurve& c : curves) {
            QVERIFY(c.points.size() >= 12);
            QVERIFY(c.points.back().bitsPerPixel < 0.1);
            // The first point is at step 1, where only the 5/3 is lossless, as its coefficients
            // are integers.
            QCOMPARE(c.points.front().lossless, c.transform == Transform::Cdf53);
        }
        // Index 1 relies on the order of AllTransforms(), haar and then cdf53; the CSV checks
        // below rely on it too.
        const RdPoint& lossless = curves[1].points.front();
        QCOMPARE(lossless.error.exact.mse, 0.0);
        QCOMPARE(lossless.error.eightBit.mse, 0.0);
        QVERIFY(lossless.bitsPerPixel < entropy);
        // The lossless rate: the 5/3's integers counted band by band here.
        const Coefficients c53 = CoefficientsOf(Transform::Cdf53, p.levels, 40, 37, 3);
        // Each band is coded with its own entropy, so the bits are summed band by band before
        // dividing by the 40 * 37 pixels.
        double bits = 0;
        for (const CodedBand& b : c53.bands) {
            std::vector<double> values;
            // The band's cells are visited in a plane whose rows are c53.cols apart. The check for
            // whole numbers sits inside the lambda: on a failure it leaves only that call, and the
            // failure is recorded.
            b.cells.ForEach(c53.values.data(), std::size_t(c53.cols), [&](double v) {
                QCOMPARE(v, std::round(v));
                values.push_back(v);
            });
            bits += double(values.size()) * EntropyOf(values);
        }
        QVERIFY(std::fabs(lossless.bitsPerPixel - bits / (40 * 37)) < 1e-12);
        const std::string csv = CompareCsv(curves);
        QVERIFY(csv.starts_with("transform,step,bpp,mse,psnr_db\nhaar,1,"));
        QVERIFY(csv.find("\ncdf53,1,") != std::string::npos);
        // The lossless row has error 0, and its PSNR must be written as inf.
        QVERIFY(csv.find(",0,inf\n") != std::string::npos);
    }

    void refusals_data()
    {
        // "what" selects the call made in refusals(); "text" is the argument for those that parse
        // one.
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Zero is a well-formed number, so it has a message of its own, apart from text that is
        // not a positive decimal.
        QTest::newRow("step 0") << 0 << "0" << "The quantizer's step must be above 0: \"0\" would put every value in one cell.";
        QTest::newRow("negative step") << 0 << "-2" << "The quantizer's step must be a positive decimal number such as 16 or 2.5: \"-2\" is not one.";
        QTest::newRow("step with a comma") << 0 << "2,5" << "The quantizer's step must be a positive decimal number such as 16 or 2.5: \"2,5\" is not one.";
        QTest::newRow("no step") << 0 << "" << "The quantizer's step must be a positive decimal number such as 16 or 2.5: \"\" is not one.";
        // One unknown name refuses the whole list, and only that name is quoted, not the good one
        // before it.
        QTest::newRow("unknown transform") << 1 << "haar,jpeg" << "\"jpeg\" is not a transform the lab compares: choose among haar, cdf53, cdf97, dct8, separated by commas.";
        QTest::newRow("no transform") << 1 << "" << "\"\" is not a transform the lab compares: choose among haar, cdf53, cdf97, dct8, separated by commas.";
        QTest::newRow("levels 0") << 2 << "0" << "The levels must be a whole number from 1, such as 3: \"0\" is not one.";
        QTest::newRow("levels 2.5") << 2 << "2.5" << "The levels must be a whole number from 1, such as 3: \"2.5\" is not one.";
        // The message gives width by height while the calls take height first. The 9/7 rounds
        // sides up, 5 to 3 to 2 to 1, for three levels; Haar rounds down, 5 to 2 to 1, for two.
        QTest::newRow("cdf97 beyond 5 x 8") << 3 << "cdf97" << "cdf97 takes at most 3 levels on this 8 × 5 picture: 4 were asked for. Each level halves both sides, and each side must keep 2 samples or more to be split.";
        QTest::newRow("haar beyond 5 x 8") << 3 << "haar" << "haar takes at most 2 levels on this 8 × 5 picture: 4 were asked for. Each level halves both sides, and each side must keep 2 samples or more to be split.";
        QTest::newRow("comparison before any picture") << 4 << "" << "There is no picture to compare the transforms on yet: open one first.";
    }
    void refusals()
    {
        QFETCH(int, what);
        QFETCH(QString, text);
        QFETCH(QString, message);
        const std::string t = text.toStdString();
        try {
            switch (what) {
            case 0:
                ParseStep(t);
                break;
            case 1:
                ParseTransforms(t);
                break;
            case 2:
                ParseLevels(t);
                break;
            case 3: {
                const std::vector<Transform> one = ParseTransforms(t);
                // 40 samples fill the 5 x 8 picture. Their values don't matter, since 4 levels are
                // refused on the size alone.
                const std::vector<std::uint8_t> picture(40, 1);
                CompareTransforms(picture, 5, 8, picture, one, 4);
                break;
            }
            case 4:
                // 0 x 0 allows no levels either, so the missing picture has to be noticed before
                // the level limit for the expected message to appear.
                CompareTransforms({}, 0, 0, {}, AllTransforms(), 3);
                break;
            }
            // Reached only when the call returned normally, so an accepted bad input fails its
            // row.
            QFAIL("not refused");
        } catch (const Refusal& e) {
            // The messages hold a multiplication sign outside ASCII, so the bytes must be read as
            // UTF-8.
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }

    void goodInputs()
    {
        QCOMPARE(ParseStep(" 16 "), 16.0);
        QCOMPARE(ParseStep(".5"), 0.5);
        // Spaces around names are dropped, a repeated name is kept once, and the order is that of
        // first mention.
        QCOMPARE(ParseTransforms("dct8, haar,dct8"), (std::vector<Transform>{Transform::Dct8, Transform::Haar}));
        QCOMPARE(ParseLevels("5"), 5);
        // A 5 x 8 picture takes 3 levels of the 5/3 and the 9/7, 2 of Haar's;
        // the DCT has none to limit.
        const std::vector<Transform> jpeg2000{Transform::Cdf53, Transform::Cdf97, Transform::Dct8};
        // CheckLevels reports by throwing, so returning at all is the pass; a Refusal would escape
        // the slot and fail the test.
        CheckLevels(jpeg2000, 3, 5, 8);
        const std::vector<Transform> haar{Transform::Haar};
        CheckLevels(haar, 2, 5, 8);
        const std::vector<Transform> dct{Transform::Dct8};
        CheckLevels(dct, 50, 5, 8);
    }

    // Every task once, on as many threads as asked; the first failure comes
    // back once every thread has stopped.
    void tasks()
    {
        QVERIFY(CurveThreads() >= 1 && CurveThreads() <= 8);
        // One thread, a number that doesn't divide the 100 tasks, and more threads than
        // CurveThreads() would give.
        for (const unsigned threads : {1u, 3u, 16u}) {
            // Atomics can't be copied or moved, so the vector gets its full size at once; each
            // counter starts at 0.
            std::vector<std::atomic<int>> runs(100);
            std::atomic<unsigned> highest{0};
            RunTasks(runs.size(), threads, [&](std::size_t i, unsigned worker) {
                ++runs[i];
                // Keeps the maximum without a lock. If another thread changes "highest" first, the
                // exchange fails and reloads "seen": worker 2 that saw 0 but finds 1 tries again,
                // and it would give up on finding 3.
                unsigned seen = highest;
                while (worker > seen && !highest.compare_exchange_weak(seen, worker)) {
                }
            });
            QVERIFY(std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& r) { return r == 1; }));
            // Worker numbers start at 0, so they stay below the thread count. Reading here is
            // sound because RunTasks has returned and its threads have stopped.
            QVERIFY(highest < threads);
        }
        // The task here takes the index alone: RunTasks accepts a callable with or without the
        // worker's number.
        QVERIFY_THROWS_EXCEPTION(Refusal, RunTasks(50, 4, [](std::size_t i) {
                                     if (i == 7)
                                         throw Refusal("seven");
                                 }));
    }

    // The quantize click before any picture is refused and changes nothing.
    void quantizeBeforeAnyPicture()
    {
        // A new bench has no planes, which is the state the quantize click must refuse.
        Workbench bench;
        session::Picture p = session::RandomPicture(2, 2, 1);
        session::Source source(p);
        session::KeptListings listings;
        QVERIFY_THROWS_EXCEPTION(Refusal, QuantizeStep(bench, source, PlaneQuantizer(4), Base::Decimal, listings));
        // The refusal must come before any effect: no listing written, no planes made, and the
        // generation still 0.
        QVERIFY(listings.texts.empty());
        QVERIFY(!bench.HasPlanes());
        QCOMPARE(bench.Generation, std::uint64_t(0));
    }
};

// No application object is created, as these tests need no event loop. The class is defined in a
// .cpp file, so moc's output has to be included after it.
QTEST_APPLESS_MAIN(TestRates)
#include "tst_rates.moc"
