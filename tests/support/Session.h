// A picture made from gray levels, opened on a workbench and clicked through
// the operations as the window clicks them, for the core tests: the source
// that serves the picture and a sink that keeps every listing handed to it.
#pragma once

#include "base/Basics.h"
#include "output/Listing.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace session {

struct Picture {
    int h = 0, w = 0;
    std::vector<std::uint8_t> levels; // row by row
    std::vector<std::uint32_t> colours;
    Picture(int height, int width, std::vector<std::uint8_t> grays) : h(height), w(width), levels(std::move(grays))
    {
        for (const std::uint8_t v : levels)
            colours.push_back(std::uint32_t(v) * 65793u | 0xFF000000u);
    }
    vantorel::ColourRows Rows() const { return {colours.data(), w, h, w}; }
    std::uint8_t At(int row, int column) const
    {
        return levels[std::size_t(row) * std::size_t(w) + std::size_t(column)];
    }
};

// Gray levels 0 to 255 drawn with a fixed seed.
inline Picture RandomPicture(int h, int w, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> levels(std::size_t(h) * std::size_t(w));
    for (auto& v : levels)
        v = std::uint8_t(rng() & 0xFFu);
    return Picture(h, w, std::move(levels));
}

class Source : public vantorel::SourcePicture {
public:
    explicit Source(const Picture& p) : picture_(p) {}
    vantorel::ColourRows Pixels() const override { return picture_.Rows(); }
    vantorel::ColourRows Load(const std::string&) override { return picture_.Rows(); }
    void Adopt() override {}

private:
    const Picture& picture_;
};

// The text of each listing taken, in order.
class KeptListings : public vantorel::ListingSink {
public:
    void Take(const vantorel::Listing& listing) override { texts.push_back(vantorel::FormatListing(listing)); }
    std::vector<std::string> texts;
};

// A picture opened as "Open image(O)" opens it, in decimal.
struct Session {
    Picture picture;
    vantorel::Workbench bench;
    Source source{picture};
    KeptListings listings;

    explicit Session(Picture p) : picture(std::move(p))
    {
        OpenStep(bench, std::string("p.bmp"), source, vantorel::Base::Decimal, listings);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // H: "HAAR", U: "-HAAR", R: "reset"; a refusal is thrown as the step throws it.
    void Click(std::string_view clicks)
    {
        for (const char c : clicks) {
            if (c == 'H')
                ForwardStep(bench, source, vantorel::Base::Decimal, listings);
            else if (c == 'U')
                InverseStep(bench, source, vantorel::Base::Decimal, listings);
            else if (c == 'R')
                ResetStep(bench, source, vantorel::Base::Decimal, listings);
        }
    }
};

} // namespace session
