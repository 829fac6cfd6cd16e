// The text listings of the planes ("1.txt"): one CR LF-terminated line per
// picture row, fixed-width fields, no separators. The digits are those of the
// C library's printf with the formats "%6d" / "%6X" (byte plane) and
// "%10.2f" / "%10.2X" (single-precision plane).
#pragma once

#include "output/TextBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vantorel {

enum class Base { Decimal, Hexadecimal };

// The file every listing rewrites, in the current folder.
inline constexpr const char* ListingFileName = "1.txt";

// One listing to make: a plane, the picture's size and the base. It refers
// to the plane, which must outlive it and stay unchanged while it is used.
class Listing {
public:
    // A byte plane with row stride `width`.
    static Listing Gray(std::span<const std::uint8_t> plane, std::int32_t height, std::int32_t width, Base base);
    // A single-precision plane with row stride `stride` (at least `width`):
    // only the top-left height x width cells are listed.
    static Listing Coef(std::span<const float> plane, std::size_t stride, std::int32_t height, std::int32_t width,
                        Base base);

    std::int32_t Rows() const { return height_; }
    std::int32_t Columns() const { return width_; }
    // Bytes of one line when no field widens (only "%10.2f" fields can).
    std::size_t LineBytes() const;
    // Bytes of the largest listing of a picture of this size when no field
    // widens: that of the single-precision plane.
    std::size_t LargestBytes() const;
    // Appends the lines of rows [first, last).
    void AppendRows(std::int32_t first, std::int32_t last, TextBuffer& out) const;

private:
    Listing(const std::uint8_t* gray, const float* coef, std::size_t stride, std::int32_t height, std::int32_t width,
            Base base)
        : gray_(gray), coef_(coef), stride_(stride), height_(height), width_(width), base_(base)
    {
    }
    const std::uint8_t* gray_;
    const float* coef_;
    std::size_t stride_;
    std::int32_t height_, width_;
    Base base_;
};

// The whole text of a listing, its rows formatted on every processor the
// process may use.
std::string FormatListing(const Listing& listing);

// The text of a listing in pieces of whole lines, formatted on every
// processor the process may use (sys/Cpus.h) and handed to `consume` in
// order, from the calling thread. Memory stays
// at a few pieces whatever the listing's size. When no thread can be
// started, the calling thread formats everything itself.
void FormatListingInPieces(const Listing& listing, const std::function<void(std::string_view)>& consume);

// One "%10.2f" field of a cell widened to double, appended to `out`.
void AppendCoefDecimal(std::string& out, float value);
// One "%10.2X" field: TruncatedToInt64 of the value (base/Basics.h), its
// low 32 bits shown as an unsigned number.
void AppendCoefHex(std::string& out, float value);

} // namespace vantorel
