// One cell as the listings print it, for the places that show a single
// value (the result viewer's status line): the listing's own field, without
// its leading spaces.
#pragma once

#include "output/Listing.h"

#include <string>

namespace vantorel {

// The "%10.2f" field of a working value, trimmed: 135.25 gives "135.25",
// -0.5 gives "-0.50".
inline std::string CoefDecimalText(float value)
{
    std::string field;
    AppendCoefDecimal(field, value);
    return field.substr(field.find_first_not_of(' '));
}

} // namespace vantorel
