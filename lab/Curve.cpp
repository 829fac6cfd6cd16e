#include "lab/Curve.h"

#include "lab/ErrorSums.h"

#include <optional>

namespace vantorel::lab {

std::vector<CurvePoint> CompressionCurve(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                                         std::span<const std::string> keeps, ValueScale scale,
                                         const std::function<bool(std::size_t done)>& goOn)
{
    const std::optional<ThresholdSums> sums = ThresholdSums::Prepare(plane, reference, scale);
    if (!sums)
        return vantorel::CompressionCurve(plane, reference, keeps, goOn, scale);
    std::vector<Decimal> shares;
    for (const std::string& keep : keeps)
        shares.push_back(Threshold::Parse(ThresholdRule::Keep, keep).amount);
    const std::vector<double> thresholds = KeepThresholdsOf(plane, shares, scale);
    const std::vector<HardPoint> hard = sums->At(thresholds);
    const double area = double(plane.height) * double(plane.width);
    std::vector<CurvePoint> points;
    for (std::size_t i = 0; i < keeps.size(); ++i) {
        if (goOn && !goOn(points.size()))
            break;
        CurvePoint p;
        p.keepPercent = shares[i].value;
        p.threshold = thresholds[i];
        p.kept = hard[i].kept;
        p.zerosPercent = 100.0 * double(hard[i].zeros) / area;
        p.energyPercent = hard[i].energyPercent;
        p.error = hard[i].error;
        points.push_back(p);
    }
    return points;
}

} // namespace vantorel::lab
