#include "workbench/PictureFile.h"

#include "workbench/FileNames.h"
#include "workbench/Workbench.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace vantorel {

namespace {

[[noreturn]] void Fail(const QString& fileName, const QString& reason)
{
    throw Failure(QStringLiteral("Cannot load \"%1\": %2").arg(fileName, reason).toStdString());
}

// The size limit, with the file's name in front of the message.
void CheckSize(std::int64_t height, std::int64_t width, const QString& fileName)
{
    try {
        CheckPictureSize(height, width);
    } catch (const Failure& e) {
        Fail(fileName, QString::fromStdString(e.what()));
    }
}

// The first bytes of a file, zero beyond its end: every header field lies
// in them.
using Head = std::array<unsigned char, 64>;

std::uint32_t U32(const Head& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16
           | std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t U16(const Head& b, std::size_t at)
{
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

constexpr std::uint32_t FileHeaderBytes = 14;
constexpr std::uint32_t CompressionRle8 = 1;
constexpr std::uint32_t CompressionRle4 = 2;
constexpr std::uint32_t CompressionBitFields = 3;

// A BMP header as Qt's reader understands it: the 40, 64, 108 and 124 byte
// headers have 32-bit sizes and a compression field; any other size is read
// as the 12-byte OS/2 header (16-bit sizes, no compression).
struct BmpLayout {
    std::uint32_t headerBytes = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows stored top-down
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint64_t paletteAt = 0;
    std::uint32_t paletteEntries = 0;
    std::uint32_t paletteEntryBytes = 4;
    // Where the reader starts on the pixels: the header's offset, but never
    // inside the header, masks or colour table (Qt reads on from there).
    std::uint64_t pixelsAt = 0;

    std::int64_t Rows() const { return height < 0 ? -height : height; }
    bool IsRle() const
    {
        return (compression == CompressionRle8 && bitsPerPixel == 8)
               || (compression == CompressionRle4 && bitsPerPixel == 4);
    }
};

// Parses and checks the header: the magic, the kind, the size limit and the
// colour table. `bytes` holds at least the start of the file.
BmpLayout ReadBmpLayout(const QByteArray& bytes, const QString& fileName)
{
    Head head{};
    const qsizetype size = std::min<qsizetype>(bytes.size(), qsizetype(head.size()));
    for (qsizetype i = 0; i < size; ++i)
        head[std::size_t(i)] = static_cast<unsigned char>(bytes[i]);
    if (bytes.size() < 26 || head[0] != 'B' || head[1] != 'M')
        Fail(fileName, QStringLiteral("not a BMP file"));
    BmpLayout L;
    const std::uint64_t offBits = U32(head, 10);
    L.headerBytes = U32(head, 14);
    std::uint32_t planes = 0, coloursUsed = 0;
    const bool full = L.headerBytes == 40 || L.headerBytes == 64 || L.headerBytes == 108 || L.headerBytes == 124;
    if (full) {
        if (bytes.size() < 50)
            Fail(fileName, QStringLiteral("the BMP header is cut short"));
        L.width = std::int32_t(U32(head, 18));
        L.height = std::int32_t(U32(head, 22));
        planes = U16(head, 26);
        L.bitsPerPixel = U16(head, 28);
        L.compression = U32(head, 30);
        coloursUsed = U32(head, 46);
    } else if (L.headerBytes >= 12) {
        L.width = std::int16_t(U16(head, 18));
        L.height = std::int16_t(U16(head, 20));
        planes = U16(head, 22);
        L.bitsPerPixel = U16(head, 24);
    } else {
        Fail(fileName, QStringLiteral("the BMP header is damaged or of an unknown kind"));
    }
    if (planes != 1)
        Fail(fileName, QStringLiteral("the BMP header is damaged (%1 planes)").arg(planes));
    if (L.width <= 0 || L.height == 0)
        Fail(fileName, QStringLiteral("the BMP header gives a size of %1 x %2 pixels").arg(L.width).arg(L.height));
    CheckSize(L.Rows(), L.width, fileName);

    std::uint64_t masksBytes = 0;
    if (L.headerBytes < 108 && L.compression == CompressionBitFields && (L.bitsPerPixel == 16 || L.bitsPerPixel == 32))
        masksBytes = 12;
    if (L.bitsPerPixel == 1 || L.bitsPerPixel == 4 || L.bitsPerPixel == 8) {
        const std::int64_t entries = coloursUsed ? std::int64_t(std::int32_t(coloursUsed)) : (1LL << L.bitsPerPixel);
        if (entries < 1 || entries > 256)
            Fail(fileName, QStringLiteral("the BMP header gives a colour table of %1 entries").arg(entries));
        L.paletteEntries = std::uint32_t(entries);
    }
    L.paletteEntryBytes = L.headerBytes == 12 ? 3 : 4;
    L.paletteAt = FileHeaderBytes + std::uint64_t(L.headerBytes) + masksBytes;
    L.pixelsAt = std::max(offBits, L.paletteAt + std::uint64_t(L.paletteEntries) * L.paletteEntryBytes);
    return L;
}

// Uncompressed rows (plain or with bit fields) are read as they stand: the
// file must hold every one of them, or Qt would leave the missing rows as
// whatever memory held.
void CheckBmpLength(const BmpLayout& L, std::uint64_t fileSize, const QString& fileName)
{
    if (L.IsRle())
        return;
    const std::uint64_t rowBytes = ((std::uint64_t(L.width) * L.bitsPerPixel + 31) / 32) * 4;
    const std::uint64_t needed = L.pixelsAt + rowBytes * std::uint64_t(L.Rows());
    if (fileSize < needed)
        Fail(fileName, QStringLiteral("the file is truncated: its header needs %1 bytes, the file has %2")
                           .arg(needed)
                           .arg(fileSize));
}

// RLE8 and RLE4, decoded here rather than by Qt: Qt 6.4 leaves the pixels
// that a delta, an early end of line or an early end of picture skips as
// whatever memory held, and reads past the end of a cut stream into
// uninitialised bytes. Here skipped pixels take colour index 0, as in a
// bitmap whose pixel bits start at zero; a stream that ends before its end
// of picture is refused as truncated.
QImage DecodeRle(const QByteArray& bytes, const BmpLayout& L, const QString& fileName)
{
    const auto truncated = [&] {
        Fail(fileName, QStringLiteral("the file is truncated: its compressed pixel data ends before the end of "
                                      "the picture"));
    };
    const std::uint64_t size = std::uint64_t(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());

    // Indices beyond the table are black, as Qt shows them.
    std::array<std::uint32_t, 256> colours{};
    if (L.paletteAt + std::uint64_t(L.paletteEntries) * 4 > size)
        truncated();
    for (std::uint32_t i = 0; i < L.paletteEntries; ++i) {
        const unsigned char* e = data + L.paletteAt + 4 * std::uint64_t(i);
        colours[i] = ColourOf(e[2], e[1], e[0]);
    }

    const std::int64_t w = L.width, h = L.Rows();
    std::vector<std::uint8_t> index(std::size_t(w * h), 0);
    const bool rle4 = L.bitsPerPixel == 4;
    std::uint64_t at = L.pixelsAt;
    const auto need = [&](std::uint64_t n) {
        if (at > size || size - at < n)
            truncated();
    };
    // (x, y) with y counted from the first stored row.
    std::int64_t x = 0, y = 0;
    while (y < h) {
        need(2);
        const unsigned count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) { // a run of one index (RLE4: two alternating)
            std::uint8_t* row = index.data() + y * w;
            for (unsigned k = 0; k < count && x + k < w; ++k) // past the row's end pixels are dropped
                row[x + k] = std::uint8_t(rle4 ? (k % 2 ? value & 0x0F : value >> 4) : value);
            x += count;
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of picture
            break;
        } else if (value == 2) { // delta: skip right and up
            need(2);
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else { // absolute run of `value` indices, padded to an even byte count
            const std::uint64_t stored = rle4 ? (value + 1) / 2 : value;
            need((stored + 1) & ~std::uint64_t(1));
            std::uint8_t* row = index.data() + y * w;
            for (unsigned k = 0; k < value && x + k < w; ++k) {
                const unsigned b = data[at + (rle4 ? k / 2 : k)];
                row[x + k] = std::uint8_t(rle4 ? (k % 2 ? b & 0x0F : b >> 4) : b);
            }
            x += value;
            at += (stored + 1) & ~std::uint64_t(1);
        }
    }

    QImage image(int(w), int(h), QImage::Format_RGBX8888);
    if (image.isNull())
        throw std::bad_alloc();
    for (std::int64_t r = 0; r < h; ++r) {
        // Stored rows run bottom-up unless the height is negative.
        unsigned char* line = image.scanLine(int(L.height < 0 ? r : h - 1 - r));
        const std::uint8_t* src = index.data() + r * w;
        for (std::int64_t c = 0; c < w; ++c) {
            const std::uint32_t colour = colours[src[c]];
            line[4 * c] = std::uint8_t(colour);
            line[4 * c + 1] = std::uint8_t(colour >> 8);
            line[4 * c + 2] = std::uint8_t(colour >> 16);
            line[4 * c + 3] = 0xFF;
        }
    }
    return image;
}

} // namespace

namespace {

// The extension of the file's own name, never of a folder above it.
QString ExtensionOfFile(const QString& fileName)
{
    return QString::fromStdString(ExtensionOf(OpenNameOf(fileName.toStdString())));
}

} // namespace

QImage LoadPictureBytes(const QByteArray& bytes, const QString& fileName)
{
    const QString ext = ExtensionOfFile(fileName);
    if (ext.compare(QLatin1String("bmp"), Qt::CaseInsensitive) != 0)
        Fail(fileName, ext.isEmpty() ? QStringLiteral("the name has no extension, so the kind of picture is unknown")
                                     : QStringLiteral("unknown picture file extension (.%1)").arg(ext));
    const BmpLayout layout = ReadBmpLayout(bytes, fileName);
    if (layout.IsRle())
        return DecodeRle(bytes, layout, fileName);
    CheckBmpLength(layout, std::uint64_t(bytes.size()), fileName);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull())
        Fail(fileName, reader.errorString());
    CheckSize(image.height(), image.width(), fileName);
    image.convertTo(QImage::Format_RGBX8888);
    if (image.isNull())
        throw std::bad_alloc();
    return image;
}

QImage LoadPictureFile(const QString& fileName)
{
    const QString ext = ExtensionOfFile(fileName);
    if (ext.compare(QLatin1String("bmp"), Qt::CaseInsensitive) != 0)
        return LoadPictureBytes(QByteArray(), fileName); // refuses by extension
    QFile file(fileName);
    const QFileInfo info(fileName);
    if (info.isDir())
        Fail(fileName, QStringLiteral("it is a folder, not a file"));
    // A device or a pipe has no size to check and may never end; opening a
    // named pipe alone would wait for a writer.
    if (info.exists() && !info.isFile())
        Fail(fileName, QStringLiteral("it is not a regular file"));
    if (!file.open(QIODevice::ReadOnly))
        Fail(fileName, file.errorString());
    if (!info.isFile())
        Fail(fileName, QStringLiteral("it is not a regular file"));
    // Far more than any picture within the limit can need (4096 x 4096 at 32
    // bits with the largest header is about 64 MiB).
    constexpr qint64 MaxFileBytes = 4096LL * 4096LL * 4 + (1 << 20);
    if (file.size() > MaxFileBytes) {
        // A header that asks for too many pixels says so with its size.
        CheckBmpLength(ReadBmpLayout(file.read(64), fileName), std::uint64_t(file.size()), fileName);
        Fail(fileName, QStringLiteral("the file is %1 bytes, far larger than any picture Vantorel opens (%2 pixels)")
                           .arg(file.size())
                           .arg(MaxPicturePixels));
    }
    // The bytes the size promised, never more, even if the file grows while
    // it is read; every check then runs on what was read.
    const QByteArray bytes = file.read(file.size());
    if (file.error() != QFileDevice::NoError)
        Fail(fileName, file.errorString());
    return LoadPictureBytes(bytes, fileName);
}

} // namespace vantorel
