// The reference model and the printf oracle as a command, for the tests
// that drive the real program from outside:
//   vantorel_reference_tool WIDTH HEIGHT LEVELS_FILE [--hex] [--bytes] [OP...]
// LEVELS_FILE holds WIDTH x HEIGHT gray levels, one byte each, row by row.
// The OPs (haar, unhaar, reset) run in order after the open; the listing of
// the last step that lists is printed, or with --bytes the byte plane's
// picture area, row by row, one byte a cell.
#include "support/ListingOracle.h"
#include "support/ReferenceModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT LEVELS_FILE [--hex] [--bytes] [OP...]\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    std::vector<std::uint32_t> colours(std::size_t(width) * std::size_t(height));
    FILE* f = std::fopen(argv[3], "rb");
    if (!f)
        return 1;
    for (auto& c : colours) {
        const int v = std::fgetc(f);
        if (v == EOF)
            return 1;
        c = std::uint32_t(v) * 65793u;
    }
    std::fclose(f);
    bool hex = false, bytes = false, coef = false;
    reference::Bench m;
    m.Open(height, width, colours);
    for (int i = 4; i < argc; ++i) {
        const std::string op = argv[i];
        if (op == "--hex") {
            hex = true;
        } else if (op == "--bytes") {
            bytes = true;
        } else if (op == "haar") {
            m.Forward();
            coef = true;
        } else if (op == "unhaar") {
            if (!m.Inverse()) {
                std::fprintf(stderr, "no level to undo\n");
                return 1;
            }
            coef = true;
        } else if (op == "reset") {
            m.Reset(colours);
            coef = false;
        } else {
            std::fprintf(stderr, "unknown operation %s\n", op.c_str());
            return 2;
        }
    }
    const std::string out = bytes  ? std::string(m.gray.begin(), m.gray.begin() + std::ptrdiff_t(width) * height)
                            : coef ? oracle::CoefListing(m.coef, m.H, m.W, hex)
                                   : oracle::GrayListing(m.gray, m.H, m.W, hex);
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
