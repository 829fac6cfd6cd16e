#include "output/Listing.h"

#include "base/Basics.h"
#include "sys/Cpus.h"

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

// "0000" to "9999" as four-byte words and "00" to "99" as two-byte words,
// the first digit in the lowest byte.
struct DigitGroups {
    std::array<std::uint32_t, 10000> four{};
    std::array<std::uint16_t, 100> two{};
    DigitGroups()
    {
        for (std::uint32_t v = 0; v < 10000; ++v)
            four[v] = ('0' + v / 1000) | ('0' + v / 100 % 10) << 8 | ('0' + v / 10 % 10) << 16 | ('0' + v % 10) << 24;
        for (std::uint32_t v = 0; v < 100; ++v)
            two[v] = std::uint16_t(('0' + v / 10) | ('0' + v % 10) << 8);
    }
};

const DigitGroups& Digits()
{
    static const DigitGroups digits;
    return digits;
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

// The hundredths of a value's magnitude rounded as printf rounds "%.2f": a
// float has 24 significant bits, so value * 100 is exact in double, and
// rounding it to an integer, ties to even, is rounding its decimal
// expansion; ties to even round a value and its negative alike, so the
// magnitude can be rounded for both. Adding and taking away 1.5 * 2^52
// rounds a double in [0, 2^51) to an integer in the current (nearest, ties
// to even) mode, without a call.
inline double Hundredths(double magnitude)
{
    constexpr double Shift = 6755399441055744.0;
    return (magnitude + Shift) - Shift;
}

// The leading zeros of a field's integer part made spaces, and the last of
// them a minus for a negative value, in `word`: characters 0 to 6 the seven
// digits, the first lowest, and character 7 the point. The lowest byte that
// is not '0' (the units' digit counts as one, so that 0 keeps its digit)
// marks where the digits start; the bits below its lowest set bit, kept
// whole bytes only, cover the zeros before it. '0' ^ 0x10 is ' ', and
// ' ' ^ 0x0D is '-'. A negative value needs one zero at least.
inline std::uint64_t BlankLeadingZeros(std::uint64_t word, bool negative)
{
    const std::uint64_t digits = (word ^ 0x3030303030303030ull) | std::uint64_t(1) << 48;
    const std::uint64_t below = (digits & (0 - digits)) - 1;
    const std::uint64_t zeros = (below >> 7 & 0x0101010101010101ull) * 0xFF;
    word ^= zeros & 0x1010101010101010ull;
    return word ^ ((zeros + 1) >> 8) * (std::uint64_t(negative) * 0x0D);
}

// The "%10.2f" field of `value` in exactly the 10 characters at p, when it
// fits in them; false (p then holds nothing useful) for a field that would
// widen and for infinities and NaN. No branch depends on the digits: the
// integer part is made as seven digits with leading zeros, from two words
// of a table, and the zeros become spaces and the sign by masks.
inline bool PutCoefDecimal(char* p, float value, const DigitGroups& groups)
{
    const double scaled = std::fabs(double(value) * 100.0);
    // Below 999999999.5 hundredths the rounded value has at most seven integer
    // digits: with the point and two decimals, ten characters at most.
    if (!(scaled < 999999999.5))
        return false;
    const std::uint32_t n = std::uint32_t(Hundredths(scaled));
    const bool negative = std::signbit(value); // also -0.0 and a negative that rounds to 0
    // "-1000000.00" has eleven characters.
    if (negative && n >= 100000000)
        return false;
    // The integer part's first three digits (of four, the first a zero,
    // dropped) and its last four, each straight from n, so that neither
    // waits for the other.
    const std::uint32_t high = n / 1000000, low = n / 100 - 10000 * high;
    const std::uint64_t word = std::uint64_t(groups.four[high] >> 8) | std::uint64_t(groups.four[low]) << 24
                               | std::uint64_t('.') << 56;
    const std::uint64_t field = BlankLeadingZeros(word, negative);
    std::memcpy(p, &field, 8);
    std::memcpy(p + 8, &groups.two[n % 100], 2);
    return true;
}

// A "%10.2f" field wider than 10 characters, or of an infinity or NaN,
// made in `buf` (the longest, of -FLT_MAX, has 43 characters).
std::string_view WideCoefDecimal(float value, std::array<char, 512>& buf)
{
    const double h = Hundredths(std::fabs(double(value) * 100.0));
    if (h < 1e15) {
        std::uint64_t n = std::uint64_t(h);
        char* end = buf.data() + buf.size();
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
        while (end - p < 10)
            *--p = ' ';
        return {p, std::size_t(end - p)};
    }
    const int n = std::snprintf(buf.data(), buf.size(), "%10.2f", double(value));
    return {buf.data(), std::size_t(n)};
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

void Listing::AppendRows(std::int32_t first, std::int32_t last, TextBuffer& out) const
{
    first = std::clamp(first, 0, height_);
    last = std::clamp(last, first, height_);
    const std::size_t w = std::size_t(width_), line = LineBytes();
    const DigitGroups& groups = Digits();
    out.Reserve(std::size_t(last - first) * line);
    for (std::int32_t r = first; r < last; ++r) {
        char* p = out.Extend(line);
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
            for (; c < w && PutCoefDecimal(p, row[c], groups); ++c)
                p += 10;
            if (c < w) {
                // A field wider than 10 characters: the rest of the row is appended.
                out.Truncate(out.Size() - line + 10 * c);
                std::array<char, 512> wide;
                for (; c < w; ++c) {
                    if (PutCoefDecimal(out.Extend(10), row[c], groups))
                        continue;
                    out.Truncate(out.Size() - 10);
                    const std::string_view field = WideCoefDecimal(row[c], wide);
                    out.Append(field.data(), field.size());
                }
                out.Append("\r\n", 2);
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
    // Bytes of a piece when no field widens.
    std::size_t Bytes() const { return std::size_t(perPiece_) * listing_.LineBytes(); }
    // The text of piece `piece`, in place of what `out` held.
    void Format(std::int32_t piece, TextBuffer& out) const
    {
        out.Clear();
        listing_.AppendRows(piece * perPiece_, std::min(rows_, (piece + 1) * perPiece_), out);
    }

private:
    const Listing& listing_;
    std::int32_t rows_, perPiece_;
};

// The pieces formatted on every processor the process may use (sys/Cpus.h):
// workers claim pieces in order and format each into a slot of a small
// ring; the calling thread hands the slots on in order, and while it waits
// for the next one it claims and formats pieces too. The workers stop, and
// are waited for, when the ring goes.
class PieceRing {
public:
    PieceRing(const Pieces& pieces, unsigned workers)
        : pieces_(pieces)
        , count_(pieces.Count())
        , slots_(std::int32_t(2 * workers + 4))
        , text_(std::size_t(slots_))
        , ready_(std::size_t(slots_), -1)
    {
        // The slots' memory comes from the calling thread's heap: a worker
        // that allocated would get a heap of its own, 64 MiB of address
        // space with the C library's allocator.
        for (TextBuffer& text : text_)
            text.Reserve(pieces.Bytes());
        workers_.reserve(workers); // so that only a thread's start can fail below
        try {
            for (unsigned i = 0; i < workers; ++i)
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
            Await(i);
            consume(text_[slot].View());
            {
                std::lock_guard lock(m_);
                ready_[slot] = -1;
                consumed_ = i + 1;
            }
            changed_.notify_all();
        }
    }

private:
    // Returns once piece i is formatted, formatting pieces meanwhile: the
    // next one that no worker has claimed, while its slot is free (piece i
    // itself, when no worker has claimed it).
    void Await(std::int32_t i)
    {
        std::unique_lock lock(m_);
        for (;;) {
            if (error_)
                std::rethrow_exception(error_);
            if (ready_[std::size_t(i % slots_)] == i)
                return;
            if (next_ < count_ && next_ < consumed_ + slots_) {
                const std::int32_t piece = next_++;
                lock.unlock();
                pieces_.Format(piece, text_[std::size_t(piece % slots_)]);
                lock.lock();
                ready_[std::size_t(piece % slots_)] = piece;
                continue;
            }
            changed_.wait(lock);
        }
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
    std::vector<TextBuffer> text_;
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
    // The calling thread formats too, whenever it is not handing a piece
    // on: one worker fewer than processors keeps each of them busy.
    const unsigned workers = sys::UsableCpus() - 1;
    if (pieces.Count() == 1 || workers == 0) {
        TextBuffer text;
        for (std::int32_t i = 0; i < pieces.Count(); ++i) {
            pieces.Format(i, text);
            consume(text.View());
        }
        return;
    }
    PieceRing(pieces, workers).HandOn(consume);
}

std::string FormatListing(const Listing& listing)
{
    std::string out;
    if (std::size_t(listing.Rows()) * listing.LineBytes() <= PieceBytes) {
        TextBuffer text;
        listing.AppendRows(0, listing.Rows(), text);
        out = text.View();
        return out;
    }
    out.reserve(std::size_t(listing.Rows()) * listing.LineBytes());
    FormatListingInPieces(listing, [&](std::string_view piece) { out.append(piece); });
    return out;
}

void AppendCoefDecimal(std::string& out, float value)
{
    char field[10];
    std::array<char, 512> wide;
    if (PutCoefDecimal(field, value, Digits()))
        out.append(field, 10);
    else
        out.append(WideCoefDecimal(value, wide));
}

void AppendCoefHex(std::string& out, float value)
{
    char field[10];
    PutCoefHex(field, value);
    out.append(field, 10);
}

} // namespace vantorel
