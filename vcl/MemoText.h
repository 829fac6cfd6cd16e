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

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vcl {

// A position in the text: line and column (UTF-16 code unit; one column per
// character of a listing).
struct MemoPosition {
    qsizetype line = 0;
    qsizetype column = 0;
    friend bool operator==(const MemoPosition&, const MemoPosition&) = default;
};

// The lines of a memo. Loaded text keeps its bytes; a line that holds
// anything but printable ASCII, or that was edited, is held as a QString.
class MemoText {
public:
    MemoText();
    // Whole content, from bytes whose lines end in LF or CR LF (UTF-8).
    void Assign(std::string bytes);
    void Clear();

    qsizetype LineCount() const { return qsizetype(lines_.size()); }
    qsizetype LineLength(qsizetype line) const;
    // Columns [from, from + count) of a line, cut to the line.
    QString Mid(qsizetype line, qsizetype from, qsizetype count) const;
    qsizetype LongestLine() const;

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
    void Remove(MemoPosition from, MemoPosition to);

private:
    struct Line {
        std::size_t start = 0;  // in bytes_, when owned < 0
        std::size_t length = 0; // bytes of ASCII, when owned < 0
        qsizetype owned = -1;   // index in owned_
    };
    QString& Own(qsizetype line);
    void Changed();

    std::string bytes_;
    std::vector<Line> lines_;
    std::vector<QString> owned_;
    // Derived, rebuilt on demand after a change.
    mutable std::vector<qsizetype> lineStarts_; // character offset of each line
    mutable qsizetype longest_ = -1;
};

// Reads a whole file. False when it cannot be read.
bool ReadFileBytes(const QString& fileName, std::string& bytes);

// The line end of the platform's text: what copying puts between lines.
#ifdef Q_OS_WIN
inline constexpr std::string_view PlatformLineEnd = "\r\n";
#else
inline constexpr std::string_view PlatformLineEnd = "\n";
#endif

} // namespace vcl
