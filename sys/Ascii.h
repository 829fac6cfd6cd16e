// ASCII letters in small case, the rest of the bytes as they are: how the
// programs compare a file name's extension without regard to case, whatever
// the locale and whether or not the name is UTF-8; and typed text without
// the spaces around it. Standard C++ only.
#pragma once

#include <string>
#include <string_view>

namespace sys {

constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline std::string AsciiLowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = AsciiLower(c);
    return lowered;
}

// `text` without the spaces (' ', nothing else) at its start and its end:
// how the lab reads what a user typed into a field or an option.
constexpr std::string_view TrimmedSpaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

} // namespace sys
