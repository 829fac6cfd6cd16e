// Reading a picture file as "Open image(O)" does. Qt Gui, no widgets.
#pragma once

#include <QImage>
#include <QString>

#include "workbench/Workbench.h"

namespace vantorel {

// Loads `fileName` (resolved against the current folder). The kind of
// picture follows the name's extension: ".bmp" in any case is read as a BMP
// and nothing else; any other extension is refused. The header is checked
// before any pixel is read: the size limit, and a file shorter than its
// header says. Run-length encoded pictures are decoded here: the pixels a
// stream skips take colour index 0, and a stream cut before its end is
// refused. Returns the picture as Format_RGBX8888, whose pixels read as
// colour values (red in bits 0-7, green 8-15, blue 16-23). Throws Failure.
QImage LoadPictureFile(const QString& fileName);

// Same, from bytes already in memory; `fileName` names them in messages and
// chooses the kind of picture.
QImage LoadPictureBytes(const QByteArray& bytes, const QString& fileName);

// The pixels of a loaded picture as the workbench reads them.
inline ColourRows ColourRowsOf(const QImage& picture)
{
    return {reinterpret_cast<const std::uint32_t*>(picture.constBits()), picture.bytesPerLine() / 4,
            picture.height(), picture.width()};
}

} // namespace vantorel
