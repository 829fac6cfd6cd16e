/*
 * Turns a noise level sigma into thresholds for the detail bands. Sigma is either typed and
 * checked by ParseSigma or estimated by EstimatedSigma from the plane's finest diagonal band.
 * NoiseRowsOf then makes one pass over each detail band's cells and puts both rules' thresholds
 * into that band's row. The two threshold lists and the CSV text are read from those rows, so the
 * rows must come first. Functions that read a plane refuse one with a loose inverse level before
 * they touch its cells.
 */
#include "lab/Noise.h"

#include "lab/Scales.h"
#include "lab/CsvFiles.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorel::lab {

double ParseSigma(std::string_view text)
{
    // A parsed number whose digits are 0 is refused along with text that does not parse, so
    // NoiseRowsOf is never handed a zero sigma from here.
    const std::optional<TypedNumber> sigma = ParseTypedNumber(text);
    if (!sigma || sigma->digits == 0)
        throw Refusal("The noise's sigma must be a positive decimal number of gray levels, such as 10 or 2.5: \""
                      + std::string(text) + "\" is not one.");
    return sigma->value;
}

namespace {

// The blocks of the detail bands, each band with its blocks, in the
// statistics' order: from the deepest level, HL, LH, HH.
std::vector<std::pair<Band, std::vector<BandBlock>>> DetailBandsOf(const PlaneCopy& plane)
{
    const std::vector<BandBlock> layout = BandLayout(plane.height, plane.width, plane.stack);
    std::vector<std::pair<Band, std::vector<BandBlock>>> bands;
    // One band may be spread over several blocks of the layout, so they are gathered here. A band
    // without a block is dropped, and an empty result tells NoiseRowsOf that there are no details.
    for (std::int32_t j = plane.stack.Count(); j >= 1; --j)
        for (const BandKind kind : {BandKind::Across, BandKind::Down, BandKind::Diagonal}) {
            std::vector<BandBlock> blocks;
            for (const BandBlock& b : layout)
                if (b.band == Band{kind, j})
                    blocks.push_back(b);
            if (!blocks.empty())
                bands.push_back({Band{kind, j}, std::move(blocks)});
        }
    return bands;
}

void RequireNoLooseInverse(const PlaneCopy& plane)
{
    if (!plane.stack.pastInverses.empty())
        throw Refusal("The plane holds an inverse level that undid no level, which mixes its bands: click \"HAAR\" "
                      "to undo it, or \"reset\", before a threshold from the noise.");
}

} // namespace

double EstimatedSigma(const PlaneCopy& plane)
{
    RequireNoLooseInverse(plane);
    std::vector<double> magnitudes;
    for (const auto& [band, blocks] : DetailBandsOf(plane))
        if (band == Band{BandKind::Diagonal, 1})
            for (const BandBlock& b : blocks)
                for (const float v : BandValues(plane, b))
                    if (v != 0)
                        magnitudes.push_back(2.0 * std::fabs(double(v)));
    if (magnitudes.empty())
        throw Refusal(plane.stack.levels.empty()
                          ? "The noise is estimated from the level-1 HH band, and the plane holds no Haar level: "
                            "click \"HAAR\" first, or give sigma."
                          : "The noise is estimated from the level-1 HH band, and this plane has no cell of it that "
                            "is not 0 (a picture under 2 x 2 pixels has none): give sigma instead.");
    const std::size_t n = magnitudes.size(), half = n / 2;
    // nth_element leaves no value above magnitudes[half] in front of it, so for an even count the
    // largest of the front part is the other middle value, found without a full sort. Magnitudes
    // 2, 4, 6, 8 give half = 2, the value 6 and then 4: the median is 5 and sigma about 7.41.
    std::nth_element(magnitudes.begin(), magnitudes.begin() + std::ptrdiff_t(half), magnitudes.end());
    double median = magnitudes[half];
    if (n % 2 == 0)
        median = (median + *std::max_element(magnitudes.begin(), magnitudes.begin() + std::ptrdiff_t(half))) / 2;
    return median / NormalQuartile;
}

double UniversalThreshold(double sigma, std::uint64_t pixels)
{
    // For sigma 10 and 65536 pixels, 2 ln N is about 22.18, its root 4.71 and the threshold 47.1.
    // A single pixel gives 0.
    return sigma * std::sqrt(2.0 * std::log(double(pixels)));
}

std::vector<NoiseRow> NoiseRowsOf(const PlaneCopy& plane, double sigma)
{
    RequireNoLooseInverse(plane);
    const auto bands = DetailBandsOf(plane);
    if (bands.empty())
        throw Refusal("There are no detail coefficients yet: the plane holds no Haar level. Click \"HAAR\" first.");
    // Both sides are widened before the product, so a large picture does not overflow 32 bits.
    const double universal = UniversalThreshold(sigma, std::uint64_t(plane.height) * std::uint64_t(plane.width));
    const double variance = sigma * sigma;
    std::vector<NoiseRow> rows;
    for (const auto& [band, blocks] : bands) {
        const double f = OrthonormalFactor(band);
        double squares = 0;
        std::uint64_t n = 0;
        for (const BandBlock& b : blocks)
            for (const float v : BandValues(plane, b)) {
                squares += (f * double(v)) * (f * double(v));
                ++n;
            }
        // With sigma 10, a band whose mean square is 500 has a signal of √400 = 20 and a threshold
        // of 100 / 20 = 5. A mean square of 90 is below the variance: the difference is clamped to
        // 0 before the root, and the row gets infinity instead of a division by zero.
        const double signal = std::sqrt(std::max(squares / double(n) - variance, 0.0));
        rows.push_back({band, BandName(band), sigma, universal,
                        signal > 0 ? variance / signal : std::numeric_limits<double>::infinity()});
    }
    return rows;
}

std::vector<BandThreshold> UniversalThresholds(std::span<const NoiseRow> rows)
{
    std::vector<BandThreshold> out;
    for (const NoiseRow& r : rows)
        out.push_back({r.band, r.universal});
    return out;
}

std::vector<BandThreshold> BayesThresholds(std::span<const NoiseRow> rows)
{
    std::vector<BandThreshold> out;
    for (const NoiseRow& r : rows)
        out.push_back({r.band, r.bayes});
    return out;
}

std::string NoiseCsv(std::span<const NoiseRow> rows)
{
    std::string out = "band,sigma,universal,bayes\n";
    for (const NoiseRow& r : rows)
        out += r.name + ',' + CsvNumber(r.sigma) + ',' + CsvNumber(r.universal) + ',' + CsvNumber(r.bayes) + '\n';
    return out;
}

} // namespace vantorel::lab
