/*
 * Measures what quantizing costs in bits and in picture error, for one plane or along a curve of
 * steps. CoefficientsOfPlane turns a plane into orthonormal values, a list of bands and a function
 * that leads back to a picture. RateDistortion takes its rates from one histogram per band, then
 * rebuilds the picture at each step on several threads to get the errors. RateOfPlane does the
 * same for a single step, but quantizes a copy of the plane itself. PsnrAtRate reads a finished
 * curve between its points.
 */
#include "lab/RateDistortion.h"

#include "lab/Entropy.h"
#include "lab/Quantizer.h"
#include "lab/Scales.h"
#include "lab/Statistics.h"
#include "lab/Workers.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>

namespace vantorel::lab {

namespace {

ReconstructionError ErrorOf(double squares, double maxAbs, std::size_t n)
{
    ReconstructionError e;
    // Without samples the default error is returned, which avoids a division by zero.
    if (n == 0)
        return e;
    e.mse = squares / double(n);
    e.maxAbsError = maxAbs;
    // The peak is 255: an mse of 65.025 gives a ratio of 1000, so 30 dB. An mse of 0 gives
    // infinity, which PsnrAtRate later has to sort out.
    e.psnr = e.mse > 0 ? 10.0 * std::log10(255.0 * 255.0 / e.mse) : std::numeric_limits<double>::infinity();
    return e;
}

std::vector<double> ValuesOf(const Coefficients& c, const CodedBand& band)
{
    std::vector<double> values;
    values.reserve(band.cells.Count());
    band.cells.ForEach(c.values.data(), std::size_t(c.cols), [&values](double v) { values.push_back(v); });
    return values;
}

// D_k = 2^(k/2), exactly a power of two for even k.
double StepOf(int k)
{
    // The integer division drops the half for odd k, and the √2 puts it back: k = 3 gives √2 · 2,
    // about 2.83.
    return k % 2 == 0 ? std::ldexp(1.0, k / 2) : std::ldexp(std::sqrt(2.0), k / 2);
}

} // namespace

PictureError ErrorsOf(std::span<const double> reconstruction, std::span<const std::uint8_t> reference)
{
    // Only the samples that both sides have are compared, so a length mismatch reads past neither
    // end.
    const std::size_t n = std::min(reconstruction.size(), reference.size());
    double squares = 0, squares8 = 0, maxAbs = 0, maxAbs8 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = reconstruction[i] - double(reference[i]);
        // The error is taken twice, on the raw values and on those brought to 8 bits, since
        // rounding to gray levels can hide or enlarge a small difference.
        const double v8 = double(EightBitOf(reconstruction[i]));
        const double d8 = v8 - double(reference[i]);
        squares += d * d;
        squares8 += d8 * d8;
        maxAbs = std::max(maxAbs, std::fabs(d));
        maxAbs8 = std::max(maxAbs8, std::fabs(d8));
    }
    return {ErrorOf(squares, maxAbs, n), ErrorOf(squares8, maxAbs8, n)};
}

double PictureRate::CompressionRatio() const
{
    // A rate of 0 gives an infinite ratio rather than a division by zero.
    return bitsPerPixel > 0 ? rawBitsPerPixel / bitsPerPixel : std::numeric_limits<double>::infinity();
}

PlaneRate RateOfPlane(const PlaneCopy& plane, double step, std::span<const std::uint8_t> picture,
                      std::span<const std::uint8_t> reference)
{
    PlaneRate out;
    const Coefficients c = CoefficientsOfPlane(plane);
    out.rate.pixels = std::uint64_t(std::max(plane.height, 0)) * std::uint64_t(std::max(plane.width, 0));
    for (const CodedBand& band : c.bands) {
        const std::vector<std::uint64_t> counts = SymbolCountsOf(ValuesOf(c, band), step);
        // The bits are an entropy estimate, not a coded length: 1000 cells at 1.5 bits each count
        // as 1500.
        BandRate r{band.name, band.cells.Count(), step, EntropyOfCounts(counts), 0};
        r.bits = double(r.count) * r.entropyBits;
        out.rate.bits += r.bits;
        out.rate.bands.push_back(std::move(r));
    }
    out.rate.bitsPerPixel = out.rate.pixels > 0 ? out.rate.bits / double(out.rate.pixels) : 0;
    out.rate.pictureEntropy = EntropyOfCounts(GrayCounts(picture));
    // The click's own change, on a copy, undone as "-HAAR" undoes it.
    PlaneCopy quantized = plane;
    QuantizePlane(quantized, step);
    const std::vector<float> back = Reconstruction(std::move(quantized));
    out.error = ErrorsOf(std::vector<double>(back.begin(), back.end()), reference);
    return out;
}

Coefficients CoefficientsOfPlane(const PlaneCopy& plane)
{
    Coefficients c;
    c.height = plane.height;
    c.width = plane.width;
    c.cols = plane.cols;
    c.values.assign(plane.cells.begin(), plane.cells.end());
    std::vector<double> factors;
    for (const BandStatistics& s : StatisticsOf(plane)) {
        const BandBlock& b = s.block;
        const CodedBand band{s.name, {b.top, b.left, b.rows, b.columns, 1}, 1};
        const double factor = OrthonormalFactor(b.band);
        // The values become orthonormal here, and the factor is kept at the same index as the band
        // so that reconstruct can divide by it again.
        band.cells.ForEach(c.values.data(), std::size_t(c.cols), [factor](double& v) { v *= factor; });
        c.bands.push_back(band);
        factors.push_back(factor);
    }
    // The listed values again, rounded once to float as the plane holds
    // them, and the levels undone by the program's own inverse.
    auto original = std::make_shared<const PlaneCopy>(plane);
    // The function owns what it needs: the plane through a shared pointer, the bands and factors
    // as copies. It stays valid after the caller's plane is gone, and each call works on its own
    // copy of the plane, so that several threads can run it at once.
    c.reconstruct = [original, bands = c.bands, factors](std::vector<double>& values, std::vector<double>& picture) {
        PlaneCopy work = *original;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const StridedBlock& b = bands[i].cells;
            for (std::int32_t r = 0; r < b.rows; ++r)
                for (std::int32_t k = 0; k < b.cols; ++k) {
                    const std::size_t at = std::size_t(b.top + r) * std::size_t(work.cols) + std::size_t(b.left + k);
                    work.cells[at] = float(values[at] / factors[i]);
                }
        }
        const std::vector<float> back = Reconstruction(std::move(work));
        picture.assign(back.begin(), back.end());
    };
    return c;
}

std::vector<RdPoint> RateDistortion(const Coefficients& c, std::span<const std::uint8_t> reference, unsigned threads,
                                    const std::function<bool(std::size_t done)>& goOn)
{
    // Each band's histogram, the largest bands first so that the threads
    // finish together.
    std::vector<std::size_t> order(c.bands.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&c](std::size_t a, std::size_t b) { return c.bands[a].cells.Count() > c.bands[b].cells.Count(); });
    std::vector<std::unique_ptr<MagnitudeHistogram>> histograms(c.bands.size());
    // Each task fills only its own slot, so the histograms need no lock. They are complete before
    // the rates below read them.
    RunTasks(order.size(), threads, [&](std::size_t i) {
        histograms[order[i]] = std::make_unique<MagnitudeHistogram>(ValuesOf(c, c.bands[order[i]]));
    });
    const double pixels = double(std::max(c.height, 0)) * double(std::max(c.width, 0));
    std::vector<RdPoint> points;
    // The steps run from 1 up to 2^30 at most. From k = 11 on, a step of about 45.3, the first
    // point under 0.1 bits per pixel is kept and ends the curve, so there are at least 12 points.
    for (int k = 0; k <= 60; ++k) {
        RdPoint p;
        p.step = StepOf(k);
        // Only the first point can be lossless; its rate then counts the distinct values instead
        // of the symbols of a step.
        p.lossless = k == 0 && c.lossless;
        double bits = 0;
        for (std::size_t b = 0; b < c.bands.size(); ++b) {
            const std::vector<std::uint64_t> counts = p.lossless
                                                          ? histograms[b]->ValueCounts()
                                                          : histograms[b]->SymbolCounts(p.step * c.bands[b].stepScale);
            bits += double(histograms[b]->Count()) * EntropyOfCounts(counts);
        }
        p.bitsPerPixel = pixels > 0 ? bits / pixels : 0;
        points.push_back(p);
        if (k >= 11 && p.bitsPerPixel < 0.1)
            break;
    }
    // Each step on a copy of the coefficients.
    std::mutex progress;
    // The mutex guards done, stopped and computed. The last needs it even though each task sets
    // its own element, because a vector<bool> packs neighbouring elements into shared words.
    std::size_t done = 0;
    bool stopped = false;
    std::vector<bool> computed(points.size(), false);
    // Each thread keeps its two buffers from step to step: no fresh memory
    // to fault in at every step.
    struct Buffers {
        std::vector<double> values, picture;
    };
    // At least one pair of buffers exists even when threads is 0, because the tasks index this by
    // worker number.
    std::vector<Buffers> buffers(std::max(threads, 1u));
    RunTasks(points.size(), threads, [&](std::size_t i, unsigned worker) {
        {
            const std::lock_guard lock(progress);
            // goOn is called under the lock, so its calls do not overlap. Once it returns false,
            // tasks not yet begun return at once, while those already past this check finish and
            // are kept.
            if (stopped || (goOn && !goOn(done))) {
                stopped = true;
                return;
            }
        }
        // The slow part runs without the lock: the point belongs to this task alone and the
        // buffers to this worker.
        RdPoint& p = points[i];
        Buffers& b = buffers[worker];
        ReconstructionAt(c, p.step, p.lossless, b.values, b.picture);
        p.error = ErrorsOf(b.picture, reference);
        const std::lock_guard lock(progress);
        computed[i] = true;
        ++done;
    });
    std::vector<RdPoint> out;
    // Points skipped by a stop have a rate but no error, so they are left out. The rest stay in
    // order of rising step, whatever order the threads finished in.
    for (std::size_t i = 0; i < points.size(); ++i)
        if (computed[i])
            out.push_back(points[i]);
    return out;
}

void ReconstructionAt(const Coefficients& c, double step, bool lossless, std::vector<double>& values,
                      std::vector<double>& picture)
{
    // The lossless path needs both the request and a lossless function; otherwise the values are
    // quantized at the given step.
    if (lossless && c.lossless) {
        picture = c.lossless();
        return;
    }
    // The buffer is refilled from the untouched coefficients each time, because the loop below
    // overwrites it; its memory is reused between calls.
    values.assign(c.values.begin(), c.values.end());
    for (const CodedBand& band : c.bands) {
        const double s = step * band.stepScale;
        band.cells.ForEach(values.data(), std::size_t(c.cols), [s](double& v) { v = Requantize(v, s); });
    }
    c.reconstruct(values, picture);
}

std::optional<double> PsnrAtRate(std::span<const RdPoint> curve, double bitsPerPixel)
{
    const RdPoint* below = nullptr; // the highest rate at or below
    const RdPoint* above = nullptr; // the lowest rate at or above
    for (const RdPoint& p : curve) {
        if (p.bitsPerPixel <= bitsPerPixel && (!below || p.bitsPerPixel > below->bitsPerPixel))
            below = &p;
        if (p.bitsPerPixel >= bitsPerPixel && (!above || p.bitsPerPixel < above->bitsPerPixel))
            above = &p;
    }
    // A rate outside the curve has no neighbour on one side and gets no answer rather than an
    // extrapolated one. An infinite PSNR is refused too, as no line can be drawn to it.
    if (!below || !above || !std::isfinite(below->error.exact.psnr) || !std::isfinite(above->error.exact.psnr))
        return std::nullopt;
    // Equal rates mean that a point lies exactly at the rate asked for; returning here avoids
    // dividing by 0 below.
    if (above->bitsPerPixel == below->bitsPerPixel)
        return below->error.exact.psnr;
    // Linear in the rate: between 30 dB at 0.5 and 36 dB at 1.0 bits per pixel, a rate of 0.75
    // gives t = 0.5 and 33 dB.
    const double t = (bitsPerPixel - below->bitsPerPixel) / (above->bitsPerPixel - below->bitsPerPixel);
    return below->error.exact.psnr + t * (above->error.exact.psnr - below->error.exact.psnr);
}

} // namespace vantorel::lab
