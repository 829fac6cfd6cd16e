// The wavelet lab's clicks on the workbench, each sequenced here once: the
// lab's window and vantorel-batch both run these. Each takes the workbench,
// the source picture it reads, the number base of its listing and where
// the listing goes (workbench/Operations.h), and ends as "HAAR" ends there.
#pragma once

#include "lab/Details.h"
#include "lab/Thresholds.h"
#include "output/Listing.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <functional>
#include <span>

namespace vantorel {

// The lab's clicks (lab/Thresholds.h, lab/Details.h), each ending as
// "HAAR" does: the byte plane's picture area converted from the working
// plane, the coefficients listed; the region and the level stack stay as they are.
// Refused, with nothing changed, when the plane holds no level.
// "Apply" of a hard or soft threshold, or of a share to keep.
DetailCounts ThresholdStep(Workbench& bench, const SourcePicture& source, const Threshold& threshold, Base base,
                           ListingSink& sink);
// "Apply" of thresholds band by band on the orthonormal scale (universal,
// BayesShrink, typed per band; ApplyBandThresholds).
DetailCounts BandThresholdStep(Workbench& bench, const SourcePicture& source,
                               std::span<const BandThreshold> thresholds, bool soft, Base base, ListingSink& sink);
// The chosen detail bands set to 0.
DetailCounts DropStep(Workbench& bench, const SourcePicture& source, const BandSelection& selection, Base base,
                      ListingSink& sink);

// "Quantize" of the lab: `quantize` (lab/Quantizer.h's PlaneQuantizer: a
// dead-zone quantizer on the orthonormal scale) turns the values of every
// band into their dequantized ones in listed terms; then the click ends as those above end. Refused, with nothing
// changed, before any picture; a plane without levels is quantized as the
// picture it holds.
void QuantizeStep(Workbench& bench, const SourcePicture& source, const std::function<void(Workbench&)>& quantize,
                  Base base, ListingSink& sink);

} // namespace vantorel
