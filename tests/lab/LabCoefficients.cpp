// The coefficients of the lab's transforms as text, for the Python test
// that compares them with PyWavelets: TRANSFORM LEVELS HEIGHT WIDTH on the
// command line (cdf53, cdf53-linear, cdf97), then HEIGHT x WIDTH gray levels
// on standard input; out come the coefficients, row by row, in the layout of
// lab/Subbands.h.
#include "lab/Cdf53.h"
#include "lab/Cdf97.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const std::string transform = argv[1];
    const int levels = std::atoi(argv[2]), h = std::atoi(argv[3]), w = std::atoi(argv[4]);
    std::vector<double> plane(std::size_t(h) * std::size_t(w));
    for (double& v : plane)
        if (std::scanf("%lf", &v) != 1)
            return 2;
    if (transform == "cdf53") {
        std::vector<std::int32_t> integers(plane.begin(), plane.end());
        vantorel::lab::Cdf53Forward(integers, h, w, levels);
        plane.assign(integers.begin(), integers.end());
    } else if (transform == "cdf53-linear") {
        vantorel::lab::Cdf53ForwardLinear(plane, h, w, levels);
    } else if (transform == "cdf97") {
        vantorel::lab::Cdf97Forward(plane, h, w, levels);
    } else {
        return 2;
    }
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            std::printf("%.17g%c", plane[std::size_t(r) * std::size_t(w) + std::size_t(c)], c + 1 == w ? '\n' : ' ');
    return 0;
}
