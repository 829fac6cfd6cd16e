// An explanation (lab/Explain.h) as JSON for scripts, vantorel-batch's
// explain-json=. Written here, without a library: numbers exact (integers
// as integers, other numbers as the shortest text that reads back to the
// same double, as the lab's CSV files write them; a value that cannot be
// recomputed is null), strings escaped as JSON requires. The fields are
// named in vantorel-batch(1).
#pragma once

#include "lab/Explain.h"

#include <string>
#include <string_view>

namespace vantorel::lab {

std::string ExplainJson(const Explanation& e);

// A JSON string: quotes, backslashes and control characters escaped.
std::string JsonString(std::string_view text);

} // namespace vantorel::lab
