#include "output/Listing.h"

#include "base/Basics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vantorel {

// The fields are put together in machine words, first character lowest.
static_assert(std::endian::native == std::endian::little);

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

// "00" to "99", and "00" to "FF".
struct DigitPairs {
    std::array<char, 200> dec{};
    std::array<char, 512> hex{};
    DigitPairs()
    {
        for (int v = 0; v < 100; ++v) {
            dec[std::size_t(2 * v)] = char('0' + v / 10);
            dec[std::size_t(2 * v + 1)] = char('0' + v % 10);
        }
        static constexpr char digits[] = "0123456789ABCDEF";
        for (int v = 0; v < 256; ++v) {
            hex[std::size_t(2 * v)] = digits[v >> 4];
            hex[std::size_t(2 * v + 1)] = digits[v & 15];
        }
    }
};

const DigitPairs& Pairs()
{
    static const DigitPairs pairs;
    return pairs;
}

void CheckPlane(std::size_t planeCells, std::int32_t height, std::int32_t width, std::size_t stride)
{
    if (height < 0 || width < 0)
        throw Failure("Listing: negative picture size.");
    if (height == 0 || width == 0)
        return;
    if (stride < std::size_t(width))
        throw Failure("Listing: the row stride is shorter than the picture's " + std::to_string(width) + " columns.");
    if ((std::size_t(height) - 1) * stride + std::size_t(width) > planeCells)
        throw Failure("Listing: the plane is smaller than the picture.");
}

// Right-aligns the digits in `digits` (length n) in a field of `width`.
inline void AppendPadded(std::string& out, const char* digits, std::size_t n, std::size_t width)
{
    if (n < width)
        out.append(width - n, ' ');
    out.append(digits, n);
}

// Hundredths of a value rounded as printf rounds "%.2f": a float has 24
// significant bits, so value * 100 is exact in double, and rounding it to an
// integer, ties to even, is rounding its decimal expansion. Adding and
// taking away 1.5 * 2^52 rounds a double below 2^51 in magnitude to an
// integer in the current (nearest, ties to even) mode, without a call.
inline double Hundredths(double h)
{
    constexpr double Shift = 6755399441055744.0;
    return h >= 0 ? (h + Shift) - Shift : -((-h + Shift) - Shift);
}

// The "%10.2f" field of `value` in exactly the 10 characters at p, when it
// fits in them; false (p then holds nothing useful) for a field that would
// widen and for infinities and NaN.
inline bool PutCoefDecimal(char* p, float value, const char* pairs)
{
    const double scaled = double(value) * 100.0;
    // Below 999999999.5 hundredths the rounded value has at most seven integer
    // digits: with the point and two decimals, ten characters at most.
    if (!(std::fabs(scaled) < 999999999.5))
        return false;
    std::uint32_t n = std::uint32_t(std::fabs(Hundredths(scaled)));
    // Spaces first, in two stores; the digits then overwrite their end.
    std::memcpy(p, "          ", 10);
    char* q = p + 7;
    std::memcpy(q + 1, pairs + 2 * (n % 100), 2);
    *q = '.';
    n /= 100;
    // The integer part: at least one digit.
    while (n >= 10) {
        q -= 2;
        std::memcpy(q, pairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n > 0 || q == p + 7)
        *--q = char('0' + n);
    // The sign of the value, also for -0.0 and a negative that rounds to 0.
    if (std::signbit(value)) {
        if (q == p)
            return false;
        *--q = '-';
    }
    return true;
}

// A "%10.2f" field wider than 10 characters, or of an infinity or NaN.
void AppendWideCoefDecimal(std::string& out, float value)
{
    const double h = Hundredths(double(value) * 100.0);
    if (std::fabs(h) < 1e15) {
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
    const std::uint32_t u = std::uint32_t(std::uint64_t(TruncatedToInt64(double(value))));
    // The eight nibbles spread to eight bytes, the most significant first in
    // memory, then made ASCII digits and letters, all at once.
    std::uint64_t x = u;
    x = ((x & 0xFFFF0000ull) << 16) | (x & 0xFFFFull);
    x = ((x & 0x0000FF000000FF00ull) << 8) | (x & 0x000000FF000000FFull);
    x = ((x & 0x00F000F000F000F0ull) << 4) | (x & 0x000F000F000F000Full);
    x = __builtin_bswap64(x);
    const std::uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
    x += 0x3030303030303030ull + letters * 7;
    // At least two digits; the leading zeros before them become spaces.
    const unsigned digits = u ? (32u - unsigned(__builtin_clz(u)) + 3u) / 4u : 1u;
    const unsigned blanks = 8u - (digits < 2u ? 2u : digits);
    const std::uint64_t low = (std::uint64_t(1) << (8 * blanks)) - 1;
    x = (x & ~low) | (0x2020202020202020ull & low);
    std::memcpy(p, "  ", 2);
    std::memcpy(p + 2, &x, 8);
}

// Listings whose text is smaller than this are made on the calling thread
// alone; larger ones in pieces of about this size.
constexpr std::size_t PieceBytes = std::size_t(1) << 18;

} // namespace

Listing Listing::Gray(std::span<const std::uint8_t> plane, std::int32_t height, std::int32_t width, Base base)
{
    const std::size_t stride = std::size_t(std::max(width, 0));
    CheckPlane(plane.size(), height, width, stride);
    return Listing(plane.data(), nullptr, stride, height, width, base);
}

Listing Listing::Coef(std::span<const float> plane, std::size_t stride, std::int32_t height, std::int32_t width,
                      Base base)
{
    CheckPlane(plane.size(), height, width, stride);
    return Listing(nullptr, plane.data(), stride, height, width, base);
}

std::size_t Listing::LineBytes() const
{
    return (coef_ ? 10 : 6) * std::size_t(width_) + 2;
}

std::size_t Listing::LargestBytes() const
{
    return std::size_t(height_) * (10 * std::size_t(width_) + 2);
}

void Listing::AppendRows(std::int32_t first, std::int32_t last, std::string& out) const
{
    first = std::clamp(first, 0, height_);
    last = std::clamp(last, first, height_);
    const std::size_t w = std::size_t(width_), line = LineBytes();
    const char* pairs = Pairs().dec.data();
    out.reserve(out.size() + std::size_t(last - first) * line);
    for (std::int32_t r = first; r < last; ++r) {
        std::size_t at = out.size();
        out.resize(at + line);
        char* p = out.data() + at;
        if (gray_) {
            const auto& table = base_ == Base::Decimal ? Fields().dec : Fields().hex;
            const std::uint8_t* row = gray_ + std::size_t(r) * stride_;
            for (std::size_t c = 0; c < w; ++c, p += 6)
                std::memcpy(p, table[row[c]].data(), 6);
        } else if (base_ == Base::Hexadecimal) {
            const float* row = coef_ + std::size_t(r) * stride_;
            for (std::size_t c = 0; c < w; ++c, p += 10)
                PutCoefHex(p, row[c]);
        } else {
            const float* row = coef_ + std::size_t(r) * stride_;
            std::size_t c = 0;
            for (; c < w && PutCoefDecimal(p, row[c], pairs); ++c)
                p += 10;
            if (c < w) {
                // A field wider than 10 characters: the rest of the row is appended.
                out.resize(std::size_t(p - out.data()));
                for (; c < w; ++c)
                    AppendCoefDecimal(out, row[c]);
                out += "\r\n";
                continue;
            }
        }
        *p++ = '\r';
        *p = '\n';
    }
}

namespace {

// A listing cut into pieces of whole lines, about PieceBytes each (one line
// at least), numbered from 0.
class Pieces {
public:
    explicit Pieces(const Listing& listing)
        : listing_(listing)
        , rows_(listing.Rows())
        , perPiece_(std::int32_t(std::clamp<std::size_t>(PieceBytes / listing.LineBytes(), 1, std::size_t(rows_))))
    {
    }
    std::int32_t Count() const { return (rows_ + perPiece_ - 1) / perPiece_; }
    // The text of piece `piece`, in place of what `out` held.
    void Format(std::int32_t piece, std::string& out) const
    {
        out.clear();
        listing_.AppendRows(piece * perPiece_, std::min(rows_, (piece + 1) * perPiece_), out);
    }

private:
    const Listing& listing_;
    std::int32_t rows_, perPiece_;
};

// The pieces formatted on all cores: workers claim pieces in order and
// format each into a slot of a small ring; the calling thread hands the
// slots on in order, and formats a piece itself whenever no worker has
// claimed it yet. The workers stop, and are waited for, when the ring goes.
class PieceRing {
public:
    PieceRing(const Pieces& pieces, unsigned cores)
        : pieces_(pieces)
        , count_(pieces.Count())
        , slots_(std::int32_t(2 * cores + 2))
        , text_(std::size_t(slots_))
        , ready_(std::size_t(slots_), -1)
    {
        workers_.reserve(cores); // so that only a thread's start can fail below
        try {
            for (unsigned i = 0; i < cores; ++i)
                workers_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            // No more threads to be had: those that started, and the calling thread, do the work.
        }
    }
    PieceRing(const PieceRing&) = delete;
    PieceRing& operator=(const PieceRing&) = delete;
    ~PieceRing()
    {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

    // Every piece to `consume`, in order, from the calling thread. A worker's
    // exception is thrown here.
    void HandOn(const std::function<void(std::string_view)>& consume)
    {
        for (std::int32_t i = 0; i < count_; ++i) {
            const std::size_t slot = std::size_t(i % slots_);
            if (ClaimOrWait(i))
                pieces_.Format(i, text_[slot]);
            consume(text_[slot]);
            {
                std::lock_guard lock(m_);
                ready_[slot] = -1;
                consumed_ = i + 1;
            }
            changed_.notify_all();
        }
    }

private:
    // Claims piece i for the calling thread when no worker has (true), or
    // waits until a worker has formatted it (false).
    bool ClaimOrWait(std::int32_t i)
    {
        std::unique_lock lock(m_);
        if (next_ == i) {
            next_ = i + 1;
            return true;
        }
        changed_.wait(lock, [&] { return error_ || ready_[std::size_t(i % slots_)] == i; });
        if (error_)
            std::rethrow_exception(error_);
        return false;
    }

    // One worker: the next piece whose slot is free, until none is left.
    void Work()
    {
        for (;;) {
            std::int32_t piece;
            {
                std::unique_lock lock(m_);
                changed_.wait(lock, [&] { return stop_ || next_ >= count_ || next_ < consumed_ + slots_; });
                if (stop_ || next_ >= count_)
                    return;
                piece = next_++;
            }
            const std::size_t slot = std::size_t(piece % slots_);
            try {
                pieces_.Format(piece, text_[slot]);
            } catch (...) {
                std::lock_guard lock(m_);
                if (!error_)
                    error_ = std::current_exception();
                stop_ = true;
                changed_.notify_all();
                return;
            }
            std::lock_guard lock(m_);
            ready_[slot] = piece;
            changed_.notify_all();
        }
    }

    const Pieces& pieces_;
    const std::int32_t count_, slots_;
    std::vector<std::string> text_;
    std::vector<std::int32_t> ready_; // the piece a slot holds, once formatted
    std::mutex m_;
    std::condition_variable changed_;
    std::int32_t next_ = 0;     // the next piece to claim
    std::int32_t consumed_ = 0; // pieces handed on so far
    bool stop_ = false;
    std::exception_ptr error_;
    std::vector<std::thread> workers_;
};

} // namespace

void FormatListingInPieces(const Listing& listing, const std::function<void(std::string_view)>& consume)
{
    if (listing.Rows() == 0)
        return;
    const Pieces pieces(listing);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (pieces.Count() == 1 || cores == 1) {
        std::string text;
        for (std::int32_t i = 0; i < pieces.Count(); ++i) {
            pieces.Format(i, text);
            consume(text);
        }
        return;
    }
    PieceRing(pieces, cores).HandOn(consume);
}

std::string FormatListing(const Listing& listing)
{
    std::string out;
    if (std::size_t(listing.Rows()) * listing.LineBytes() <= PieceBytes) {
        listing.AppendRows(0, listing.Rows(), out);
        return out;
    }
    out.reserve(std::size_t(listing.Rows()) * listing.LineBytes());
    FormatListingInPieces(listing, [&](std::string_view piece) { out.append(piece); });
    return out;
}

void AppendCoefDecimal(std::string& out, float value)
{
    char field[10];
    if (PutCoefDecimal(field, value, Pairs().dec.data()))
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

} // namespace vantorel
