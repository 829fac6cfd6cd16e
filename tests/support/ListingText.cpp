/*
 * Wraps a bare pointer and its cell count in a Listing for FormatListing to turn into text; a null
 * plane becomes an empty span, whatever count came with it.
 */
#include "support/ListingText.h"

namespace listingtext {

std::string FormatGrayListing(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height,
                              std::int32_t width, vantorel::Base base)
{
    return vantorel::FormatListing(vantorel::Listing::Gray({plane, plane ? planeCells : 0}, height, width, base));
}

std::string FormatCoefListing(const float* plane, std::size_t planeCells, std::size_t stride, std::int32_t height,
                              std::int32_t width, vantorel::Base base)
{
    return vantorel::FormatListing(
        vantorel::Listing::Coef({plane, plane ? planeCells : 0}, stride, height, width, base));
}

} // namespace listingtext
