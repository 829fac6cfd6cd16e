// "Save picture as…" (Ctrl+S) and "Copy picture" (Ctrl+C) of the two
// viewers: the picture a viewer holds, at 1:1 and as painted (outlines
// included), never the zoomed view or the caret's cell mark. The save of a
// painting with a scale (the difference picture, the bands for the eye)
// offers in its dialog a strip under the picture saying how its grays map
// to values, and for the difference picture a range of one's own; both
// off, the file is the picture as held, byte for byte.
#pragma once

#include "vcl/Vcl.h"
#include "workbench/FileNames.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLineEdit;

namespace vantorel {

// The format a file name asks for by its extension, in any case.
std::optional<PictureFormat> FormatOfName(const QString& name);

// The bytes of a PNG or BMP file of `picture`: 8-bit gray (in a BMP with a
// gray palette) when every pixel is gray, 24-bit colour otherwise; both
// kinds of BMP open in the program again.
QByteArray EncodePicture(const QImage& picture, PictureFormat format);

// The file as the new content of `path` in one step: a failure leaves no
// file behind (and one already there as it was) and throws a Failure that
// names the file and the reason.
void SavePicture(const QImage& picture, const std::string& path, PictureFormat format);

// What a painting with a scale offers its save (see above).
struct PictureScale {
    // The strip's lines for the picture as saved: at the range typed, or
    // its own (none).
    std::function<QStringList(std::optional<double> range)> lines;
    // The strip begins with a ramp of the grays 1 … 255 (a difference
    // picture's -R … +R).
    bool ramp = false;
    // The difference picture: painted again at ±range, the held picture's
    // marks kept; unset for other paintings.
    std::function<QImage(double range)> atRange;
};

// `picture` over a white strip: the ramp (when asked, as wide as the
// picture or the text), then each line in black. Gray stays gray.
QImage WithScaleStrip(const QImage& picture, const QStringList& lines, bool ramp);

// `held`, a difference picture of `errors` (height x width, row by row)
// with its marks, painted again at ±range: each pixel of it that is a gray
// of the difference (1 … 255, r = g = b) becomes EyeGrayOfDetail(error,
// range), errors beyond ±range at the ends; the marks (colours, and the
// labels' black) stay.
QImage DifferenceAtRange(const QImage& held, const std::vector<float>& errors, double range);
// The save dialog of "Save picture as…" (PNG or BMP), owned by `owner`.
TSaveDialog* MakeSaveDialog(QWidget& owner);
// "Save picture as…" of `picture` through `dialog`: it proposes
// `proposedName` (with "-2", "-3"... when a file has it) and the picture is
// saved (SavePicture) in the format the final name or the filter asks for;
// nothing for Cancel.
void SaveThroughDialog(TSaveDialog& dialog, const QImage& picture, const QString& proposedName);

struct PictureActions {
    QAction* save = nullptr;
    QAction* copy = nullptr;
    // The save dialog's options, kept from one save to the next: "Add the
    // scale under the picture" and the difference picture's "Range ±"
    // (empty: its own largest error). Shown only for a painting with a scale.
    QWidget* options = nullptr;
    QCheckBox* strip = nullptr;
    QLineEdit* range = nullptr;
};

// Adds both to `viewer` (its keys) and to the context menu of `box`.
// `held` gives the picture at 1:1, a null one when there is none;
// `proposedName` the name the save dialog proposes (with "-2", "-3"...
// when a file has it), in the current folder
// (the opened picture's, as the open dialog leaves it).
// `scale` gives the held painting's scale, none for a painting without one.
PictureActions AddPictureActions(TForm& viewer, TScrollBox& box, std::function<QImage()> held,
                                 std::function<QString()> proposedName,
                                 std::function<std::optional<PictureScale>()> scale = {});

} // namespace vantorel
