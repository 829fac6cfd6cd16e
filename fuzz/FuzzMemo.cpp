/*
 * Decodes a byte string into a run of edits and applies each one both to the memo's document and
 * to a plain model of it, stopping the process at the first difference. The input gives the
 * starting text first, then operations: typing, pasting, deleting, undo, reading a range, or a new
 * text. Each operation takes its positions and text from the same Reader, so the same bytes replay
 * the same session. The model answers with whole-string work where the document has its own
 * methods, and after each step the text, counts and undo state of the two are compared.
 */
#include "fuzz/FuzzMemo.h"

#include "vcl/MemoDocument.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace vantorelfuzz {

namespace {

using vcl::MemoDocument;
using vcl::MemoPosition;

// The pieces a text is made of: ASCII of a listing, line ends, stray CRs,
// and characters of two, three and four UTF-8 bytes (the last a surrogate
// pair in UTF-16).
constexpr const char* Pieces[] = {"a", "b", "7", "-", ".", " ", "\n", "\r\n", "\r", "\xc3\xa9", "\xe9\x96\x8b",
                                  "\xf0\x9f\x98\x80", "\t"};
constexpr std::size_t PieceCount = sizeof Pieces / sizeof Pieces[0];

// Past the end it yields zeros instead of failing, so an operation cut short by the end of the
// input still runs to completion, with the first piece as its text.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool AtEnd() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned Word() { return unsigned(Byte()) << 8 | Byte(); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What the memo's document is checked against: the text as one string, and
// the same undo rules over copies of what each edit removed.
class Model {
public:
    void Assign(const std::string& bytes)
    {
        // Malformed bytes become replacement characters here, and the document has to decode them
        // to the same text.
        text_ = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        text_.remove(QLatin1Char('\r'));
        undo_.clear();
    }
    const QString& Text() const { return text_; }

    qsizetype Replace(qsizetype from, qsizetype to, QString inserted, bool typing)
    {
        // As the memo does: only nothing for nothing is no edit; a lone CR
        // pasted at the caret is an edit that changes nothing.
        if (from == to && inserted.isEmpty())
            return from;
        // The CRs go before the edit is noted, so that its inserted length is what really stands
        // in the text and Undo takes out exactly that many characters.
        inserted.remove(QLatin1Char('\r'));
        Edit e{from, text_.mid(from, to - from), inserted.size(), typing};
        text_.replace(from, to - from, inserted);
        Edit* last = undo_.empty() ? nullptr : &undo_.back();
        // Typing that starts where the last typing ended joins that edit. "a" typed at 3 leaves
        // offset 3 and length 1; "b" at 4 makes the length 2, and one undo removes both. The
        // earlier edit may have replaced a selection, and its removed text then comes back with
        // that same undo.
        if (typing && e.removed.isEmpty() && last && last->typing && last->offset + last->inserted == from) {
            last->inserted += e.inserted;
            return from + e.inserted;
        }
        undo_.push_back(e);
        // Only a pushed edit makes the list longer, so dropping one from the front is enough to
        // hold it at KeptEdits.
        if (undo_.size() > MemoDocument::KeptEdits)
            undo_.pop_front();
        return from + e.inserted;
    }

    bool CanUndo() const { return !undo_.empty(); }

    // The range that came back.
    std::pair<qsizetype, qsizetype> Undo()
    {
        if (undo_.empty())
            return {-1, -1};
        const Edit e = undo_.back();
        undo_.pop_back();
        // Offsets are those of the text just after the edit. They still fit because edits are
        // undone strictly last first.
        text_.replace(e.offset, e.inserted, e.removed);
        return {e.offset, e.offset + e.removed.size()};
    }

private:
    // The inserted text is kept only as a length, since nothing is ever redone.
    struct Edit {
        qsizetype offset;
        QString removed;
        qsizetype inserted;
        bool typing;
    };
    QString text_;
    std::deque<Edit> undo_;
};

[[noreturn]] void Differ(const char* what, std::size_t step, const QString& expected, const QString& got)
{
    std::fprintf(stderr, "memo fuzz: step %zu: %s differs\n  model:    \"%s\"\n  document: \"%s\"\n", step, what,
                 qPrintable(expected.left(400)), qPrintable(got.left(400)));
    // Aborting lets a fuzzer record the input as a crash.
    std::abort();
}

// The texts are built by the caller even when the check holds; checks without them print empty
// strings.
void Check(bool ok, const char* what, std::size_t step, const QString& expected = {}, const QString& got = {})
{
    if (!ok)
        Differ(what, step, expected, got);
}

QString Number(qsizetype n)
{
    return QString::number(n);
}

QString PositionText(MemoPosition p)
{
    return QStringLiteral("%1:%2").arg(p.line).arg(p.column);
}

// Offset of a position in the model's text, clamped as the document clamps.
qsizetype ModelOffset(const QString& text, MemoPosition p)
{
    // Empty parts are kept, so an empty text still has one line and the clamp below has a valid
    // range. In "ab\ncd" position 1:9 becomes 3 + 2 = 5.
    const QList<QStringView> lines = QStringView(text).split(QLatin1Char('\n'));
    const qsizetype line = std::clamp<qsizetype>(p.line, 0, lines.size() - 1);
    qsizetype offset = 0;
    for (qsizetype i = 0; i < line; ++i)
        offset += lines[i].size() + 1;
    return offset + std::clamp<qsizetype>(p.column, 0, lines[line].size());
}

MemoPosition ModelPosition(const QString& text, qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    const QStringView before = QStringView(text).left(offset);
    const qsizetype line = before.count(QLatin1Char('\n'));
    // On the first line lastIndexOf gives -1, so the line starts at 0. In "ab\ncd" offset 4 has
    // its line end at 2, which makes it 1:1.
    return {line, offset - (before.lastIndexOf(QLatin1Char('\n')) + 1)};
}

std::string TextBytes(Reader& in, std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count && !in.AtEnd(); ++i) {
        const std::uint8_t b = in.Byte();
        // Such a byte is never followed by a continuation byte, as each piece starts with ASCII or
        // a lead byte, so it is always malformed UTF-8.
        if (b >= 0xF0)
            bytes += char(b);
        else
            bytes += Pieces[b % PieceCount];
    }
    return bytes;
}

// A piece of text to insert: typed (no line end) or pasted.
QString InsertedText(Reader& in, bool lineEnds)
{
    const unsigned count = lineEnds ? 1 + in.Byte() % 12 : 1;
    QString s;
    for (unsigned i = 0; i < count; ++i) {
        const char* piece = Pieces[in.Byte() % PieceCount];
        // A typed piece never holds a line end, so these become a letter and typing always inserts
        // something.
        if (!lineEnds && (piece[0] == '\n' || piece[0] == '\r'))
            piece = "x";
        s += QString::fromUtf8(piece);
    }
    return s;
}

// A position of the text: mostly a valid offset; sometimes a line and a
// column past the ends, to be clamped.
MemoPosition Position(Reader& in, const vcl::MemoText& text)
{
    const unsigned w = in.Word();
    // A quarter of the words, those with both top bits set, give a line and a column from -4 to
    // 123 each. The rest give an offset from 0 to the text's end inclusive, which can fall between
    // the halves of a surrogate pair.
    if (w >> 14 == 3)
        return {qsizetype(w >> 7 & 0x7F) - 4, qsizetype(w & 0x7F) - 4};
    return text.PositionOf(qsizetype(w % unsigned(text.CharacterCount() + 1)));
}

void Compare(const MemoDocument& doc, const Model& model, std::size_t step)
{
    const vcl::MemoText& t = doc.Text();
    const QString text = t.Text();
    Check(text == model.Text(), "the text", step, model.Text(), text);
    Check(t.CharacterCount() == model.Text().size(), "the character count", step, Number(model.Text().size()),
          Number(t.CharacterCount()));
    // An empty text counts as one line.
    Check(t.LineCount() == model.Text().count(QLatin1Char('\n')) + 1, "the line count", step);
    Check(doc.CanUndo() == model.CanUndo(), "whether there is something to undo", step);
}

} // namespace

// Returns the number of operations carried out. The first byte is the number of pieces in the
// starting text, up to 255.
std::size_t RunMemoInput(const std::uint8_t* data, std::size_t size)
{
    Reader in(data, size);
    MemoDocument doc;
    Model model;
    const std::string first = TextBytes(in, in.Byte());
    doc.Assign(first);
    model.Assign(first);
    std::size_t step = 0;
    Compare(doc, model, step);
    // Each operation that changes the text sets this again, so it fits the current text when case
    // 0 types at it.
    MemoPosition caret;
    while (!in.AtEnd()) {
        ++step;
        const vcl::MemoText& t = doc.Text();
        const std::uint8_t op = in.Byte();
        // The low three bits choose the operation; bit 3 picks a variant in cases 4, 6 and 7.
        switch (op & 7) {
        case 0:
        case 1: {
            const MemoPosition at = (op & 7) == 0 ? caret : Position(in, t);
            const QString typed = InsertedText(in, false);
            // Taken before the edit, because afterwards t translates positions in the changed
            // text.
            const qsizetype offset = t.OffsetOf(at);
            caret = doc.Replace(at, at, typed, MemoDocument::EditKind::Typing);
            const qsizetype expected = model.Replace(offset, offset, typed, true);
            Check(t.OffsetOf(caret) == expected, "the caret after typing", step, Number(expected),
                  Number(t.OffsetOf(caret)));
            break;
        }
        case 2:
        case 3:
        case 4: {
            const MemoPosition a = Position(in, t);
            // Case 2 inserts at one point, case 3 deletes a range, and case 4 replaces one, as
            // typing over a selection when bit 3 is set.
            const MemoPosition b = (op & 7) == 2 ? a : Position(in, t);
            const QString inserted = (op & 7) == 3 ? QString() : InsertedText(in, true);
            const bool typing = (op & 7) == 4 && (op & 8);
            qsizetype from = t.OffsetOf(a), to = t.OffsetOf(b);
            Check(from == ModelOffset(model.Text(), a) && to == ModelOffset(model.Text(), b), "an offset", step,
                  PositionText(a), Number(from));
            // Only the model gets its ends in order. The document is given a and b as they were
            // drawn, so it has to cope with a range running backwards.
            if (from > to)
                std::swap(from, to);
            caret = doc.Replace(a, b, inserted, typing ? MemoDocument::EditKind::Typing : MemoDocument::EditKind::Other);
            const qsizetype expected = model.Replace(from, to, inserted, typing);
            Check(t.OffsetOf(caret) == expected, "the caret after an edit", step, Number(expected),
                  Number(t.OffsetOf(caret)));
            break;
        }
        case 5: {
            const bool could = doc.CanUndo();
            // Read before Undo, as it describes the edit that Undo is about to take back.
            const MemoDocument::Pending next = doc.NextUndo();
            const MemoDocument::Range back = doc.Undo();
            const auto [from, to] = model.Undo();
            // With nothing to undo both are still called, and the comparison after the step shows
            // that the text stayed as it was.
            if (could) {
                Check(next.offset == from && next.removed == to - from, "what undo announces", step);
                Check(t.OffsetOf(back.from) == from && t.OffsetOf(back.to) == to, "the range undo gives back", step,
                      Number(from) + QLatin1Char('-') + Number(to),
                      Number(t.OffsetOf(back.from)) + QLatin1Char('-') + Number(t.OffsetOf(back.to)));
                caret = back.to;
            }
            break;
        }
        case 6: {
            qsizetype from = t.OffsetOf(Position(in, t)), to = t.OffsetOf(Position(in, t));
            if (from > to)
                std::swap(from, to);
            const QString expected = model.Text().mid(from, to - from);
            Check(t.TextBetween(from, to) == expected, "TextBetween", step, expected, t.TextBetween(from, to));
            const bool crlf = op & 8;
            QString withEnds = expected;
            // The model's text has no CR, so each line end gains exactly one: "a\nb" becomes four
            // bytes.
            if (crlf)
                withEnds.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            const QByteArray utf8 = t.Utf8Between(from, to, crlf ? "\r\n" : "\n");
            Check(utf8 == withEnds.toUtf8(), "Utf8Between", step, withEnds, QString::fromUtf8(utf8));
            break;
        }
        case 7:
            if (op & 8) {
                const std::string bytes = TextBytes(in, in.Byte() % 64);
                doc.Assign(bytes);
                model.Assign(bytes);
                caret = {};
                break;
            }
            {
                // Positions, lines and their longest.
                const qsizetype offset = qsizetype(in.Word()) % (t.CharacterCount() + 2);
                // The offset may be one past the end, to try the clamping: with 5 characters, 6
                // must give the position of 5, and OffsetOf must then return 5.
                const MemoPosition p = t.PositionOf(offset);
                const MemoPosition expected = ModelPosition(model.Text(), offset);
                Check(p == expected, "PositionOf", step, PositionText(expected), PositionText(p));
                Check(t.OffsetOf(p) == std::min(offset, t.CharacterCount()), "OffsetOf", step);
                const QList<QStringView> lines = QStringView(model.Text()).split(QLatin1Char('\n'));
                qsizetype longest = 0;
                for (qsizetype i = 0; i < lines.size(); ++i) {
                    longest = std::max(longest, lines[i].size());
                    Check(t.LineLength(i) == lines[i].size(), "a line's length", step, Number(lines[i].size()),
                          Number(t.LineLength(i)));
                }
                Check(t.LongestLine() == longest, "the longest line", step, Number(longest), Number(t.LongestLine()));
                // Both run from 0 to 7, so the piece may begin or end beyond a short line, where
                // the model's mid cuts it off.
                const qsizetype column = in.Byte() % 8, count = in.Byte() % 8;
                Check(t.Mid(p.line, column, count) == lines[p.line].mid(column, count).toString(), "Mid", step,
                      lines[p.line].mid(column, count).toString(), t.Mid(p.line, column, count));
            }
            break;
        }
        // Comparing after every operation, reads included, ties a difference to the step that
        // caused it.
        Compare(doc, model, step);
    }
    return step;
}

} // namespace vantorelfuzz
