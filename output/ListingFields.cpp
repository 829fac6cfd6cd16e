#include "output/ListingFields.h"

#include <algorithm>

namespace vantorel {

namespace {

bool FixedWidth(std::string_view line, int fieldWidth, std::int32_t fields)
{
    return fieldWidth > 0 && fields > 0 && std::int64_t(line.size()) == std::int64_t(fieldWidth) * fields;
}

// Calls `each(start, end)` for the numbers of a line, in order, until it
// returns true. A widened "%10.2f" field has no blank before it, so it
// touches the number before; a number with a point ends two digits after it.
template <class F> void ForEachNumber(std::string_view line, F&& each)
{
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i == line.size())
            return;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') {
            if (line[i++] == '.') {
                i = std::min(i + 2, line.size());
                break;
            }
        }
        if (each(std::int64_t(start), std::int64_t(i)))
            return;
    }
}

} // namespace

std::optional<std::int32_t> FieldAt(std::string_view line, std::int64_t column, int fieldWidth, std::int32_t fields)
{
    if (FixedWidth(line, fieldWidth, fields))
        return std::int32_t(std::clamp<std::int64_t>(column / fieldWidth, 0, fields - 1));
    // Numbers that end at or before the column are behind it.
    std::int32_t numbers = 0, behind = 0;
    ForEachNumber(line, [&](std::int64_t, std::int64_t end) {
        ++numbers;
        if (end <= column)
            ++behind;
        return false;
    });
    if (numbers == 0)
        return std::nullopt;
    return std::min(behind, numbers - 1);
}

std::optional<FieldSpan> SpanOfField(std::string_view line, std::int32_t field, int fieldWidth, std::int32_t fields)
{
    if (field < 0)
        return std::nullopt;
    if (FixedWidth(line, fieldWidth, fields)) {
        if (field >= fields)
            return std::nullopt;
        const std::int64_t start = std::int64_t(field) * fieldWidth, end = start + fieldWidth;
        std::int64_t number = start;
        while (number < end - 1 && line[std::size_t(number)] == ' ')
            ++number;
        return FieldSpan{number, end};
    }
    std::optional<FieldSpan> span;
    std::int32_t n = 0;
    ForEachNumber(line, [&](std::int64_t start, std::int64_t end) {
        if (n++ == field)
            span = FieldSpan{start, end};
        return bool(span);
    });
    return span;
}

} // namespace vantorel
