// One call per click of the main window, sequenced here once: the window's
// handlers and vantorel-batch both run these. Each takes the workbench and
// the source picture it reads; a click that lists also takes the number base
// of its listing and where the listing goes, and "show" where it paints.
#pragma once

#include "output/Listing.h"
#include "output/Render.h"
#include "workbench/Workbench.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantorel {

// The picture every operation reads its size from, and reset its pixels:
// in the window the source viewer's picture, in vantorel-batch the picture
// it opened.
class SourcePicture {
public:
    virtual ~SourcePicture() = default;
    virtual ColourRows Pixels() const = 0;
    // Reads the picture the user chose, aside: the source picture stays as
    // it is. Throws Failure.
    virtual ColourRows Load(const std::string& chosenPath) = 0;
    // The planes now hold the picture the last Load read: it becomes the
    // source picture.
    virtual void Adopt() = 0;
};

// Where a listing goes: "1.txt", the memo, standard output.
class ListingSink {
public:
    virtual ~ListingSink() = default;
    // Throws Failure when the listing cannot be delivered; the click then
    // ends there, with the planes as far as it got. A sink that shows the
    // listing although its file failed (the window's memo) has delivered
    // it: the click completes and the sink tells of the file afterwards.
    virtual void Take(const Listing& listing) = 0;
};

// Where "show" paints: a buffer of colour values for a picture of the given
// size, valid until the next call.
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    virtual std::uint32_t* Buffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& stride) = 0;
    // The same picture as gray levels, a byte a pixel (level v shows as the
    // colour v x 65793), for a painting that is all gray: the stored bytes
    // without outlines. A quarter of the colour values' memory, all of it
    // fresh at the first "show" of a larger picture. nullptr (the default):
    // the target takes colour values only, and Buffer is used.
    virtual std::uint8_t* GrayBuffer(std::int32_t, std::int32_t, std::ptrdiff_t&) { return nullptr; }
};

enum class OpenOutcome {
    Cancelled, // no file was chosen
    NotBmp,    // the name does not end in .bmp: nothing was read
    Opened,
};

// "Open image(O)" once the dialog has answered (`chosenPath`, nothing for
// Cancel): a name ending in .bmp is read and gives fresh planes; then the
// byte plane, if any, is listed, also after Cancel and a refused name. A
// failed read throws and nothing changes but the chosen path; no memory for
// the planes is a Failure that names the file and the picture's size.
OpenOutcome OpenStep(Workbench& bench, const std::optional<std::string>& chosenPath, SourcePicture& source,
                     Base base, ListingSink& sink);
// "HAAR": one forward level over the region, the picture area converted to
// bytes, the coefficients listed, then the region halved.
void ForwardStep(Workbench& bench, const SourcePicture& source, Base base, ListingSink& sink);
// "-HAAR": the region doubled, one inverse level, converted, listed. Refused
// when the doubled region would not fit in CoefPlane.
void InverseStep(Workbench& bench, const SourcePicture& source, Base base, ListingSink& sink);
// "reset": both planes read again from the source picture, the bytes listed.
void ResetStep(Workbench& bench, const SourcePicture& source, Base base, ListingSink& sink);
// "show": the byte plane painted into the target's buffer.
void ShowStep(Workbench& bench, const SourcePicture& source, RenderTarget& target);

// How "show" paints (the result viewer's context menu, vantorel-batch's
// show=, bands= and diff=).
struct Painting {
    // The working plane's bands for the eye, with the region's outline and
    // the bands' names (output/Render.h); otherwise the byte plane.
    bool forTheEye = false;
    // Band outlines (and names) over any painting.
    bool outlines = false;
    // The difference picture instead of either: the picture that undoing
    // every level gives (Reconstruction, on a copy) minus the reference,
    // around mid-gray by its largest magnitude (RenderDifference).
    bool difference = false;
    // "Reconstruction" instead of the stored bytes and the bands: the same
    // picture as the difference's, as 8-bit gray levels (the levels that
    // ShowStep's `eightBit` makes of it), the picture a codec would give.
    bool reconstruction = false;
};

// What a painting was painted by, for the result viewer's readout.
struct ShownPainting {
    // "Bands for the eye": the scale of each block (output/Render.h).
    std::vector<BandScale> scales;
    // The difference picture: its largest magnitude, and the error of each
    // cell (reconstruction minus reference, height x width, row by row).
    double differenceMagnitude = 0;
    std::vector<float> errors;
    // The reconstruction: its value in each cell, before the 8-bit levels
    // painted were made of it (height x width, row by row).
    std::vector<float> reconstruction;
};

// The 8-bit picture of a reconstruction, one gray level a cell (lab/EightBit.h's
// EightBitPicture: rounded, clipped to 0..255), which this layer does not see.
using EightBitMaker = std::function<std::vector<std::uint8_t>(std::span<const float>)>;

// `reference` holds the gray levels the difference picture is taken
// against (height x width, row by row); the other paintings do not read
// it. A difference picture without one of the picture's size is refused.
// The difference picture wins over the reconstruction, which `eightBit`
// makes into gray levels (without it the reconstruction is refused: the
// caller has no rounding to give).
ShownPainting ShowStep(Workbench& bench, const SourcePicture& source, RenderTarget& target, Painting painting,
                       std::span<const std::uint8_t> reference = {}, const EightBitMaker& eightBit = {});

// "Undo all levels": every level in the plane undone on the block it
// transformed, deepest first, in the working plane (an inverse that undid no
// level is undone first by a forward level over its block): the picture
// that Reconstruction gives, bit for bit. Then the region is the picture's
// size and the level stack is empty (a first level of odd size leaves its
// unpaired lines as lost lines, as -HAAR does), and it ends as "-HAAR"
// ends: the bytes, the listing. On even sizes the same planes as one "-HAAR"
// per level; on odd sizes the rows and columns the levels zeroed stay 0,
// which -HAAR's doubling would misplace. Refused, nothing changed, when
// the plane holds no level.
void UndoAllStep(Workbench& bench, const SourcePicture& source, Base base, ListingSink& sink);

// Whether the next "-HAAR" undoes the last level over that level's own
// block. False when the doubled region is not that block (an odd size
// below, a reset, no level): the -HAAR then mixes bands and will not give
// the picture back, and "Undo all levels" does.
bool NextInverseUndoesLastLevel(const Workbench& bench);

// The end of "HAAR", "-HAAR", "Undo all levels" and of the lab's clicks
// (lab/Steps.h): the byte plane's picture area converted from the working
// plane, then the coefficients listed.
void ConvertAndListCoefficients(Workbench& bench, Base base, ListingSink& sink);

// The listing of a byte plane with the source picture's size.
void ListGray(Workbench& bench, const SourcePicture& source, std::span<const std::uint8_t> plane, Base base,
              ListingSink& sink);

} // namespace vantorel
