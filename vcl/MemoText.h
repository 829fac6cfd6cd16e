// The text of the memo, apart from its view, as Qt keeps its text document
// apart from its editor: no widgets, only Qt Core. Qt's text editors hold a
// text as UTF-16 plus a layout per line, which for a text of a hundred
// megabytes in long lines takes seconds to fill and to repaint. Here the
// text stays the bytes that were given, indexed by line; lines that are
// typed into are kept on their own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// A position in the text: line and column (UTF-16 code unit; one column per
// character of a listing). Positions are ordered as they come in the text:
// by line, then by column.
struct MemoPosition {
    qsizetype line = 0;
    qsizetype column = 0;
    friend bool operator==(const MemoPosition&, const MemoPosition&) = default;
    friend auto operator<=>(const MemoPosition&, const MemoPosition&) = default;
};

// The lines of a memo. Loaded text keeps its bytes; a line that holds
// anything but printable ASCII, or that was edited, is held as a QString.
// The bytes are never compacted while the text lasts: a removed line keeps
// its range, so that what Remove takes out can be kept as line entries and
// put back by Restore without a copy of its characters.
class MemoText {
    struct Line {
        std::size_t start = 0;  // in bytes_, when owned < 0
        std::size_t length = 0; // bytes of ASCII, when owned < 0
        qsizetype owned = -1;   // index in owned_ (or in a Removed's owned)
    };

public:
    // What Remove took out of the text, for Restore to put back: the removed
    // part of the first line, the whole lines between as they were held
    // (ranges of the bytes, strings moved, not copied), and the removed part
    // of the last line.
    class Removed {
    public:
        qsizetype Characters() const { return characters_; }
        bool IsEmpty() const { return characters_ == 0; }

    private:
        friend class MemoText;
        MemoPosition at_;
        qsizetype characters_ = 0;
        bool joined_ = false; // [from, to) held line ends
        QString first_;       // of the first line, from at_.column on
        std::vector<Line> middle_;
        std::vector<QString> owned_; // of the middle lines
        QString last_;               // of the last line, up to the removed end
        std::uint64_t generation_ = 0;
    };

    MemoText();
    // Whole content, from bytes whose lines end in LF or CR LF (UTF-8).
    // Gives back the bytes it held, so that a caller can build the next
    // text in memory already touched.
    std::string Assign(std::string bytes);
    void Clear();

    qsizetype LineCount() const { return qsizetype(lines_.size()); }
    qsizetype LineLength(qsizetype line) const;
    // Columns [from, from + count) of a line, cut to the line.
    QString Mid(qsizetype line, qsizetype from, qsizetype count) const;
    qsizetype LongestLine() const;
    // Strings held for lines, one for each line held as text: none may
    // outlive its line (tests count them).
    qsizetype OwnedStrings() const { return qsizetype(owned_.size() - freeOwned_.size()); }

    // Characters in the whole text, lines joined by '\n'.
    qsizetype CharacterCount() const;
    QString Text() const { return TextBetween(0, CharacterCount()); }
    QString TextBetween(qsizetype from, qsizetype to) const;
    // The same characters as UTF-8, each line end written as `lineEnd`: one
    // allocation of the exact size, for copying a whole listing.
    QByteArray Utf8Between(qsizetype from, qsizetype to, std::string_view lineEnd) const;
    qsizetype OffsetOf(MemoPosition p) const;
    MemoPosition PositionOf(qsizetype offset) const;
    MemoPosition Clamp(MemoPosition p) const;

    // `text` may hold line ends ("\n", "\r\n"); returns the position after it.
    MemoPosition Insert(MemoPosition at, QStringView text);
    // Removes [from, to) and gives it back, to be restored.
    Removed Remove(MemoPosition from, MemoPosition to);
    // Puts back what Remove took, where it was; returns the position after
    // it. The text must be as that Remove left it (later edits taken back),
    // and no Assign between: otherwise nothing happens and the position
    // where it would have gone is returned.
    MemoPosition Restore(Removed removed);

private:
    QString& Own(qsizetype line);
    qsizetype Adopt(QString s);
    QString Release(qsizetype owned);
    void Changed();

    std::string bytes_;
    std::vector<Line> lines_;
    std::vector<QString> owned_;
    std::vector<qsizetype> freeOwned_; // slots of owned_ that no line uses
    std::uint64_t generation_ = 0;     // counts Assign: a Removed is for one text
    // Derived, rebuilt on demand after a change.
    mutable std::vector<qsizetype> lineStarts_; // character offset of each line
    mutable qsizetype longest_ = -1;
};

// The line end of the platform's text: what copying puts between lines.
#ifdef Q_OS_WIN
inline constexpr std::string_view PlatformLineEnd = "\r\n";
#else
inline constexpr std::string_view PlatformLineEnd = "\n";
#endif

} // namespace vcl
