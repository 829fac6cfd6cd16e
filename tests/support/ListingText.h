// A listing's whole text straight from a bare plane and its cell count, for
// the listing tests and the benchmarks: the product makes its listings
// through vantorel::Listing (output/Listing.h) and never needs these.
#pragma once

#include "output/Listing.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace listingtext {

// A byte plane with row stride `width`, of `planeCells` cells (none when
// `plane` is null).
std::string FormatGrayListing(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height,
                              std::int32_t width, vantorel::Base base);
// A single-precision plane with row stride `stride`: its top-left
// height x width cells.
std::string FormatCoefListing(const float* plane, std::size_t planeCells, std::size_t stride, std::int32_t height,
                              std::int32_t width, vantorel::Base base);

} // namespace listingtext
