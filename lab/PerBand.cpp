/*
 * Reads a typed list of band=T pairs into thresholds for bands that the plane really has. The
 * bands present are collected from the layout first, and each pair is then cut out, its name
 * matched against them and its number parsed. The first bad pair throws, so a caller gets either
 * the whole list or nothing.
 */
#include "lab/PerBand.h"

#include "lab/Scales.h"
#include "sys/Ascii.h"

#include <algorithm>
#include <string>

namespace vantorel::lab {

std::vector<BandThreshold> ParseBandThresholds(std::string_view text, std::int32_t height, std::int32_t width,
                                               const LevelStack& stack)
{
    std::vector<Band> present;
    for (const BandBlock& b : BandLayout(height, width, stack))
        if (IsDetailBand(b.band) && std::find(present.begin(), present.end(), b.band) == present.end())
            present.push_back(b.band);
    std::vector<BandThreshold> out;
    std::size_t start = 0;
    // The test is <= so that an empty text or a trailing comma still yields a last, empty pair,
    // which is refused for lacking an equals sign.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string pair = std::string(sys::TrimmedSpaces(text.substr(start, end - start)));
        start = end + 1;
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos)
            throw Refusal("\"" + pair + "\" is not a band's threshold: write it as HH1=12, one band and its T "
                                        "(orthonormal) a pair, the pairs separated by commas.");
        std::string name = std::string(sys::TrimmedSpaces(std::string_view(pair).substr(0, equals)));
        for (char& c : name)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        const auto found = std::find_if(present.begin(), present.end(), [&](Band b) { return BandName(b) == name; });
        if (found == present.end()) {
            std::string have;
            for (const Band& b : present)
                have += (have.empty() ? "" : ", ") + BandName(b);
            throw Refusal("The plane has no detail band \"" + name + "\" to give a threshold: "
                          + (have.empty() ? std::string("it holds no Haar level.") : "its detail bands are " + have + "."));
        }
        // Only the parsed amount is kept; the Hard rule passed here does not reach the result.
        const double t = Threshold::Parse(ThresholdRule::Hard, std::string_view(pair).substr(equals + 1)).amount.value;
        // An earlier entry for the band is removed, so each band occurs once: HH1=3,HL1=4,HH1=5
        // gives HL1=4, then HH1=5.
        out.erase(std::remove_if(out.begin(), out.end(), [&](const BandThreshold& b) { return b.band == *found; }),
                  out.end());
        out.push_back({*found, t});
    }
    return out;
}

} // namespace vantorel::lab
