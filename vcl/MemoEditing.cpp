// The memo view's editing: the caret and the selection, edits and their
// undo, the clipboard, the edit keys and the context menu.
#include "vcl/MemoView.h"

#include "vcl/Private.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>

namespace vcl {

namespace {

// Bytes, not a QString: a whole coefficient listing is 168 MB of text, twice
// that as UTF-16, and the X clipboard hands out UTF-8 as it is.
void PutOnClipboard(const QByteArray& utf8)
{
    // The clipboard takes ownership of the data object. The same bytes are offered under both type
    // names, for programs that ask for plain text with or without a charset.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), utf8);
    data->setData(QStringLiteral("text/plain;charset=utf-8"), utf8);
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace

void MemoView::SetCaret(MemoPosition p)
{
    MoveCaret(p, false);
}

// With `extend` the anchor stays and the selection grows or shrinks to the new caret; without it
// the anchor follows and the selection ends. `keepGoal` is for vertical moves, which must not
// overwrite the column they aim for.
void MemoView::MoveCaret(MemoPosition p, bool extend, bool keepGoal)
{
    const bool hadSelection = HasSelection();
    const MemoPosition oldAnchor = anchor_, oldCaret = caret_;
    caret_ = text_.Clamp(p);
    if (!extend)
        anchor_ = caret_;
    if (!keepGoal)
        goalColumn_ = caret_.column;
    CaretMoved();
    // A plain caret move, with no selection before or after, skips the selection's repaint and
    // announcement. So does a key that moved nothing, such as Shift+Left at the start of the text.
    if ((hadSelection || HasSelection()) && (anchor_ != oldAnchor || caret_ != oldCaret))
        SelectionChanged();
}

void MemoView::SetSelection(MemoPosition anchor, MemoPosition caret)
{
    anchor_ = text_.Clamp(anchor);
    caret_ = text_.Clamp(caret);
    goalColumn_ = caret_.column;
    CaretMoved();
    SelectionChanged();
}

void MemoView::SelectRange(qsizetype line, qsizetype fromColumn, qsizetype toColumn)
{
    SetSelection({line, fromColumn}, {line, toColumn});
    // Its line in the middle of the view, where the text reaches that far,
    // rather than on the edge it came in from; across, its start in view as
    // well as its end, where it fits.
    verticalScrollBar()->setValue(ClipToInt(caret_.line - (VisibleRows() - 1) / 2));
    // The start comes first and the caret last, so that the caret is the one in view when the
    // range is too wide for both.
    EnsureVisible(text_.Clamp({line, fromColumn}));
    EnsureVisible(caret_);
}

void MemoView::SelectAll()
{
    const qsizetype last = text_.LineCount() - 1;
    // The anchor is at the start and the caret at the end, so a Shift+arrow afterwards adjusts the
    // end.
    anchor_ = {};
    caret_ = {last, text_.LineLength(last)};
    goalColumn_ = caret_.column;
    // The view stays where it is, as in an edit control.
    CaretMoved(false);
    SelectionChanged();
}

MemoPosition MemoView::SelectionStart() const
{
    return std::min(anchor_, caret_);
}

MemoPosition MemoView::SelectionEnd() const
{
    return std::max(anchor_, caret_);
}

QString MemoView::SelectedText() const
{
    return text_.TextBetween(text_.OffsetOf(SelectionStart()), text_.OffsetOf(SelectionEnd()));
}

QByteArray MemoView::SelectedBytes() const
{
    // Lines are joined by PlatformLineEnd for other programs, whereas SelectedText keeps the '\n'
    // used inside the memo.
    return text_.Utf8Between(text_.OffsetOf(SelectionStart()), text_.OffsetOf(SelectionEnd()), PlatformLineEnd);
}

void MemoView::SelectionChanged()
{
    viewport()->update();
    AnnounceSelection();
}

void MemoView::InsertText(MemoPosition at, QStringView text)
{
    Replace(at, at, text);
}

void MemoView::RemoveText(MemoPosition from, MemoPosition to)
{
    Replace(from, to, {});
}

void MemoView::Replace(MemoPosition from, MemoPosition to, QStringView text, EditKind kind)
{
    // The range is clamped and ordered here, before the document does the same, because the offset
    // and the count for the announcement are computed from it.
    from = text_.Clamp(from);
    to = text_.Clamp(to);
    if (to < from)
        std::swap(from, to);
    // Nothing to change: no edit is recorded, but the caret still goes there and a selection ends,
    // as after a real edit.
    if (from == to && text.isEmpty()) {
        MoveCaret(from, false);
        return;
    }
    const qsizetype offset = text_.OffsetOf(from);
    ApplyEdit(offset, text_.OffsetOf(to) - offset, [&] { return document_.Replace(from, to, text, kind); });
}

// The common path of edits and Undo. `change` alters the document and returns the position after
// what it put in, which becomes the caret. `offset` and `removedCount` describe the text before
// the change.
template <class Change> void MemoView::ApplyEdit(qsizetype offset, qsizetype removedCount, Change&& change)
{
    const bool hadSelection = HasSelection();
    // Must come before change(), which takes these characters out of the text.
    const QString removed = AnnouncedText(offset, removedCount);
    caret_ = change();
    anchor_ = caret_;
    goalColumn_ = caret_.column;
    UpdateScrollBars();
    viewport()->update();
    // What was inserted lies between the offset and the new caret: offset 10 and a caret at 13
    // mean three characters.
    const qsizetype insertedCount = text_.OffsetOf(caret_) - offset;
    // The text is sent along only if both sides are short enough. Otherwise an empty `removed`
    // could also mean a removed text too long to report.
    AnnounceChange(removedCount <= MaxAnnouncedText && insertedCount <= MaxAnnouncedText, offset, removed,
                   insertedCount);
    CaretMoved();
    if (hadSelection)
        SelectionChanged();
}

void MemoView::ForgetEdits()
{
    // The selection collapses onto the caret and a drag under way ends, so that no later pointer
    // move goes on from the old anchor. Nothing is repainted or announced here.
    anchor_ = caret_;
    document_.ForgetEdits();
    dragging_ = false;
    dragScroll_.stop();
}

void MemoView::Undo()
{
    if (!CanUndo())
        return;
    // The sizes are needed before the change, and the roles swap: the characters the edit inserted
    // are those that go now.
    const MemoDocument::Pending next = document_.NextUndo();
    // Filled inside the lambda and read after ApplyEdit. If "abc" at offset 5 was replaced by "x",
    // Undo removes one character, puts "abc" back and selects 5 to 8. An undone insertion brings
    // nothing back and leaves just the caret.
    MemoDocument::Range back;
    ApplyEdit(next.offset, next.inserted, [&] {
        back = document_.Undo();
        return back.to;
    });
    // What came back is selected, so that it can be seen.
    if (back.from != back.to)
        SetSelection(back.from, caret_);
}

void MemoView::Copy()
{
    // Without a selection the clipboard keeps what it holds.
    if (!HasSelection())
        return;
    PutOnClipboard(SelectedBytes());
}

void MemoView::Cut()
{
    if (!HasSelection())
        return;
    // The copy comes first, since Replace ends the selection.
    PutOnClipboard(SelectedBytes());
    Replace(SelectionStart(), SelectionEnd(), {});
}

void MemoView::Paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // There may be no clipboard data at all, or data without text such as a picture; both leave
    // the selection untouched.
    if (!data || !data->hasText())
        return;
    Replace(SelectionStart(), SelectionEnd(), data->text());
}

void MemoView::DeleteSelection()
{
    if (HasSelection())
        Replace(SelectionStart(), SelectionEnd(), {});
}

// Builds the menu for the state of this moment: which entries are enabled is decided once, so a
// menu has to be made anew for each opening.
QMenu* MemoView::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MemoContextMenu"));
    const auto add = [&](const char* name, const QString& text, const QKeySequence& keys, bool enabled,
                         void (MemoView::*what)()) {
        // The tab puts the key's name in the menu's shortcut column as mere text. No shortcut is
        // registered on the action; the keys themselves are handled in keyPressEvent.
        QAction* a = menu->addAction(text + QLatin1Char('\t') + keys.toString(QKeySequence::NativeText));
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, what);
    };
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    const qsizetype last = text_.LineCount() - 1;
    // An empty text also counts as all selected, because start and end are then both the first
    // position.
    const bool allSelected = SelectionStart() == MemoPosition{} && SelectionEnd() == MemoPosition{last, text_.LineLength(last)};
    add("Undo", tr("&Undo"), QKeySequence::Undo, CanUndo(), &MemoView::Undo);
    menu->addSeparator();
    add("Cut", tr("Cu&t"), QKeySequence::Cut, HasSelection(), &MemoView::Cut);
    add("Copy", tr("&Copy"), QKeySequence::Copy, HasSelection(), &MemoView::Copy);
    add("Paste", tr("&Paste"), QKeySequence::Paste, clip && clip->hasText(), &MemoView::Paste);
    add("Delete", tr("&Delete"), QKeySequence::Delete, HasSelection(), &MemoView::DeleteSelection);
    menu->addSeparator();
    add("SelectAll", tr("Select &All"), QKeySequence::SelectAll, text_.CharacterCount() > 0 && !allSelected,
        &MemoView::SelectAll);
    AddProgramActions(menu, contextActions_);
    return menu;
}

void MemoView::AddContextAction(QAction* action)
{
    // Only the pointer is kept, so the action must outlive its use here. It appears in menus
    // created from now on.
    contextActions_.append(action);
}

namespace {

// The edit keys of a multi-line edit control, besides the platform's own.
bool Is(const QKeyEvent* e, QKeySequence::StandardKey standard, Qt::KeyboardModifiers mods, Qt::Key key,
        Qt::KeyboardModifiers altMods = {}, Qt::Key altKey = Qt::Key_unknown)
{
    // The keypad flag is dropped so that keys match wherever they sit on the keyboard. A key
    // matches by the platform's binding, by the fixed one or by the alternative; Key_unknown means
    // there is no alternative.
    const Qt::KeyboardModifiers m = e->modifiers() & ~Qt::KeypadModifier;
    return e->matches(standard) || (m == mods && e->key() == key) || (altKey != Qt::Key_unknown && m == altMods && e->key() == altKey);
}

enum class EditKey { None, SelectAll, Copy, Cut, Paste, Undo };

EditKey EditKeyOf(const QKeyEvent* e)
{
    if (Is(e, QKeySequence::SelectAll, Qt::ControlModifier, Qt::Key_A))
        return EditKey::SelectAll;
    if (Is(e, QKeySequence::Copy, Qt::ControlModifier, Qt::Key_C, Qt::ControlModifier, Qt::Key_Insert))
        return EditKey::Copy;
    if (Is(e, QKeySequence::Cut, Qt::ControlModifier, Qt::Key_X, Qt::ShiftModifier, Qt::Key_Delete))
        return EditKey::Cut;
    if (Is(e, QKeySequence::Paste, Qt::ControlModifier, Qt::Key_V, Qt::ShiftModifier, Qt::Key_Insert))
        return EditKey::Paste;
    if (Is(e, QKeySequence::Undo, Qt::ControlModifier, Qt::Key_Z))
        return EditKey::Undo;
    return EditKey::None;
}

// Ctrl+G: go to a place that the program asks for.
bool IsGoToKey(const QKeyEvent* e)
{
    // The modifiers must be Ctrl exactly: Ctrl+Shift+G is not taken.
    return (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && e->key() == Qt::Key_G;
}

} // namespace

void MemoView::keyPressEvent(QKeyEvent* e)
{
    // The first handler that returns true ends the chain, so the order matters: Shift+Delete has
    // to be seen as Cut by CommandKey before EditingKey takes it for a plain Delete. Keys nobody
    // wants go to the scroll area.
    if (CommandKey(e) || MenuKey(e) || CaretKey(e) || EditingKey(e) || TypingKey(e)) {
        e->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(e);
}

bool MemoView::CommandKey(const QKeyEvent* e)
{
    // Without an OnGoTo handler Ctrl+G is not consumed here.
    if (OnGoTo && IsGoToKey(e)) {
        OnGoTo();
        return true;
    }
    // A recognised key counts as handled even if it had nothing to do, such as Copy without a
    // selection.
    switch (EditKeyOf(e)) {
    case EditKey::SelectAll:
        SelectAll();
        return true;
    case EditKey::Copy:
        Copy();
        return true;
    case EditKey::Cut:
        Cut();
        return true;
    case EditKey::Paste:
        Paste();
        return true;
    case EditKey::Undo:
        Undo();
        return true;
    case EditKey::None:
        break;
    }
    return false;
}

bool MemoView::MenuKey(const QKeyEvent* e)
{
    // The other key for the context menu (the Menu key comes as a context menu event).
    if (e->key() != Qt::Key_F10 || (e->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
        return false;
    // The menu opens at the caret, not at the mouse. The caret's rectangle is in viewport
    // coordinates, while the event needs the point relative to the memo and on the screen.
    const QPoint at = CharacterRect(caret_).center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, viewport()->mapTo(this, at), viewport()->mapToGlobal(at),
                           e->modifiers());
    contextMenuEvent(&menu);
    return true;
}

bool MemoView::CaretKey(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    // The old caret is kept because MoveCaret changes caret_. Ctrl matters only for Home and End
    // below.
    const MemoPosition at = caret_;
    const qsizetype last = text_.LineCount() - 1;
    switch (e->key()) {
    case Qt::Key_Left:
        // Without Shift, a selection collapses to its start instead of moving a character: columns
        // 3 to 7 selected put the caret at 3. Otherwise a step from column 0 goes to the end of
        // the line above.
        if (!shift && HasSelection())
            MoveCaret(SelectionStart(), false);
        else if (at.column > 0)
            MoveCaret({at.line, at.column - 1}, shift);
        else if (at.line > 0)
            MoveCaret({at.line - 1, text_.LineLength(at.line - 1)}, shift);
        else
            MoveCaret(at, shift);
        return true;
    case Qt::Key_Right:
        if (!shift && HasSelection())
            MoveCaret(SelectionEnd(), false);
        else if (at.column < text_.LineLength(at.line))
            MoveCaret({at.line, at.column + 1}, shift);
        else if (at.line < last)
            MoveCaret({at.line + 1, 0}, shift);
        else
            MoveCaret(at, shift);
        return true;
    case Qt::Key_Up:
        // The goal column may lie past the end of the line; MoveCaret clamps the caret but keeps
        // the goal. From column 20 through a line of 5 characters, the caret goes to 5 and then
        // back to 20 on a longer line.
        MoveCaret({std::max<qsizetype>(0, at.line - 1), goalColumn_}, shift, true);
        return true;
    case Qt::Key_Down:
        MoveCaret({std::min(last, at.line + 1), goalColumn_}, shift, true);
        return true;
    case Qt::Key_PageUp:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - VisibleRows());
        MoveCaret({std::max<qsizetype>(0, at.line - VisibleRows()), goalColumn_}, shift, true);
        return true;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + VisibleRows());
        MoveCaret({std::min(last, at.line + VisibleRows()), goalColumn_}, shift, true);
        return true;
    case Qt::Key_Home:
        MoveCaret({ctrl ? 0 : at.line, 0}, shift);
        return true;
    case Qt::Key_End:
        MoveCaret(ctrl ? MemoPosition{last, text_.LineLength(last)} : MemoPosition{at.line, text_.LineLength(at.line)},
                  shift);
        return true;
    default:
        return false;
    }
}

bool MemoView::EditingKey(const QKeyEvent* e)
{
    const MemoPosition at = caret_;
    const qsizetype last = text_.LineCount() - 1;
    switch (e->key()) {
    case Qt::Key_Backspace:
        // At column 0 the range runs from the end of the line above to the caret, which is just
        // the line end, so the two lines join. At the start of the text nothing changes, but the
        // key is still consumed.
        if (HasSelection())
            DeleteSelection();
        else if (at.column > 0)
            Replace({at.line, at.column - 1}, at, {});
        else if (at.line > 0)
            Replace({at.line - 1, text_.LineLength(at.line - 1)}, at, {});
        return true;
    case Qt::Key_Delete:
        // The mirror of Backspace: at the end of a line it removes the line end and pulls up the
        // next line.
        if (HasSelection())
            DeleteSelection();
        else if (at.column < text_.LineLength(at.line))
            Replace(at, {at.line, at.column + 1}, {});
        else if (at.line < last)
            Replace(at, {at.line + 1, 0}, {});
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A line break is not recorded as typing, so it ends the run: text typed before and after
        // it is undone in separate steps.
        Replace(SelectionStart(), SelectionEnd(), u"\n");
        return true;
    default:
        return false;
    }
}

bool MemoView::TypingKey(const QKeyEvent* e)
{
    // Keys such as Escape or Tab carry control characters as text, which the check for printable
    // characters turns away.
    const QString typed = e->text();
    const bool printable = !typed.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
                           && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
    if (!printable)
        return false;
    // Typing replaces the selection.
    Replace(SelectionStart(), SelectionEnd(), typed, EditKind::Typing);
    return true;
}

bool MemoView::event(QEvent* e)
{
    // Typing and edit keys belong to the memo, not to a shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride) {
        // Qt asks this before it triggers a shortcut; accepting makes the key arrive as an
        // ordinary key press instead.
        auto* k = static_cast<QKeyEvent*>(e);
        // Keys with Alt are left to the window, so that menu mnemonics keep working.
        const bool typing = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                            && !k->text().isEmpty() && k->text().front().isPrint();
        if (typing || EditKeyOf(k) != EditKey::None || (OnGoTo && IsGoToKey(k))) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void MemoView::inputMethodEvent(QInputMethodEvent* e)
{
    // Only text the input method has finished enters the memo. It counts as typing, so it joins
    // the run for Undo; an event without such text changes nothing.
    if (!e->commitString().isEmpty())
        Replace(SelectionStart(), SelectionEnd(), e->commitString(), EditKind::Typing);
    e->accept();
}

} // namespace vcl
