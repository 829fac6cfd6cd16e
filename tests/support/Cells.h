// Tests compare the workbench's planes with plain vectors of the cells they
// expect: equal when they hold the same cells, whatever their allocators.
#pragma once

#include "base/Memory.h"

#include <algorithm>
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
