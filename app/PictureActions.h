// "Save picture as…" (Ctrl+S) and "Copy picture" (Ctrl+C) of the two
// viewers: the picture a viewer holds, at 1:1 and as painted (outlines
// included), never the zoomed view or the caret's cell mark.
#pragma once

#include "vcl/Vcl.h"
#include "workbench/FileNames.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QAction;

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

struct PictureActions {
    QAction* save = nullptr;
    QAction* copy = nullptr;
};

// Adds both to `viewer` (its keys) and to the context menu of `box`.
// `held` gives the picture at 1:1, a null one when there is none;
// `proposedName` the name the save dialog proposes (with "-2", "-3"...
// when a file has it), in the current folder
// (the opened picture's, as the open dialog leaves it).
PictureActions AddPictureActions(TForm& viewer, TScrollBox& box, std::function<QImage()> held,
                                 std::function<QString()> proposedName);

} // namespace vantorel
