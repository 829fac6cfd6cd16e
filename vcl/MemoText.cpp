/*
 * Splits a text into line entries that point into its bytes, and edits it by turning the touched
 * lines into strings of their own. Assign builds the entries; Insert, Remove and Restore change
 * them through Own, Adopt and Release, which hand out and take back slots of owned_. OffsetOf and
 * PositionOf convert between line and column and one running character offset, through an index
 * built when first asked for. A change must end in Changed, which drops that index. There is at
 * least one line, also in an empty text.
 */
#include "vcl/MemoText.h"

#include <QList>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vcl {

namespace {

// Printable ASCII only: such a line is shown straight from its bytes.
bool IsPlainAscii(const char* p, std::size_t n)
{
    // The subtraction is unsigned, so bytes below 0x20 wrap round to huge values and one
    // comparison covers both ends: 0x7E gives 0x5E and passes, 0x7F gives 0x5F and fails, a tab
    // wraps and fails.
    unsigned bad = 0;
    for (std::size_t i = 0; i < n; ++i)
        bad |= unsigned(static_cast<unsigned char>(p[i]) - 0x20u) > 0x5Eu;
    return bad == 0;
}

} // namespace

MemoText::MemoText()
{
    // Leaves one empty line, not none: Clamp and CharacterCount use LineCount() - 1 as a line
    // number.
    Clear();
}

void MemoText::Clear()
{
    Assign(std::string());
}

std::string MemoText::Assign(std::string bytes)
{
    // The new index is built in locals and swapped in at the end, so an allocation that throws on
    // the way leaves the old text as it was.
    std::vector<Line> lines;
    std::vector<QString> owned;
    const char* p = bytes.data();
    const std::size_t size = bytes.size();
    if (size == 0)
        lines.push_back(Line{});
    for (std::size_t pos = 0; size > 0;) {
        // After a final LF, pos equals size: no search is made, and the loop adds one last empty
        // line. "a\n" gives two lines, of lengths 1 and 0.
        const void* nl = size > pos ? std::memchr(p + pos, '\n', size - pos) : nullptr;
        const std::size_t end = nl ? std::size_t(static_cast<const char*>(nl) - p) : size;
        std::size_t length = end - pos;
        if (length > 0 && p[pos + length - 1] == '\r')
            --length;
        Line line{pos, length, -1};
        if (!IsPlainAscii(p + pos, length)) {
            // Anything else is decoded as UTF-8, without the CRs of CR LF files.
            QString s = QString::fromUtf8(p + pos, qsizetype(length));
            s.remove(QLatin1Char('\r'));
            line.owned = qsizetype(owned.size());
            owned.push_back(std::move(s));
        }
        lines.push_back(line);
        if (!nl)
            break;
        pos = end + 1;
    }
    // After the swaps the parameter holds the former bytes, which are returned. The free slots
    // belonged to the old owned_, and the new generation makes Restore refuse anything removed
    // from the old text.
    bytes_.swap(bytes);
    lines_.swap(lines);
    owned_.swap(owned);
    freeOwned_.clear();
    ++generation_;
    Changed();
    return bytes;
}

void MemoText::Changed()
{
    lineStarts_.clear();
    longest_ = -1;
}

qsizetype MemoText::LineLength(qsizetype line) const
{
    const Line& l = lines_[std::size_t(line)];
    return l.owned >= 0 ? owned_[std::size_t(l.owned)].size() : qsizetype(l.length);
}

QString MemoText::Mid(qsizetype line, qsizetype from, qsizetype count) const
{
    if (line < 0 || line >= LineCount())
        return {};
    const Line& l = lines_[std::size_t(line)];
    const qsizetype length = LineLength(line);
    from = std::clamp<qsizetype>(from, 0, length);
    count = std::clamp<qsizetype>(count, 0, length - from);
    if (count == 0)
        return {};
    if (l.owned >= 0)
        return owned_[std::size_t(l.owned)].mid(from, count);
    return QString::fromLatin1(bytes_.data() + l.start + std::size_t(from), count);
}

qsizetype MemoText::LongestLine() const
{
    if (longest_ < 0) {
        longest_ = 0;
        for (qsizetype i = 0; i < LineCount(); ++i)
            longest_ = std::max(longest_, LineLength(i));
    }
    return longest_;
}

qsizetype MemoText::CharacterCount() const
{
    if (lineStarts_.empty())
        OffsetOf({LineCount() - 1, 0});
    // The last line's start already counts the line ends before it: "ab\nc" has starts 0 and 3,
    // and 3 + 1 makes 4.
    return lineStarts_.back() + LineLength(LineCount() - 1);
}

qsizetype MemoText::OffsetOf(MemoPosition p) const
{
    if (lineStarts_.empty()) {
        lineStarts_.resize(lines_.size());
        qsizetype at = 0;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            lineStarts_[i] = at;
            at += LineLength(qsizetype(i)) + 1;
        }
    }
    p = Clamp(p);
    return lineStarts_[std::size_t(p.line)] + p.column;
}

MemoPosition MemoText::PositionOf(qsizetype offset) const
{
    OffsetOf({});
    offset = std::clamp<qsizetype>(offset, 0, CharacterCount());
    const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const qsizetype line = qsizetype(it - lineStarts_.begin()) - 1;
    return Clamp({line, offset - lineStarts_[std::size_t(line)]});
}

MemoPosition MemoText::Clamp(MemoPosition p) const
{
    p.line = std::clamp<qsizetype>(p.line, 0, LineCount() - 1);
    p.column = std::clamp<qsizetype>(p.column, 0, LineLength(p.line));
    return p;
}

QString MemoText::TextBetween(qsizetype from, qsizetype to) const
{
    const qsizetype total = CharacterCount();
    from = std::clamp<qsizetype>(from, 0, total);
    to = std::clamp<qsizetype>(to, from, total);
    QString out;
    out.reserve(to - from);
    MemoPosition p = PositionOf(from);
    qsizetype left = to - from;
    while (left > 0) {
        // n is 0 at a line's end or on an empty line; the '\n' below then still uses up one of the
        // characters left, so the loop goes on. From 1 to 4 of "ab\nc" it appends "b", '\n' and
        // "c".
        const qsizetype n = std::min(left, LineLength(p.line) - p.column);
        const Line& l = lines_[std::size_t(p.line)];
        if (n > 0 && l.owned >= 0)
            out += QStringView(owned_[std::size_t(l.owned)]).mid(p.column, n);
        else if (n > 0)
            out += QLatin1StringView(bytes_.data() + l.start + std::size_t(p.column), n);
        left -= n;
        if (left > 0) {
            out += QLatin1Char('\n');
            --left;
            p = {p.line + 1, 0};
        }
    }
    return out;
}

QByteArray MemoText::Utf8Between(qsizetype from, qsizetype to, std::string_view lineEnd) const
{
    const qsizetype total = CharacterCount();
    from = std::clamp<qsizetype>(from, 0, total);
    to = std::clamp<qsizetype>(to, from, total);
    const MemoPosition first = PositionOf(from), last = PositionOf(to);
    // Lines held as text are converted once, to know the size before copying.
    std::vector<QByteArray> converted;
    qsizetype size = 0;
    for (qsizetype line = first.line; line <= last.line; ++line) {
        const qsizetype a = line == first.line ? first.column : 0;
        const qsizetype b = line == last.line ? last.column : LineLength(line);
        const Line& l = lines_[std::size_t(line)];
        if (l.owned >= 0) {
            converted.push_back(QStringView(owned_[std::size_t(l.owned)]).mid(a, b - a).toUtf8());
            size += converted.back().size();
        } else {
            size += b - a;
        }
        if (line < last.line)
            size += qsizetype(lineEnd.size());
    }
    QByteArray out(size, Qt::Uninitialized);
    char* at = out.data();
    std::size_t next = 0;
    // Must visit the same lines with the same bounds as the first pass: `next` pairs lines with
    // converted pieces by order alone, and the buffer has exactly the size counted there.
    for (qsizetype line = first.line; line <= last.line; ++line) {
        const qsizetype a = line == first.line ? first.column : 0;
        const qsizetype b = line == last.line ? last.column : LineLength(line);
        const Line& l = lines_[std::size_t(line)];
        if (l.owned >= 0) {
            const QByteArray& piece = converted[next++];
            std::memcpy(at, piece.constData(), std::size_t(piece.size()));
            at += piece.size();
        } else if (b > a) {
            std::memcpy(at, bytes_.data() + l.start + std::size_t(a), std::size_t(b - a));
            at += b - a;
        }
        if (line < last.line) {
            std::memcpy(at, lineEnd.data(), lineEnd.size());
            at += lineEnd.size();
        }
    }
    return out;
}

qsizetype MemoText::Adopt(QString s)
{
    if (freeOwned_.empty()) {
        owned_.push_back(std::move(s));
        return qsizetype(owned_.size()) - 1;
    }
    const qsizetype slot = freeOwned_.back();
    freeOwned_.pop_back();
    owned_[std::size_t(slot)] = std::move(s);
    return slot;
}

QString MemoText::Release(qsizetype owned)
{
    QString s = std::move(owned_[std::size_t(owned)]);
    // A moved-from string has no promised content, so the free slot is emptied outright. The
    // caller must erase or rewrite the line entry that still holds this index.
    owned_[std::size_t(owned)] = QString();
    freeOwned_.push_back(owned);
    return s;
}

QString& MemoText::Own(qsizetype line)
{
    // Start and length stay in the entry but no longer count once owned is set; the line does not
    // go back to the bytes after that.
    Line& l = lines_[std::size_t(line)];
    if (l.owned < 0)
        l.owned = Adopt(l.length ? QString::fromLatin1(bytes_.data() + l.start, qsizetype(l.length)) : QString());
    return owned_[std::size_t(l.owned)];
}

MemoPosition MemoText::Insert(MemoPosition at, QStringView text)
{
    at = Clamp(at);
    // A copy only to drop CRs: what is pasted can be a whole listing.
    QString withoutCr;
    if (text.contains(QLatin1Char('\r'))) {
        withoutCr = text.toString();
        withoutCr.remove(QLatin1Char('\r'));
        text = withoutCr;
    }
    const QList<QStringView> pieces = text.split(QLatin1Char('\n'));
    QString& first = Own(at.line);
    if (pieces.size() == 1) {
        first.insert(at.column, pieces.front());
        Changed();
        return {at.line, at.column + pieces.front().size()};
    }
    // The text behind the insertion point moves to the end of the last piece: "x\ny" put at column
    // 1 of "ab" gives "ax" and "yb", and the position returned is column 1 of the second line,
    // before the tail.
    const QString tail = first.mid(at.column);
    first.truncate(at.column);
    first += pieces.front();
    // `first` is not used past here: Adopt can move the strings.
    std::vector<Line> added;
    added.reserve(std::size_t(pieces.size() - 1));
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString s = pieces[i].toString();
        if (i == pieces.size() - 1)
            s += tail;
        added.push_back(Line{0, 0, Adopt(std::move(s))});
    }
    lines_.insert(lines_.begin() + at.line + 1, added.begin(), added.end());
    Changed();
    return {at.line + pieces.size() - 1, pieces.back().size()};
}

MemoText::Removed MemoText::Remove(MemoPosition from, MemoPosition to)
{
    from = Clamp(from);
    to = Clamp(to);
    Removed r;
    r.at_ = from;
    r.generation_ = generation_;
    if (to <= from)
        return r;
    // Counted before anything changes, as the offsets are of the old lines. In "ab", "cd", "ef",
    // removing from {0, 1} to {2, 1} takes 7 - 1 = 6 characters, "b\ncd\ne", and leaves "af".
    r.characters_ = OffsetOf(to) - OffsetOf(from);
    if (from.line == to.line) {
        QString& line = Own(from.line);
        r.first_ = line.mid(from.column, to.column - from.column);
        line.remove(from.column, to.column - from.column);
        Changed();
        return r;
    }
    r.joined_ = true;
    r.last_ = Mid(to.line, 0, to.column);
    const QString rest = Mid(to.line, to.column, LineLength(to.line) - to.column);
    {
        QString& first = Own(from.line);
        r.first_ = first.mid(from.column);
        first.truncate(from.column);
        first += rest;
    }
    // The whole lines between go as they are held: a range of the bytes, or
    // their string moved into the record.
    r.middle_.reserve(std::size_t(to.line - from.line - 1));
    for (qsizetype i = from.line + 1; i < to.line; ++i) {
        // A copy of the entry: its index is changed to count in r.owned_, while an entry that
        // points into the bytes is kept unchanged.
        Line l = lines_[std::size_t(i)];
        if (l.owned >= 0) {
            r.owned_.push_back(Release(l.owned));
            l.owned = qsizetype(r.owned_.size()) - 1;
        }
        r.middle_.push_back(l);
    }
    // What this line held is already in last_ and rest, so its string is dropped and the slot
    // freed before the entry goes.
    if (const qsizetype owned = lines_[std::size_t(to.line)].owned; owned >= 0)
        Release(owned);
    lines_.erase(lines_.begin() + from.line + 1, lines_.begin() + to.line + 1);
    Changed();
    return r;
}

MemoPosition MemoText::Restore(Removed removed)
{
    const MemoPosition at = Clamp(removed.at_);
    if (removed.generation_ != generation_ || removed.characters_ == 0)
        return at;
    QString& line = Own(at.line);
    if (!removed.joined_) {
        line.insert(at.column, removed.first_);
        Changed();
        return {at.line, at.column + removed.first_.size()};
    }
    QString tail = line.mid(at.column);
    line.truncate(at.column);
    line += removed.first_;
    // `line` is not used past here: Adopt can move the strings.
    std::vector<Line>& lines = removed.middle_;
    for (Line& l : lines)
        if (l.owned >= 0)
            l.owned = Adopt(std::move(removed.owned_[std::size_t(l.owned)]));
    // Worked out before last_ is moved from and before the last entry joins `lines`. For the
    // example in Remove there is one middle line, so the line is 0 + 1 + 1 = 2 and the column 1.
    const MemoPosition end{at.line + qsizetype(lines.size()) + 1, removed.last_.size()};
    lines.push_back(Line{0, 0, Adopt(std::move(removed.last_) + tail)});
    lines_.insert(lines_.begin() + at.line + 1, lines.begin(), lines.end());
    Changed();
    return end;
}

} // namespace vcl
