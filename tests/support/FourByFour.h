// The 4 x 4 picture whose Haar levels are worked out by hand, shared by the
// workbench's tests and the window's: its gray levels, then the top-left
// 4 x 4 cells of the working plane and the 16 bytes of the byte plane after
// the first and after the second forward level. The last level is 161 where
// the steps of ten would give 160, so that quarters (135.25, -5.25) and
// sixteenths (85.0625) appear; the negative values test the bytes of
// truncation (-5.25 -> 251, -20.25 -> 236).
#pragma once

#include <cstdint>
#include <vector>

namespace fourbyfour {

inline const std::vector<std::uint8_t> Levels{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 161};

// First level: region 4 x 4 -> 2 x 2.
inline const std::vector<float> FirstLevel{35, 55, -5, -5, 115, 135.25f, -5, -5.25f,
                                           -20, -20, 0, 0, -20, -20.25f, 0, 0.25f};
inline const std::vector<std::uint8_t> FirstBytes{35, 55, 251, 251, 115, 135, 251, 251,
                                                  236, 236, 0, 0, 236, 236, 0, 0};

// Second level: the top-left 2 x 2 block again; region 2 x 2 -> 1 x 1.
inline const std::vector<float> SecondLevel{85.0625f, -10.0625f, -5, -5, -40.0625f, 0.0625f, -5, -5.25f,
                                            -20, -20, 0, 0, -20, -20.25f, 0, 0.25f};
inline const std::vector<std::uint8_t> SecondBytes{85, 246, 251, 251, 216, 0, 251, 251,
                                                   236, 236, 0, 0, 236, 236, 0, 0};

} // namespace fourbyfour
