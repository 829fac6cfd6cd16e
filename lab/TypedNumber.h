// A decimal number as the user types it into the lab (a threshold, a share
// to keep, a step, a sigma): its digits and scale as typed, and the nearest
// double. A number, not a base: the listing's base is output/Listing.h's
// Base::Decimal or Base::Hex. No GUI.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorel {

// A decimal number as the user typed it: digits with an optional point
// ("5", "0.25", ".5", "12."), nothing else. `value` is the nearest double.
struct TypedNumber {
    std::uint64_t digits = 0; // the number times 10^scale
    std::int32_t scale = 0;
    double value = 0;
};
// The most digits a TypedNumber holds, the zeros in front not counted: 10^18 < 2^63.
constexpr int MaxTypedDigits = 18;
// Nothing for anything that is not such a number (a sign, an exponent,
// spaces inside, more than MaxTypedDigits digits). `significant`, when
// given, gets the count of digits after the zeros in front, for text that
// holds nothing but digits and a point.
std::optional<TypedNumber> ParseTypedNumber(std::string_view text, int* significant = nullptr);

} // namespace vantorel
