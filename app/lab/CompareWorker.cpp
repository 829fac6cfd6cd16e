#include "app/lab/CompareWorker.h"

#include "base/Basics.h"
#include "lab/Entropy.h"
#include "output/Render.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace vantorel {

const lab::RdPoint& PointNearestRate(const std::vector<lab::RdPoint>& curve, double rate)
{
    return *std::min_element(curve.begin(), curve.end(), [rate](const lab::RdPoint& a, const lab::RdPoint& b) {
        return std::fabs(a.bitsPerPixel - rate) < std::fabs(b.bitsPerPixel - rate);
    });
}

namespace {

ComparePicture PictureAt(const CompareJob& job, const lab::TransformCurve& curve)
{
    ComparePicture p;
    p.point = PointNearestRate(curve.points, job.rate);
    const lab::Coefficients c = lab::CoefficientsOf(curve.transform, *job.picture, job.height, job.width, job.levels);
    std::vector<double> values, picture;
    lab::ReconstructionAt(c, p.point.step, p.point.lossless, values, picture);
    const std::int32_t h = job.height, w = job.width;
    p.reconstruction = QImage(w, h, QImage::Format_Grayscale8);
    std::vector<float> exact(picture.size());
    for (std::int32_t y = 0; y < h; ++y) {
        uchar* line = p.reconstruction.scanLine(y);
        for (std::int32_t x = 0; x < w; ++x) {
            const double v = picture[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            line[x] = lab::EightBitOf(v);
            exact[std::size_t(y) * std::size_t(w) + std::size_t(x)] = float(v);
        }
    }
    p.difference = QImage(w, h, QImage::Format_RGB32);
    p.differenceMagnitude = RenderDifference(exact.data(), job.reference->data(), h, w,
                                             reinterpret_cast<std::uint32_t*>(p.difference.bits()),
                                             p.difference.bytesPerLine() / 4);
    // Every pixel of it is gray: a quarter of the memory held while shown.
    p.difference = p.difference.convertToFormat(QImage::Format_Grayscale8);
    return p;
}

} // namespace

CompareResult ComputeComparison(const CompareJob& job, const std::function<bool(std::size_t)>& goOn)
{
    CompareResult result;
    result.ticket = job.ticket;
    try {
        std::vector<lab::TransformCurve> curves = lab::CompareTransforms(
            *job.picture, job.height, job.width, *job.reference, job.transforms, job.levels, goOn);
        // Stopped: a curve cut short is of no use to anyone.
        if (goOn && !goOn(0))
            return result;
        for (const lab::TransformCurve& curve : curves)
            if (curve.points.empty())
                return result;
        for (const lab::TransformCurve& curve : curves)
            result.pictures.push_back(PictureAt(job, curve));
        result.curves = std::move(curves);
        result.pictureEntropy = lab::EntropyOfCounts(lab::GrayCounts(*job.picture));
    } catch (const Refusal& e) {
        result = CompareResult{job.ticket, {}, {}, 0, e.what()};
    } catch (const std::bad_alloc&) {
        result = CompareResult{job.ticket, {}, {}, 0,
                               NotEnoughMemory("for the comparison of this " + std::to_string(job.width) + " × "
                                               + std::to_string(job.height) + " picture.")};
    }
    return result;
}

CompareWorker::CompareWorker(QObject* receiver, std::function<void(std::uint64_t, std::size_t)> progress,
                             std::function<void(CompareResult)> deliver)
    : mail_(receiver), progress_(std::move(progress)), deliver_(std::move(deliver)),
      thread_([this](CompareJob&& job) { Run(std::move(job)); })
{
}

CompareWorker::~CompareWorker()
{
    wanted_ = 0;
}

bool CompareWorker::Submit(CompareJob job)
{
    const std::uint64_t before = wanted_.exchange(job.ticket);
    if (thread_.Submit(job))
        return true;
    wanted_ = before;
    return false;
}

void CompareWorker::Cancel()
{
    wanted_ = 0;
    thread_.DropWaiting();
}

void CompareWorker::Run(CompareJob&& job)
{
    // Work in the background, as the lab's curve: the windows go first.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    const auto goOn = [this, &job](std::size_t done) {
        if (BeforeEachPoint && done > 0)
            BeforeEachPoint(job.ticket, done);
        if (wanted_.load() != job.ticket)
            return false;
        if (done > 0)
            mail_.Post([progress = progress_, ticket = job.ticket, done] { progress(ticket, done); });
        return true;
    };
    CompareResult result = ComputeComparison(job, goOn);
    job = CompareJob{};
    if (wanted_.load() != result.ticket)
        return;
    mail_.Post([deliver = deliver_, result = std::move(result)]() mutable { deliver(std::move(result)); });
    ++finished_;
}

} // namespace vantorel
