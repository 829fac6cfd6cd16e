/*
 * Reads typed decimal text in one pass into an integer and a power of ten, then derives the double
 * from those two rather than from the text.
 */
#include "lab/TypedNumber.h"

#include <charconv>
#include <string>

namespace vantorel {

std::optional<TypedNumber> ParseTypedNumber(std::string_view text, int* significant)
{
    TypedNumber d;
    bool point = false, digit = false;
    int digits = 0;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
            // Leading zeros carry nothing; 18 digits fit 64 bits.
            if (d.digits == 0 && c == '0') {
                // A zero skipped after the point still counts in the scale: "0.05" gives digits 5,
                // scale 2.
                if (point)
                    ++d.scale;
                continue;
            }
            if (++digits > MaxTypedDigits)
                continue; // counted, for the caller's message
            d.digits = d.digits * 10 + std::uint64_t(c - '0');
            if (point)
                ++d.scale;
        } else {
            return std::nullopt;
        }
    }
    // Set before the length check, so a number refused as too long still reports its count; a bad
    // character has returned earlier, leaving it untouched.
    if (significant)
        *significant = digits;
    if (!digit || digits > MaxTypedDigits)
        return std::nullopt;
    if (d.digits == 0)
        d.scale = 0;
    // The nearest double, whatever the locale's decimal point.
    const std::string canonical = std::to_string(d.digits) + "e-" + std::to_string(d.scale);
    std::from_chars(canonical.data(), canonical.data() + canonical.size(), d.value);
    return d;
}

} // namespace vantorel
