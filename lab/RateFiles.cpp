/*
 * Turns rates and curves into CSV text, each table built whole in memory and returned as one
 * string. The rows of a curve have a single formatter, which the comparison calls once per
 * transform with the header switched off, so that both tables share their columns.
 */
#include "lab/RateFiles.h"

#include "lab/CsvFiles.h"

namespace vantorel::lab {

std::string RateCsv(const PictureRate& rate, double step)
{
    std::string out = "band,count,step,entropy_bits,bits\n";
    const auto line = [&out](std::string_view name, std::uint64_t count, double s, double entropy, double bits) {
        out += std::string(name) + ',' + std::to_string(count) + ',' + CsvNumber(s) + ',' + CsvNumber(entropy) + ','
               + CsvNumber(bits) + '\n';
    };
    for (const BandRate& b : rate.bands)
        line(b.name, b.count, b.step, b.entropyBits, b.bits);
    // Here the count is pixels and the fourth column bits per pixel, so count times entropy still
    // gives the last column, as in a band's line.
    line("total", rate.pixels, step, rate.bitsPerPixel, rate.bits);
    line("picture", rate.pixels, 1, rate.pictureEntropy, double(rate.pixels) * rate.pictureEntropy);
    return out;
}

std::string RdCsv(std::string_view transform, std::span<const RdPoint> points, bool header)
{
    std::string out = header ? "transform,step,bpp,mse,psnr_db\n" : "";
    for (const RdPoint& p : points)
        out += std::string(transform) + ',' + CsvNumber(p.step) + ',' + CsvNumber(p.bitsPerPixel) + ','
               + CsvNumber(p.error.exact.mse) + ',' + CsvNumber(p.error.exact.psnr) + '\n';
    return out;
}

std::string CompareCsv(std::span<const TransformCurve> curves)
{
    std::string out = "transform,step,bpp,mse,psnr_db\n";
    for (const TransformCurve& c : curves)
        out += RdCsv(TransformName(c.transform), c.points, false);
    return out;
}

} // namespace vantorel::lab
