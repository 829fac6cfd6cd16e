#include "picture/PictureFile.h"

#include "base/Memory.h"
#include "picture/BmpHeader.h"
#include "picture/BmpPixels.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel {

namespace {

// The name as messages show it: bytes that are not UTF-8 become U+FFFD.
QString Shown(const std::string& name)
{
    return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// The kind of picture is the extension of the file's own name: what follows
// the last '.' after the last '/', empty when there is none.
std::string ExtensionOfFile(const std::string& name)
{
    const auto slash = name.find_last_of('/');
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const auto dot = file.find_last_of('.');
    return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

void CheckExtension(const std::string& name)
{
    const std::string ext = ExtensionOfFile(name);
    const QString shown = Shown(ext);
    if (shown.compare(QLatin1String("bmp"), Qt::CaseInsensitive) != 0)
        FailToLoad(Shown(name), ext.empty()
                                    ? QStringLiteral("the name has no extension, so the kind of picture is unknown")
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

// Reads up to `count` bytes from the descriptor's current position.
QByteArray ReadBytes(int fd, qint64 count, const QString& shown)
{
    QByteArray bytes;
    bytes.resize(qsizetype(count));
    // The read is the bytes' first touch.
    AdviseHugePages(bytes.constData(), std::size_t(count));
    qint64 got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(count - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            FailToLoad(shown, QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(qsizetype(got));
    return bytes;
}

// A memory shortage names the file and its size: the file is not to blame.
[[noreturn]] void FailForMemory(const QString& shown, std::uint64_t fileBytes, const BmpLayout* layout)
{
    QString size = QStringLiteral("the file is %1 bytes").arg(fileBytes);
    if (layout)
        size += QStringLiteral(", a picture of %1 x %2 pixels").arg(layout->width).arg(layout->Rows());
    FailToLoad(shown, QStringLiteral("there is not enough memory to read it (%1)").arg(size));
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
        FailToLoad(shown, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        FailToLoad(shown, QString::fromLocal8Bit(std::strerror(errno)));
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
    return Decode(bytes, Shown(name), DecodeBmpPixels);
}

QImage LoadPictureFile(const std::string& path)
{
    CheckExtension(path);
    const QString shown = Shown(path);
    return Decode(ReadPictureFile(path, shown), shown, DecodeBmpPixels);
}

PictureLevels LoadPictureLevelsBytes(const QByteArray& bytes, const std::string& name)
{
    CheckExtension(name);
    return LevelsOf(bytes, Shown(name));
}

PictureLevels LoadPictureLevels(const std::string& path)
{
    CheckExtension(path);
    const QString shown = Shown(path);
    return LevelsOf(ReadPictureFile(path, shown), shown);
}

} // namespace vantorel
