// Reading a picture file as "Open image(O)" does. Qt Gui, no widgets.
#pragma once

#include "base/Basics.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantorel {

// Loads the file `path` (its bytes as the system names it, resolved against
// the current folder). The kind of picture follows the name's extension:
// ".bmp" in any case is read as a BMP and nothing else; any other extension
// is refused. The file is opened once, without waiting (a named pipe or a
// device is refused, never waited on), and read from that one descriptor.
// The header is checked before any pixel is read: the kind of BMP, the size
// limit, and a file shorter than its header says (picture/BmpHeader.h); the
// pixels are then decoded on the calling thread (picture/BmpPixels.h).
// Returns the picture as picture/BmpPixels.h decodes it: Format_Indexed8 with
// 256 opaque colours for pictures with a colour table (and for 24-bit ones
// that are all gray, with the 256 grays), else Format_RGBX8888,
// whose pixels read as colour values (red in bits 0-7, green 8-15, blue
// 16-23); ColourRowsOf reads either. Throws Failure("Cannot load
// "<name>": <reason>"), the name shown with U+FFFD for bytes that are not
// UTF-8; a memory shortage is such a failure too, naming the file's size.
QImage LoadPictureFile(const std::string& path);

// A name as messages show it: bytes that are not UTF-8 become U+FFFD.
inline QString ShownName(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Same, from bytes already in memory; `name` names them in messages and
// chooses the kind of picture.
QImage LoadPictureBytes(const QByteArray& bytes, const std::string& name);

// A picture's gray levels alone (each colour value divided by 65793), row y
// at levels + y * width: what a program that never shows the picture keeps
// of it, a quarter of the colour values' memory.
struct PictureLevels {
    std::unique_ptr<std::uint8_t[]> levels;
    std::int32_t height = 0;
    std::int32_t width = 0;
};

// LoadPictureFile and LoadPictureBytes for the gray levels alone: the same
// checks and failures, the same levels.
PictureLevels LoadPictureLevels(const std::string& path);
PictureLevels LoadPictureLevelsBytes(const QByteArray& bytes, const std::string& name);

// The pixels of a loaded picture as the workbench reads them: a picture of
// Format_Indexed8 (its colour table read as opaque; an index beyond the
// table is black) or of 32 bits a pixel, colour values as in
// Format_RGBX8888.
inline ColourRows ColourRowsOf(const QImage& picture)
{
    if (picture.isNull())
        return {};
    if (picture.format() == QImage::Format_Indexed8) {
        ColourRows rows;
        rows.levels = picture.constBits();
        rows.stride = picture.bytesPerLine();
        rows.height = picture.height();
        rows.width = picture.width();
        rows.indexed = true;
        const QList<QRgb> table = picture.colorTable();
        for (qsizetype i = 0; i < table.size() && i < qsizetype(rows.levelOfIndex.size()); ++i) {
            rows.levelOfIndex[std::size_t(i)]
                = GrayOfColour(ColourOf(std::uint8_t(qRed(table[i])), std::uint8_t(qGreen(table[i])),
                                        std::uint8_t(qBlue(table[i]))));
            rows.colourOfIndex[std::size_t(i)]
                = qRed(table[i]) != qGreen(table[i]) || qGreen(table[i]) != qBlue(table[i]) ? 1 : 0;
        }
        return rows;
    }
    return {reinterpret_cast<const std::uint32_t*>(picture.constBits()), picture.bytesPerLine() / 4,
            picture.height(), picture.width()};
}
inline ColourRows ColourRowsOf(const PictureLevels& picture)
{
    if (!picture.levels)
        return {};
    ColourRows rows;
    rows.levels = picture.levels.get();
    rows.stride = picture.width;
    rows.height = picture.height;
    rows.width = picture.width;
    return rows;
}

} // namespace vantorel
