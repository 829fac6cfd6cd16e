// Thresholds typed band by band ("HH1=12, HL2=4.5"), on the orthonormal
// scale, for ApplyBandThresholds.
#pragma once

#include "lab/Thresholds.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace vantorel::lab {

// Pairs "band=T" separated by commas, any case, spaces around each part
// allowed; a band named twice takes its last T. Throws Refusal, naming the
// pair, for a pair without "=", a name that is not a detail band (HL<k>,
// LH<k>, HH<k>), a band the plane does not have (naming the ones it has),
// or a T that is not a decimal number of at least 0 (Threshold::Parse's
// words). The bands not named keep their details.
std::vector<BandThreshold> ParseBandThresholds(std::string_view text, std::int32_t height, std::int32_t width,
                                               const LevelStack& stack);

} // namespace vantorel::lab
