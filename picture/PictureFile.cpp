#include "picture/PictureFile.h"

#include "picture/BmpHeader.h"
#include "picture/BmpPixels.h"
#include "sys/Io.h"
#include "sys/Paths.h"
#include "sys/Prefault.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel {

namespace {

// The kind of picture is the extension of the file's own name; only "bmp",
// in any case, is read. (The main window's own test of the name is another
// one, for a reason given at HasBmpExtension in workbench/FileNames.h.)
void CheckExtension(const std::string& name)
{
    const std::string_view ext = sys::ExtensionOf(sys::BareName(name));
    const QString shown = ShownName(ext);
    if (shown.compare(QLatin1String("bmp"), Qt::CaseInsensitive) != 0)
        FailToLoad(ShownName(name),
                   ext.empty() ? QStringLiteral("the name has no extension, so the kind of picture is unknown")
                               : QStringLiteral("unknown picture file extension (.%1)").arg(shown));
}

// Closes the descriptor whatever happens.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The system's words for an error, begun in small letters like every other
// reason ("no such file or directory").
QString SystemReason(int error)
{
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (text.size() > 1 && text[0].isUpper() && text[1].isLower())
        text[0] = text[0].toLower();
    return text;
}

// Reads up to `count` bytes from the descriptor's current position.
QByteArray ReadBytes(int fd, qint64 count, const QString& shown)
{
    QByteArray bytes;
    bytes.resize(qsizetype(count));
    // The read is the bytes' first touch.
    const sys::Prefault ready(bytes.constData(), std::size_t(count));
    const sys::IoResult got = sys::ReadUpTo(fd, bytes.data(), std::size_t(count));
    if (got.error)
        FailToLoad(shown, SystemReason(got.error));
    bytes.truncate(qsizetype(got.bytes));
    return bytes;
}

// A memory shortage names the file and its size: the file is not to blame.
[[noreturn]] void FailForMemory(const QString& shown, std::uint64_t fileBytes, const BmpLayout* layout)
{
    QString size = QStringLiteral("the file is %1 bytes").arg(fileBytes);
    if (layout)
        size += QStringLiteral(", a picture of %1 x %2 pixels").arg(layout->width).arg(layout->Rows());
    throw OutOfMemory("Cannot load \"" + shown.toStdString() + "\": ", "to read it (" + size.toStdString() + ")");
}

// Reads the picture in `bytes`, the whole file of `shown`, with `decode`
// (DecodeBmpPixels or DecodeBmpLevels).
template <class Decoder> auto Decode(const QByteArray& bytes, const QString& shown, Decoder decode)
{
    const BmpLayout layout = ReadBmpLayout(bytes, shown);
    try {
        return decode(bytes, layout, shown);
    } catch (const std::bad_alloc&) {
        FailForMemory(shown, std::uint64_t(bytes.size()), &layout);
    }
}

PictureLevels LevelsOf(const QByteArray& bytes, const QString& shown)
{
    return Decode(bytes, shown, [](const QByteArray& b, const BmpLayout& layout, const QString& name) {
        return PictureLevels{DecodeBmpLevels(b, layout, name), std::int32_t(layout.Rows()), std::int32_t(layout.width)};
    });
}

// The bytes of the picture file `path`, checked as far as they can be
// before they are read.
QByteArray ReadPictureFile(const std::string& path, const QString& shown)
{
    // One open that never waits (a named pipe would wait for a writer), then
    // every check on that descriptor: the name is never looked up again.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
        FailToLoad(shown, SystemReason(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        FailToLoad(shown, SystemReason(errno));
    if (S_ISDIR(st.st_mode))
        FailToLoad(shown, QStringLiteral("it is a folder, not a file"));
    // A device or a pipe has no size to check and may never end.
    if (!S_ISREG(st.st_mode))
        FailToLoad(shown, QStringLiteral("it is not a regular file"));
    // Far more than any picture within the limit can need (4096 x 4096 at 32
    // bits with the largest header is about 64 MiB).
    constexpr qint64 MaxFileBytes = 4096LL * 4096LL * 4 + (1 << 20);
    const qint64 size = qint64(st.st_size);
    if (size > MaxFileBytes) {
        // A header that asks for too many pixels, or is of a kind that is
        // not read, says so (its longest header, masks and colour table
        // fit in the first 2 KiB).
        ReadBmpLayout(ReadBytes(file.fd, 2048, shown), shown);
        FailToLoad(shown, QStringLiteral("the file is %1 bytes, far larger than any picture Vantorel opens (%2 pixels)")
                              .arg(size)
                              .arg(MaxPicturePixels));
    }
    // The bytes the size promised, never more, even if the file grows while
    // it is read; every check then runs on what was read.
    QByteArray bytes;
    try {
        bytes = ReadBytes(file.fd, size, shown);
    } catch (const std::bad_alloc&) {
        FailForMemory(shown, std::uint64_t(size), nullptr);
    }
    return bytes;
}

} // namespace

QImage LoadPictureBytes(const QByteArray& bytes, const std::string& name)
{
    CheckExtension(name);
    return Decode(bytes, ShownName(name), DecodeBmpPixels);
}

QImage LoadPictureFile(const std::string& path)
{
    CheckExtension(path);
    const QString shown = ShownName(path);
    return Decode(ReadPictureFile(path, shown), shown, DecodeBmpPixels);
}

PictureLevels LoadPictureLevelsBytes(const QByteArray& bytes, const std::string& name)
{
    CheckExtension(name);
    return LevelsOf(bytes, ShownName(name));
}

PictureLevels LoadPictureLevels(const std::string& path)
{
    CheckExtension(path);
    const QString shown = ShownName(path);
    return LevelsOf(ReadPictureFile(path, shown), shown);
}

} // namespace vantorel
