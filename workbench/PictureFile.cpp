#include "workbench/PictureFile.h"

#include "workbench/FileNames.h"
#include "workbench/Workbench.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstdint>
#include <cstring>

namespace vantorel {

namespace {

[[noreturn]] void Fail(const QString& fileName, const QString& reason)
{
    throw Failure(QStringLiteral("Cannot load \"%1\": %2").arg(fileName, reason).toStdString());
}

std::uint32_t U32(const QByteArray& b, int at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
std::uint16_t U16(const QByteArray& b, int at)
{
    std::uint16_t v = 0;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

// Checks what the BMP header promises against the limit and the file length.
void CheckBmpHeader(const QByteArray& bytes, qint64 fileSize, const QString& fileName)
{
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M')
        Fail(fileName, QStringLiteral("not a BMP file"));
    const std::uint64_t offBits = U32(bytes, 10);
    const std::uint32_t headerSize = U32(bytes, 14);
    std::int64_t width = 0, height = 0;
    std::uint32_t bpp = 0, compression = 0;
    if (headerSize == 12) {
        width = U16(bytes, 18);
        height = std::int16_t(U16(bytes, 20));
        bpp = U16(bytes, 24);
    } else if (headerSize >= 40 && bytes.size() >= 34) {
        width = std::int32_t(U32(bytes, 18));
        height = std::int32_t(U32(bytes, 22));
        bpp = U16(bytes, 28);
        compression = U32(bytes, 30);
    } else {
        Fail(fileName, QStringLiteral("the BMP header is damaged or of an unknown kind"));
    }
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0)
        Fail(fileName, QStringLiteral("the BMP header gives a size of %1 x %2 pixels").arg(width).arg(height));
    CheckPictureSize(height, width);
    // Uncompressed rows (plain or with bit fields) are read as they stand;
    // the file must hold every one of them.
    if (compression == 0 || compression == 3 || compression == 6) {
        const std::uint64_t rowBytes = ((std::uint64_t(width) * bpp + 31) / 32) * 4;
        const std::uint64_t needed = offBits + rowBytes * std::uint64_t(height);
        if (std::uint64_t(fileSize) < needed)
            Fail(fileName, QStringLiteral("the file is truncated: its header needs %1 bytes, the file has %2")
                               .arg(needed)
                               .arg(fileSize));
    }
}

} // namespace

QImage LoadPictureBytes(const QByteArray& bytes, const QString& fileName)
{
    const QString ext = QString::fromStdString(ExtensionOf(fileName.toStdString()));
    if (ext.compare(QLatin1String("bmp"), Qt::CaseInsensitive) != 0)
        Fail(fileName, ext.isEmpty() ? QStringLiteral("the name has no extension, so the kind of picture is unknown")
                                     : QStringLiteral("unknown picture file extension (.%1)").arg(ext));
    CheckBmpHeader(bytes, bytes.size(), fileName);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage image = reader.read();
    if (image.isNull())
        Fail(fileName, reader.errorString());
    CheckPictureSize(image.height(), image.width());
    image.convertTo(QImage::Format_RGBX8888);
    if (image.isNull())
        throw std::bad_alloc();
    return image;
}

QImage LoadPictureFile(const QString& fileName)
{
    const QString ext = QString::fromStdString(ExtensionOf(fileName.toStdString()));
    if (ext.compare(QLatin1String("bmp"), Qt::CaseInsensitive) != 0)
        return LoadPictureBytes(QByteArray(), fileName); // refuses by extension
    QFile file(fileName);
    if (QFileInfo(fileName).isDir())
        Fail(fileName, QStringLiteral("it is a folder, not a file"));
    if (!file.open(QIODevice::ReadOnly))
        Fail(fileName, file.errorString());
    // Far more than any picture within the limit can need (4096 x 4096 at 32
    // bits with the largest header is about 64 MiB).
    constexpr qint64 MaxFileBytes = 4096LL * 4096LL * 4 + (1 << 20);
    if (file.size() > MaxFileBytes) {
        // A header that asks for too many pixels says so with its size.
        CheckBmpHeader(file.read(64), file.size(), fileName);
        Fail(fileName, QStringLiteral("the file is %1 bytes, far larger than any picture Vantorel opens (%2 pixels)")
                           .arg(file.size())
                           .arg(MaxPicturePixels));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Fail(fileName, file.errorString());
    return LoadPictureBytes(bytes, fileName);
}

} // namespace vantorel
