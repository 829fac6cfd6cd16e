/*
 * Applies edits to the text and keeps for each a record of where it was, what it removed and how
 * much it inserted. Undo takes the newest record, removes the inserted characters and restores the
 * removed ones. The offsets in a record fit the text only just after its edit, so records must be
 * undone newest first.
 */
#include "vcl/MemoDocument.h"

#include <utility>

namespace vcl {

std::string MemoDocument::Assign(std::string bytes)
{
    // The records hold ranges of the old bytes: they go first.
    undo_.clear();
    return text_.Assign(std::move(bytes));
}

MemoPosition MemoDocument::Replace(MemoPosition from, MemoPosition to, QStringView text, EditKind kind)
{
    from = text_.Clamp(from);
    to = text_.Clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from == to && text.isEmpty())
        return from;
    // Braces evaluate left to right, so the offset is taken before the removal.
    Edit edit{text_.OffsetOf(from), text_.Remove(from, to), 0, kind == EditKind::Typing};
    const MemoPosition end = text.isEmpty() ? from : text_.Insert(from, text);
    edit.inserted = text_.OffsetOf(end) - edit.offset;
    // Typing goes back in one step, as far as it ran on without a jump.
    Edit* last = undo_.empty() ? nullptr : &undo_.back();
    // "a" typed over a selection, then "b", is one record with two characters inserted: Undo
    // brings the selection back.
    if (edit.typing && edit.removed.IsEmpty() && last && last->typing && last->offset + last->inserted == edit.offset) {
        last->inserted += edit.inserted;
        return end;
    }
    undo_.push_back(std::move(edit));
    if (undo_.size() > KeptEdits)
        undo_.pop_front();
    return end;
}

MemoDocument::Pending MemoDocument::NextUndo() const
{
    if (undo_.empty())
        return {};
    const Edit& e = undo_.back();
    return {e.offset, e.inserted, e.removed.Characters()};
}

MemoDocument::Range MemoDocument::Undo()
{
    if (undo_.empty())
        return {};
    Edit edit = std::move(undo_.back());
    undo_.pop_back();
    const MemoPosition from = text_.PositionOf(edit.offset);
    if (edit.inserted > 0)
        text_.Remove(from, text_.PositionOf(edit.offset + edit.inserted));
    return {from, text_.Restore(std::move(edit.removed))};
}

} // namespace vcl
