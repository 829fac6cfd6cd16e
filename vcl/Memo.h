// The memo behind TMemo: a plain-text view built for texts of any size.
// Qt's text editors hold a text as UTF-16 plus a layout per line, which for
// a text of a hundred megabytes in long lines takes seconds to fill and to
// repaint. Here the text stays the bytes that were given, indexed by line,
// and only the visible rows and columns are ever turned into glyphs, in a
// fixed-pitch grid. Lines that are typed into are kept on their own.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>
#include <deque>
#include <string_view>
#include <vector>

class QMenu;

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
    QString LineText(qsizetype line) const;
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

// The view: a fixed-pitch grid with both scroll bars, a caret, typing, and a
// selection with the clipboard, undo and a context menu, as a multi-line
// edit control has them.
class MemoView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MemoView(QWidget* parent = nullptr);
    ~MemoView() override;

    // Replaces the text with the file's (caret and scroll bars back to the
    // start); false, and the text as it was, when the file cannot be read.
    bool LoadFile(const QString& fileName);
    // Replaces the text (caret and scroll bars back to the start).
    void SetText(std::string bytes);
    void ClearText();
    // The whole text, lines joined by '\n'.
    QString PlainText() const { return text_.Text(); }
    const MemoText& Content() const { return text_; }

    MemoPosition Caret() const { return caret_; }
    // Moves the caret; nothing stays selected.
    void SetCaret(MemoPosition p);
    // Inserts at `at`, or removes [from, to), as typing does (the edit can be
    // undone); nothing stays selected.
    void InsertText(MemoPosition at, QStringView text);
    void RemoveText(MemoPosition from, MemoPosition to);

    // The selection runs from the anchor to the caret; nothing is selected
    // when they meet.
    MemoPosition Anchor() const { return anchor_; }
    bool HasSelection() const { return anchor_ != caret_; }
    void SetSelection(MemoPosition anchor, MemoPosition caret);
    void SelectAll();
    QString SelectedText() const;
    // The selected text as the clipboard gets it: UTF-8, lines ending in
    // the platform's line end.
    QByteArray SelectedBytes() const;

    // What the edit keys and the context menu do.
    void Copy();
    void Cut();
    void Paste();
    void DeleteSelection();
    bool CanUndo() const { return !undo_.empty(); }
    void Undo();
    // The context menu: Undo, Cut, Copy, Paste, Delete and Select All, each
    // enabled when it applies. The caller owns it.
    QMenu* CreateContextMenu();

    // Grid geometry in viewport coordinates.
    QRect CharacterRect(MemoPosition p) const;
    MemoPosition PositionAt(QPoint viewportPoint) const;
    void EnsureVisible(MemoPosition p);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    // One edit that Undo takes back: at `offset`, `inserted` characters
    // replaced what `removed` holds (UTF-8).
    struct Edit {
        qsizetype offset = 0;
        QByteArray removed;
        qsizetype inserted = 0;
        bool typing = false; // typed characters; the next typed one joins it
    };
    enum class EditKind { Other, Typing };
    // Replaces [from, to) with `text`, keeps it for Undo, puts the caret after it.
    void Replace(MemoPosition from, MemoPosition to, QStringView text, EditKind kind = EditKind::Other,
                 const QByteArray* removedBytes = nullptr);
    void ApplyEdit(MemoPosition from, MemoPosition to, QStringView text);
    void ForgetEdits();
    // Moves the caret; with `extend` the anchor stays and the selection grows.
    void MoveCaret(MemoPosition p, bool extend, bool keepGoal = false);
    void SelectionChanged();
    MemoPosition SelectionStart() const;
    MemoPosition SelectionEnd() const;
    // The character cell under a point of the viewport (not the boundary
    // nearest to it, which PositionAt gives).
    MemoPosition CellAt(QPoint viewportPoint) const;
    void DragTo(QPoint viewportPoint);
    void FontChanged();
    void UpdateScrollBars();
    void CaretMoved(bool scroll = true);
    void TextChanged(qsizetype offset, const QString& removed, const QString& inserted);
    int VisibleRows() const;
    qreal ColumnX(qsizetype column) const;

    MemoText text_;
    MemoPosition caret_;
    MemoPosition anchor_;
    qsizetype goalColumn_ = 0; // kept across Up / Down
    std::deque<Edit> undo_;
    bool dragging_ = false; // the left button went down in the text
    QPoint dragPoint_;      // where the pointer is while dragging
    QBasicTimer dragScroll_; // scrolls while the pointer is past an edge
    qreal advance_ = 8;
    int lineHeight_ = 14;
    int ascent_ = 11;
    bool caretShown_ = true;
    QBasicTimer blink_;
};

} // namespace vcl
