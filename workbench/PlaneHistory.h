// What the working plane went through since the picture was opened: each
// level, forward or inverse, over its block, each cut of the details with
// the rule that made it, and each reset (which reads the picture area again
// and leaves the cells beyond it as they were). The planes hold only the
// outcome; explaining a cell (lab/Explain.h) replays these steps over the
// few cells it depends on, so it can say what a value was before a cut, or
// which coefficients an inverse put together. A step costs a few words: a
// session of clicks never weighs on the memory.
#pragma once

#include "output/Bands.h"

#include <cstdint>
#include <vector>

namespace vantorel {

struct PlaneStep {
    enum class Kind {
        Forward, // a forward level over the top-left rows x cols block
        Inverse, // an inverse level over the top-left rows x cols block
        Hard,    // every detail with |v| < threshold set to 0 (a keep too: `keep` says so)
        Soft,    // every detail shrunk toward 0 by threshold
        Drop,    // the details of `bands` set to 0
        Read,    // a reset: the picture area read again from the picture
    };
    Kind kind = Kind::Forward;
    std::int32_t rows = 0, cols = 0;
    // The threshold used: T, or for a keep the K-th largest magnitude.
    double threshold = 0;
    // For a keep: the share asked for, in per cent.
    bool keep = false;
    double keepPercent = 0;
    std::vector<Band> bands;
};

} // namespace vantorel
