// Tests compare the workbench's planes with plain vectors of the cells they
// expect: equal when they hold the same cells, whatever their allocators;
// and the top-left block of a working plane, row by row.
#pragma once

#include "base/Allocation.h"
#include "workbench/Workbench.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace vantorel {

template <class T, class A, class B>
    requires(!std::is_same_v<A, B>)
bool operator==(const std::vector<T, A>& a, const std::vector<T, B>& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace vantorel

namespace cells {

// The top-left rows x cols cells of the bench's working plane, row by row.
inline std::vector<float> TopLeft(const vantorel::Workbench& bench, int rows, int cols)
{
    std::vector<float> out;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            out.push_back(bench.CoefPlane[std::size_t(r) * bench.CoefStride() + std::size_t(c)]);
    return out;
}

} // namespace cells
