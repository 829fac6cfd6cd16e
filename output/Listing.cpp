#include "output/Listing.h"

#include "workbench/Workbench.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel {

namespace {

// The 256 possible "%6d" and "%6X" fields of a byte.
struct ByteFields {
    std::array<std::array<char, 6>, 256> dec{}, hex{};
    ByteFields()
    {
        char buf[16];
        for (int v = 0; v < 256; ++v) {
            std::snprintf(buf, sizeof buf, "%6d", v);
            std::memcpy(dec[std::size_t(v)].data(), buf, 6);
            std::snprintf(buf, sizeof buf, "%6X", v);
            std::memcpy(hex[std::size_t(v)].data(), buf, 6);
        }
    }
};

const ByteFields& Fields()
{
    static const ByteFields fields;
    return fields;
}

void CheckPlane(std::size_t planeCells, std::int32_t height, std::int32_t width, std::size_t stride)
{
    if (height < 0 || width < 0)
        throw Failure("Listing: negative picture size.");
    if (height > 0 && width > 0 && (std::size_t(height) - 1) * stride + std::size_t(width) > planeCells)
        throw Failure("Listing: the plane is smaller than the picture.");
}

// Right-aligns the digits in `digits` (length n) in a field of `width`.
inline void AppendPadded(std::string& out, const char* digits, std::size_t n, std::size_t width)
{
    if (n < width)
        out.append(width - n, ' ');
    out.append(digits, n);
}

} // namespace

std::string FormatGrayListing(const std::uint8_t* plane, std::size_t planeCells, std::int32_t height,
                              std::int32_t width, Base base)
{
    CheckPlane(planeCells, height, width, std::size_t(width));
    const auto& table = base == Base::Decimal ? Fields().dec : Fields().hex;
    const std::size_t w = std::size_t(width);
    std::string out;
    out.resize(std::size_t(height) * (6 * w + 2));
    char* p = out.data();
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* row = plane + std::size_t(r) * w;
        for (std::size_t c = 0; c < w; ++c, p += 6)
            std::memcpy(p, table[row[c]].data(), 6);
        *p++ = '\r';
        *p++ = '\n';
    }
    return out;
}

namespace {

// Hundredths of a value rounded as printf rounds "%.2f": a float has 24
// significant bits, so value * 100 is exact in double, and rounding it to an
// integer (ties to even) is rounding the decimal expansion.
inline double Hundredths(float value)
{
    return std::nearbyint(double(value) * 100.0);
}

// The "%10.2f" field of `value` in exactly the 10 characters at p, when it
// fits in them; false (p then holds nothing useful) for a field that would
// widen and for infinities and NaN.
inline bool PutCoefDecimal(char* p, float value)
{
    const double h = Hundredths(value);
    if (!(std::fabs(h) < 1e9))
        return false;
    std::uint32_t n = std::uint32_t(std::fabs(h));
    char* q = p + 10;
    *--q = char('0' + n % 10);
    n /= 10;
    *--q = char('0' + n % 10);
    n /= 10;
    *--q = '.';
    do {
        *--q = char('0' + n % 10);
        n /= 10;
    } while (n && q > p);
    if (n)
        return false;
    // The sign of the value, also for -0.0 and a negative that rounds to 0.
    if (std::signbit(value)) {
        if (q == p)
            return false;
        *--q = '-';
    }
    while (q > p)
        *--q = ' ';
    return true;
}

// A "%10.2f" field wider than 10 characters, or of an infinity or NaN.
void AppendWideCoefDecimal(std::string& out, float value)
{
    const double h = Hundredths(value);
    if (std::fabs(h) < 1e17) {
        std::uint64_t n = std::uint64_t(std::fabs(h));
        char buf[32];
        char* end = buf + sizeof buf;
        char* p = end;
        for (int d = 0; d < 2; ++d) {
            *--p = char('0' + n % 10);
            n /= 10;
        }
        *--p = '.';
        do {
            *--p = char('0' + n % 10);
            n /= 10;
        } while (n);
        if (std::signbit(value))
            *--p = '-';
        AppendPadded(out, p, std::size_t(end - p), 10);
        return;
    }
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, "%10.2f", double(value));
    out.append(buf, std::size_t(n));
}

// The "%10.2X" field: always exactly 10 characters.
inline void PutCoefHex(char* p, float value)
{
    const double t = std::trunc(double(value));
    std::uint32_t u = 0;
    if (t >= -9223372036854775808.0 && t < 9223372036854775808.0)
        u = std::uint32_t(std::uint64_t(std::int64_t(t)));
    static constexpr char digits[] = "0123456789ABCDEF";
    char* q = p + 10;
    *--q = digits[u & 15u];
    u >>= 4;
    *--q = digits[u & 15u];
    u >>= 4;
    while (u) {
        *--q = digits[u & 15u];
        u >>= 4;
    }
    while (q > p)
        *--q = ' ';
}

} // namespace

void AppendCoefDecimal(std::string& out, float value)
{
    char field[10];
    if (PutCoefDecimal(field, value))
        out.append(field, 10);
    else
        AppendWideCoefDecimal(out, value);
}

void AppendCoefHex(std::string& out, float value)
{
    char field[10];
    PutCoefHex(field, value);
    out.append(field, 10);
}

std::string FormatCoefListing(const float* plane, std::size_t planeCells, std::int32_t height, std::int32_t width,
                              Base base)
{
    const std::size_t stride = 2 * std::size_t(width);
    CheckPlane(planeCells, height, width, stride);
    const std::size_t w = std::size_t(width);
    // Every field is 10 characters unless a decimal one widens; the text is
    // written in place and only a wide field falls back to appending.
    std::string out;
    out.resize(std::size_t(height) * (10 * w + 2));
    char* p = out.data();
    for (std::int32_t r = 0; r < height; ++r) {
        const float* row = plane + std::size_t(r) * stride;
        if (base == Base::Decimal) {
            for (std::size_t c = 0; c < w; ++c, p += 10) {
                if (!PutCoefDecimal(p, row[c])) {
                    out.resize(std::size_t(p - out.data()));
                    for (; c < w; ++c)
                        AppendCoefDecimal(out, row[c]);
                    out += "\r\n";
                    for (std::int32_t rest = r + 1; rest < height; ++rest) {
                        const float* next = plane + std::size_t(rest) * stride;
                        for (std::size_t k = 0; k < w; ++k)
                            AppendCoefDecimal(out, next[k]);
                        out += "\r\n";
                    }
                    return out;
                }
            }
        } else {
            for (std::size_t c = 0; c < w; ++c, p += 10)
                PutCoefHex(p, row[c]);
        }
        *p++ = '\r';
        *p++ = '\n';
    }
    return out;
}

void WriteFileAtomically(const std::string& path, std::string_view text)
{
    // The temporary file lies beside the target, so that rename() stays
    // within one file system.
    const auto slash = path.find_last_of('/');
    const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    std::string temp = path.substr(0, nameAt) + "." + path.substr(nameAt) + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    // Every failure removes the temporary file and names the target and the reason.
    const auto fail = [&](int error, bool open) {
        if (open)
            ::close(fd);
        if (fd >= 0)
            ::unlink(temp.c_str());
        throw Failure("Cannot write \"" + path + "\": " + std::strerror(error)
                      + ". The previous file is left as it was.");
    };
    if (fd < 0)
        fail(errno, false);
    // The listing is an ordinary file anyone may read, like one made by fopen.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n < 0 ? errno : ENOSPC, true);
        p += n;
        left -= std::size_t(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        fail(errno, true);
    if (::close(fd) != 0)
        fail(errno, false);
    // rename() replaces the name itself: a symbolic link there is replaced, not followed.
    if (::rename(temp.c_str(), path.c_str()) != 0)
        fail(errno, false);
}

} // namespace vantorel
