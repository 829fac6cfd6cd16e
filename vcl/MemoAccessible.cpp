// What assistive technology and outside drivers see of the memo, and what
// the view tells them when its text, selection or caret changes.
#include "vcl/MemoView.h"

#include "vcl/Private.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <algorithm>

namespace vcl {

namespace {

// What assistive technology and outside drivers see: an editable, multi-line
// text with its caret, offsets counted in characters of the whole text, lines
// joined by '\n'.
class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(MemoView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    // The cast holds because MemoAccessibleFactory makes this object for a MemoView and nothing
    // else. No text is kept here: each query reads the view's current text, so answers follow
    // every edit.
    MemoView* View() const { return static_cast<MemoView*>(widget()); }
    const MemoText& Text() const { return View()->Content(); }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // Each interface is a base of its own at its own address within the object, so the pointer
        // must be cast to that base before it becomes a void*; a plain `this` would point Qt at
        // the wrong one.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // The value of an edit control is its whole text, built anew on each call. The other
        // kinds, such as name and description, come from the widget.
        if (t == QAccessible::Value)
            return Text().Text();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // Both offsets are already 0 here, so an index other than 0, or no selection, reports an
        // empty range.
        if (selectionIndex != 0 || !View()->HasSelection())
            return;
        // The anchor lies after the caret when the selection was made backwards: anchor 9 and
        // caret 4 are reported as 4 to 9.
        const qsizetype anchor = Text().OffsetOf(View()->Anchor()), caret = Text().OffsetOf(View()->Caret());
        *startOffset = ClipToInt(std::min(anchor, caret));
        *endOffset = ClipToInt(std::max(anchor, caret));
    }
    int selectionCount() const override { return View()->HasSelection() ? 1 : 0; }
    // One selection at a time, as in an edit control: a new one replaces it.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        // Setting the caret where it already is pulls the anchor onto it, which drops the
        // selection without moving the caret.
        if (selectionIndex == 0)
            View()->SetCaret(View()->Caret());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        // The start becomes the anchor and the end the caret, so a start greater than the end
        // gives a backward selection.
        if (selectionIndex == 0)
            View()->SetSelection(Text().PositionOf(startOffset), Text().PositionOf(endOffset));
    }
    // Qt's interface counts offsets in int, the text in qsizetype, so offsets going out pass
    // through ClipToInt.
    int cursorPosition() const override { return ClipToInt(Text().OffsetOf(View()->Caret())); }
    void setCursorPosition(int position) override { View()->SetCaret(Text().PositionOf(position)); }
    QString text(int startOffset, int endOffset) const override { return Text().TextBetween(startOffset, endOffset); }
    int characterCount() const override { return ClipToInt(Text().CharacterCount()); }
    QRect characterRect(int offset) const override
    {
        // The view gives the rectangle in viewport coordinates, while Qt expects screen
        // coordinates; only the corner needs mapping, the size stays.
        const QRect r = View()->CharacterRect(Text().PositionOf(offset));
        return QRect(View()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        // A point on the scroll bars, the frame or outside the memo has no character, which the
        // interface reports as -1.
        if (!View()->viewport()->rect().contains(local))
            return -1;
        return ClipToInt(Text().OffsetOf(View()->PositionAt(local)));
    }
    void scrollToSubstring(int startIndex, int) override { View()->EnsureVisible(Text().PositionOf(startIndex)); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        // The text has no formatting, so one run without attributes spans all of it, whatever the
        // offset.
        Q_UNUSED(offset);
        return {};
    }
    // Lines are found from the line index, not by scanning the whole text.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override
    {
        if (type != QAccessible::LineBoundary && type != QAccessible::CharBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, startOffset, endOffset);
        const int count = characterCount();
        // An offset equal to the count is valid: it is the caret after the last character. There a
        // character query gives an empty range and a line query the last line.
        if (offset < 0 || offset > count) {
            *startOffset = *endOffset = -1;
            return {};
        }
        if (type == QAccessible::CharBoundary) {
            *startOffset = offset;
            *endOffset = std::min(offset + 1, count);
            return text(*startOffset, *endOffset);
        }
        const MemoPosition p = Text().PositionOf(offset);
        *startOffset = ClipToInt(Text().OffsetOf({p.line, 0}));
        // A line includes its line end, as Qt's own text widgets report it.
        *endOffset = std::min(count, ClipToInt(Text().OffsetOf({p.line, Text().LineLength(p.line)}) + 1));
        return text(*startOffset, *endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
        // The line before is asked for by the offset of its start, so textAtOffset treats its line
        // end the same way: in "ab\ncd", offset 4 gives "ab\n". The first line has none before it,
        // reported as -1 and -1.
        const MemoPosition p = Text().PositionOf(offset);
        if (p.line == 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textAtOffset(ClipToInt(Text().OffsetOf({p.line - 1, 0})), type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
        // The mirror of textBeforeOffset: the start of the next line is looked up, and the last
        // line has none after it.
        const MemoPosition p = Text().PositionOf(offset);
        if (p.line + 1 >= Text().LineCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textAtOffset(ClipToInt(Text().OffsetOf({p.line + 1, 0})), type, startOffset, endOffset);
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override
    {
        // The edit goes through the view as a user's would, so it can be undone, moves the caret
        // and is announced.
        View()->RemoveText(Text().PositionOf(startOffset), Text().PositionOf(endOffset));
    }
    void insertText(int offset, const QString& text) override { View()->InsertText(Text().PositionOf(offset), text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        // The deletion comes first and leaves startOffset valid, since only text from there on
        // goes; this needs startOffset to be no greater than endOffset. The two calls are separate
        // edits for Undo.
        deleteText(startOffset, endOffset);
        insertText(startOffset, text);
    }
};

} // namespace

QAccessibleInterface* MemoAccessibleFactory(const QString&, QObject* object)
{
    // Null for any other class tells Qt that this factory has nothing for the object.
    if (auto* view = qobject_cast<MemoView*>(object))
        return new MemoAccessible(view);
    return nullptr;
}

// Reads the text as it is now, so what an edit removes must be fetched before the edit; ApplyEdit
// does so. The string stays empty when nobody listens or the range is longer than
// MaxAnnouncedText, which spares building a huge one.
QString MemoView::AnnouncedText(qsizetype offset, qsizetype count) const
{
    return QAccessible::isActive() && count <= MaxAnnouncedText ? text_.TextBetween(offset, offset + count) : QString();
}

void MemoView::AnnounceChange(bool withText, qsizetype offset, const QString& removed, qsizetype insertedCount)
{
    if (!QAccessible::isActive())
        return;
    // Called after the edit, so the inserted characters can be read from the text at `offset`,
    // while the removed ones had to be handed in. Without text, listeners learn just that the
    // content changed and have to ask for what they need.
    if (withText) {
        const QString inserted = insertedCount > 0 ? text_.TextBetween(offset, offset + insertedCount) : QString();
        QAccessibleTextUpdateEvent e(this, ClipToInt(offset), removed, inserted);
        QAccessible::updateAccessibility(&e);
    } else {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void MemoView::AnnounceSelection()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextSelectionEvent e(this, ClipToInt(text_.OffsetOf(SelectionStart())),
                                    ClipToInt(text_.OffsetOf(SelectionEnd())));
    // The event takes its end offset as the cursor, which is wrong for a selection made backwards,
    // so the caret is set explicitly.
    e.setCursorPosition(ClipToInt(text_.OffsetOf(caret_)));
    QAccessible::updateAccessibility(&e);
}

void MemoView::AnnounceCaret()
{
    if (!QAccessible::isActive())
        return;
    QAccessibleTextCursorEvent e(this, ClipToInt(text_.OffsetOf(caret_)));
    QAccessible::updateAccessibility(&e);
}

} // namespace vcl
