// libFuzzer's entry point for the memo's target; at the end of a run it
// prints how many steps were compared with the model.
#include "fuzz/FuzzMemo.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::size_t steps = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::atexit([] { std::fprintf(stderr, "memo fuzz: %zu steps compared with the model\n", steps); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    steps += vantorelfuzz::RunMemoInput(data, size);
    return 0;
}
