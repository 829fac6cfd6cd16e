/*
 * Finds and counts the detail cells of a plane, and turns a typed list of band names into the
 * bands to drop. The counts and the parser both work from the rectangles that BandLayout gives for
 * a picture size and level stack, without reading a single coefficient. DetailCellsOf and Parse do
 * not depend on each other. RequireDetails is a separate guard that throws for a plane whose bands
 * cannot be told apart or that holds no level yet.
 */
#include "lab/Details.h"

#include "lab/Scales.h"
#include "sys/Ascii.h"
#include "workbench/Reconstruction.h"

#include <algorithm>
#include <optional>
#include <string>

namespace vantorel {

DetailCells DetailCellsOf(std::int32_t height, std::int32_t width, const LevelStack& stack)
{
    DetailCells d;
    d.layout = BandLayout(height, width, stack);
    // Without a level there is no first block to take below, so the layout goes back alone with
    // both counts at 0.
    if (stack.levels.empty())
        return d;
    // Inside the first level's block (less an inverse over it) every cell is
    // a mean, a detail or zeroed by a level.
    const auto clip = [&](LevelBlock b) { return LevelBlock{std::min(b.rows, height), std::min(b.cols, width)}; };
    const LevelBlock first = clip(stack.levels.front());
    std::uint64_t inside = AreaOf(first.rows, first.cols);
    // Only the overlap of the latest past inverse with the first block is taken off. With a first
    // block of 8 x 8 and an inverse of 4 x 4, inside is 64 - 16 = 48.
    if (!stack.pastInverses.empty()) {
        const LevelBlock inverse = clip(stack.pastInverses.back());
        inside -= AreaOf(std::min(first.rows, inverse.rows), std::min(first.cols, inverse.cols));
    }
    std::uint64_t means = 0, details = 0;
    for (const BandBlock& b : d.layout) {
        if (lab::IsDetailBand(b.band)) {
            d.blocks.push_back(b);
            details += AreaOf(b.rows, b.columns);
        } else if (b.band.kind == BandKind::Means) {
            means += AreaOf(b.rows, b.columns);
        }
    }
    // The details are found by subtraction, so cells that belong to no band are counted too. With
    // 25 cells inside, 4 of them means and 12 in detail bands, count is 21 and zeroedLines is 9.
    // The arithmetic is unsigned and relies on the layout's blocks lying within that area.
    d.count = inside - means;
    d.zeroedLines = d.count - details;
    return d;
}

void RequireDetails(const Workbench& bench)
{
    RequirePlanes(bench);
    // This test comes first, so a plane with a leftover inverse and no level is told about the
    // inverse.
    if (!bench.Stack.pastInverses.empty())
        throw NeedsHaar("The plane holds an inverse level that undid no level, which mixes its bands: ", false,
                        " to undo it, or \"reset\", before a threshold or a drop.");
    if (bench.Stack.levels.empty())
        throw NeedsHaar("There are no detail coefficients yet: the plane holds no Haar level. ", true, " first.");
}

bool BandSelection::Holds(Band band) const
{
    return std::find(bands.begin(), bands.end(), band) != bands.end();
}

BandSelection BandSelection::Parse(std::string_view names, std::int32_t height, std::int32_t width,
                                   const LevelStack& stack)
{
    // The detail bands the plane has, with at least one cell each.
    std::vector<Band> present;
    for (const BandBlock& b : BandLayout(height, width, stack))
        if (lab::IsDetailBand(b.band) && std::find(present.begin(), present.end(), b.band) == present.end())
            present.push_back(b.band);
    // Four digits at most keep std::stoi below within range.
    const auto isDigits = [](const std::string& t) {
        return !t.empty() && t.size() <= 4 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    BandSelection selection;
    std::size_t start = 0;
    // The test is <= so that an empty list or a trailing comma still yields one empty name, which
    // is then refused: "HH1," has size 4, and the second turn starts at 4.
    while (start <= names.size()) {
        std::size_t end = names.find(',', start);
        if (end == std::string_view::npos)
            end = names.size();
        // The name as typed, for the messages; in capitals, to match.
        const std::string typed(sys::TrimmedSpaces(names.substr(start, end - start)));
        start = end + 1;
        std::string name = typed;
        for (char& c : name)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        const auto notABand = [&typed] {
            return Refusal("\"" + typed + "\" is not a band: name a band as HH1 or HL2, every band of a kind as HH, "
                                          "every band of a level as 1, and separate them with commas.");
        };
        std::optional<BandKind> kind;
        // A bare number leaves kind unset and so matches every kind at that level. "HH" leaves
        // levelText empty and matches every level, and "HL2" fixes both.
        std::string levelText = name;
        if (!isDigits(name)) {
            const std::string kindText = name.substr(0, 2);
            if (kindText == "LL")
                throw Refusal("The means (\"" + typed + "\") are never dropped: choose detail bands (HL, LH, HH).");
            if (kindText == "HL")
                kind = BandKind::Across;
            else if (kindText == "LH")
                kind = BandKind::Down;
            else if (kindText == "HH")
                kind = BandKind::Diagonal;
            else
                throw notABand();
            levelText = name.substr(2);
            if (!levelText.empty() && !isDigits(levelText))
                throw notABand();
        }
        const bool anyLevel = levelText.empty();
        const std::int32_t level = anyLevel ? 0 : std::stoi(levelText);
        // Counts matches, not additions, so that in "HH,HH1" the second name is accepted although
        // it adds nothing new.
        std::size_t found = 0;
        for (const Band& b : present)
            if ((!kind || b.kind == *kind) && (anyLevel || b.level == level)) {
                if (!selection.Holds(b))
                    selection.bands.push_back(b);
                ++found;
            }
        if (found == 0) {
            std::string have;
            for (const Band& b : present)
                have += (have.empty() ? "" : ", ") + BandName(b);
            throw Refusal("The plane has no band \"" + typed + "\": "
                          + (have.empty() ? (stack.levels.empty() ? "it holds no Haar level."
                                                                  : "its levels left no detail band.")
                                          : "its detail bands are " + have + "."));
        }
    }
    return selection;
}

} // namespace vantorel
