// The memo's view: the text of vcl/MemoText.h, edited through
// vcl/MemoDocument.h, in a fixed-pitch grid, of which only the visible rows
// and columns are ever turned into glyphs.
// Its editing is in MemoEditing.cpp, what assistive technology sees of it
// in MemoAccessible.cpp.
#pragma once

#include "vcl/MemoDocument.h"

#include "sys/Prefault.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;

namespace vcl {

// The view: a fixed-pitch grid with both scroll bars, a caret, typing, and a
// selection with the clipboard, undo and a context menu, as a multi-line
// edit control has them.
class MemoView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MemoView(QWidget* parent = nullptr);
    ~MemoView() override;

    // Replaces the text (caret and scroll bars back to the start).
    void SetText(std::string bytes);
    // No text. Its memory is kept for the next text built in it.
    void ClearText();
    // The memory of the shown text, or of the one ClearText removed if that
    // is larger, emptied, to build the next SetText's bytes in: a large text
    // then goes into pages the process has touched already instead of fresh
    // ones. The memo is empty until then.
    std::string TakeTextBuffer();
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
    bool CanUndo() const { return document_.CanUndo(); }
    void Undo();
    // The context menu: Undo, Cut, Copy, Paste, Delete and Select All, each
    // enabled when it applies, then the program's own actions. The caller owns it.
    QMenu* CreateContextMenu();
    // Adds an action of the program to the context menu, after a separator;
    // the caller keeps it.
    void AddContextAction(QAction* action);

    // Selects [fromColumn, toColumn) of `line` (clamped to the text), with
    // the caret at its end, and scrolls it into view: its line in the middle
    // of the view (as near as the text's ends allow), the range whole across
    // where it fits.
    void SelectRange(qsizetype line, qsizetype fromColumn, qsizetype toColumn);
    // Called whenever the caret or the selection may have changed: moves,
    // edits, a new text; with or without the focus.
    std::function<void()> OnCaretMoved;
    // Called on Ctrl+G, for the program to ask where to go; without it,
    // Ctrl+G does nothing.
    std::function<void()> OnGoTo;

    // Grid geometry in viewport coordinates.
    QRect CharacterRect(MemoPosition p) const;
    // What a point of the viewport falls on: the boundary between two
    // characters nearest to it (where a click puts the caret), or the
    // character cell under it.
    enum class Snap { Boundary, Cell };
    MemoPosition PositionAt(QPoint viewportPoint, Snap snap = Snap::Boundary) const;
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
    using EditKind = MemoDocument::EditKind;
    // The steps of keyPressEvent, in turn: each does what its keys do and
    // says whether the key was one of them. Ctrl+G and the edit commands
    // (Ctrl+A, C, X, V, Z); Shift+F10 for the context menu; the caret keys,
    // with Shift to select; Backspace, Delete and Enter; typed text.
    bool CommandKey(const QKeyEvent* e);
    bool MenuKey(const QKeyEvent* e);
    bool CaretKey(const QKeyEvent* e);
    bool EditingKey(const QKeyEvent* e);
    bool TypingKey(const QKeyEvent* e);
    // Replaces [from, to) with `text`, keeps it for Undo, puts the caret after it.
    void Replace(MemoPosition from, MemoPosition to, QStringView text, EditKind kind = EditKind::Other);
    // Makes a change of the text that replaces `removedCount` characters at
    // `offset` and returns where the caret goes; then the view follows and
    // assistive technology is told.
    template <class Change> void ApplyEdit(qsizetype offset, qsizetype removedCount, Change&& change);
    void ForgetEdits();
    // Moves the caret; with `extend` the anchor stays and the selection grows.
    void MoveCaret(MemoPosition p, bool extend, bool keepGoal = false);
    void SelectionChanged();
    MemoPosition SelectionStart() const;
    MemoPosition SelectionEnd() const;
    void DragTo(QPoint viewportPoint);
    void FontChanged();
    void UpdateScrollBars();
    void CaretMoved(bool scroll = true);
    // What assistive technology is told (MemoAccessible.cpp), while it
    // listens. Events that carry the old and the new text are sent for
    // texts up to MaxAnnouncedText characters; a whole large listing is
    // announced without its characters.
    static constexpr qsizetype MaxAnnouncedText = 1 << 20;
    // The text of [offset, offset + count) for an announcement: empty when
    // no one listens or when it is too large to be sent.
    QString AnnouncedText(qsizetype offset, qsizetype count) const;
    // The text changed at `offset`: `removed` went and the next
    // `insertedCount` characters came; without `withText`, only that the
    // visible text changed.
    void AnnounceChange(bool withText, qsizetype offset, const QString& removed, qsizetype insertedCount);
    void AnnounceSelection();
    void AnnounceCaret();
    int VisibleRows() const;
    qreal ColumnX(qsizetype column) const;

    MemoDocument document_;
    std::string spare_; // the cleared text's memory, for TakeTextBuffer
    // Makes the shown text's unused room ready while the window is idle;
    // declared after the text, so that it ends first.
    std::unique_ptr<sys::Prefault> readying_;
    const MemoText& text_ = document_.Text();
    MemoPosition caret_;
    MemoPosition anchor_;
    qsizetype goalColumn_ = 0; // kept across Up / Down
    bool dragging_ = false; // the left button went down in the text
    QPoint dragPoint_;      // where the pointer is while dragging
    QBasicTimer dragScroll_; // scrolls while the pointer is past an edge
    qreal advance_ = 8;
    int lineHeight_ = 14;
    int ascent_ = 11;
    bool caretShown_ = true;
    QBasicTimer blink_;
    QList<QPointer<QAction>> contextActions_;
};

} // namespace vcl
