// ASCII letters in small case, the rest of the bytes as they are: how the
// programs compare a file name's extension without regard to case, whatever
// the locale and whether or not the name is UTF-8. Standard C++ only.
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

} // namespace sys
