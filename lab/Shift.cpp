/*
 * Reads a shift from text, applies it to a picture's gray levels and puts it into words. Parsing
 * checks only the form and the int32 range; whether a move fits is decided against the picture's
 * size when it is applied. The copy walks the result, not the source: it works out where each
 * target pixel comes from and lets the edge rule bring that place back into the picture, so no
 * target pixel stays unfilled.
 */
#include "lab/Shift.h"

#include <charconv>
#include <string>

namespace vantorel::lab {

namespace {

std::int32_t ParseMove(std::string_view text, std::string_view whole)
{
    std::int32_t v = 0;
    std::string_view digits = text;
    // std::from_chars accepts a minus sign but no plus, so a leading plus is dropped first.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // The number must use up the whole text: "1.5" stops at the point and is refused, as are an
    // empty move and a number beyond int32.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw Refusal("A shift is DX,DY in whole pixels, as in 1,0 or 0,-1, with :wrap or :edge after it: \""
                      + std::string(whole) + "\" is not one.");
    return v;
}

std::int32_t Wrapped(std::int64_t i, std::int32_t n)
{
    // In C++ the remainder takes the sign of i: for i = -1 and n = 8 it is -1, and adding n gives
    // 7. n must be above 0.
    const std::int64_t m = i % n;
    return std::int32_t(m < 0 ? m + n : m);
}

std::int32_t Clamped(std::int64_t i, std::int32_t n)
{
    return std::int32_t(i < 0 ? 0 : i >= n ? n - 1 : i);
}

} // namespace

Shift Shift::Parse(std::string_view text)
{
    Shift s;
    std::string_view moves = text;
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view edge = text.substr(colon + 1);
        if (edge == "wrap")
            s.edge = ShiftEdge::Wrap;
        else if (edge == "edge")
            s.edge = ShiftEdge::Repeat;
        else
            throw Refusal("A shift's edge is \"wrap\" (what leaves one side comes back on the other) or \"edge\" "
                          "(the edge pixels repeated): \"" + std::string(edge) + "\" is neither.");
        moves = text.substr(0, colon);
    }
    // Only the first comma splits. In "1,2,3" the second move is "2,3", which ParseMove refuses
    // because the number ends before the text does.
    const std::size_t comma = moves.find(',');
    if (comma == std::string_view::npos)
        throw Refusal("A shift is DX,DY in whole pixels, as in 1,0 or 0,-1: \"" + std::string(text)
                      + "\" has no comma.");
    s.dx = ParseMove(moves.substr(0, comma), text);
    s.dy = ParseMove(moves.substr(comma + 1), text);
    return s;
}

std::vector<std::uint8_t> ShiftedLevels(const ColourRows& picture, const Shift& shift)
{
    const std::int32_t h = picture.height, w = picture.width;
    if (h <= 0 || w <= 0)
        throw Refusal("There is no picture to shift yet: open one first.");
    // The magnitude is taken in 64 bits because the least int32, which Parse lets through, has no
    // positive counterpart in 32.
    const auto abs64 = [](std::int32_t v) { return v < 0 ? -std::int64_t(v) : std::int64_t(v); };
    if (abs64(shift.dx) >= w || abs64(shift.dy) >= h)
        throw Refusal("A shift of " + std::to_string(shift.dx) + "," + std::to_string(shift.dy) + " is too large for this "
                      + std::to_string(w) + " × " + std::to_string(h) + " picture: each move must be smaller than "
                      "the picture (at most " + std::to_string(w - 1) + " across and " + std::to_string(h - 1)
                      + " down).");
    std::vector<std::uint8_t> gray(std::size_t(h) * std::size_t(w));
    const auto at = [&](std::int32_t y, std::int32_t x) { return GrayLevelAt(picture, y, x); };
    const bool wrap = shift.edge == ShiftEdge::Wrap;
    for (std::int32_t y = 0; y < h; ++y) {
        // The source is the target less the move. With dx = 1 and w = 4, target x = 0 asks for x =
        // -1, which wraps to 3 or clamps to 0. The difference is held in 64 bits since on a very
        // large picture it could pass int32.
        const std::int64_t fromY = std::int64_t(y) - shift.dy;
        const std::int32_t sy = wrap ? Wrapped(fromY, h) : Clamped(fromY, h);
        for (std::int32_t x = 0; x < w; ++x) {
            const std::int64_t fromX = std::int64_t(x) - shift.dx;
            gray[std::size_t(y) * std::size_t(w) + std::size_t(x)] = at(sy, wrap ? Wrapped(fromX, w) : Clamped(fromX, w));
        }
    }
    return gray;
}

std::string ShiftWords(const Shift& shift)
{
    const auto one = [](std::int32_t v, const char* plus, const char* minus) {
        const std::int64_t a = v < 0 ? -std::int64_t(v) : v;
        return std::to_string(a) + (a == 1 ? " pixel " : " pixels ") + (v < 0 ? minus : plus);
    };
    return one(shift.dx, "right", "left") + " and " + one(shift.dy, "down", "up") + ", "
           + (shift.edge == ShiftEdge::Wrap ? "with wrap-around" : "with the edge repeated");
}

} // namespace vantorel::lab
