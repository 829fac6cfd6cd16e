// Where the cells of a plane are in the text of its listing: line r holds
// row r, one field per column, right-aligned in a fixed width ("%6d" and
// "%6X" fields are 6 characters, "%10.2f" and "%10.2X" ones 10). A "%10.2f"
// field of a value of eight or more integer digits is wider; a line whose
// length is not fields x width is read by its numbers instead, each field
// being the blanks before a number and the number (which, with a point,
// ends two digits after it).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorel {

inline constexpr int GrayFieldWidth = 6;
inline constexpr int CoefFieldWidth = 10;

// The field (the column of the plane) that text column `column` of a line
// falls in: the blanks before a number belong to its field, and the end of
// the line to the last field. Nothing for a line with no number.
std::optional<std::int32_t> FieldAt(std::string_view line, std::int64_t column, int fieldWidth, std::int32_t fields);

// The number of field `field` of a line: its first text column and the end
// of the field. Nothing when the line has no such field.
struct FieldSpan {
    std::int64_t number = 0, end = 0;
};
std::optional<FieldSpan> SpanOfField(std::string_view line, std::int32_t field, int fieldWidth, std::int32_t fields);

} // namespace vantorel
