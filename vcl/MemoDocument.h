// The memo's text with its edits and their undo, apart from the view, as
// Qt keeps a text document apart from its editor: no widgets, only Qt Core,
// so that the editing can be run and checked without a display.
#pragma once

#include "vcl/MemoText.h"

#include <QStringView>

#include <cstddef>
#include <deque>
#include <string>

namespace vcl {

// A text and the edits that Undo takes back, last first.
class MemoDocument {
public:
    // How many edits Undo can take back; older ones are forgotten.
    static constexpr std::size_t KeptEdits = 100;

    const MemoText& Text() const { return text_; }
    // Replaces the text; no edit before it can be undone. Gives back the
    // old bytes, as MemoText::Assign does.
    std::string Assign(std::string bytes);

    enum class EditKind { Other, Typing };
    // Replaces [from, to) (in either order) with `text` and keeps the edit
    // for Undo; returns the position after the inserted text. Typing joins
    // the typing just before it when it goes on where that ended and
    // removes nothing, so that a run of typing goes back in one step.
    MemoPosition Replace(MemoPosition from, MemoPosition to, QStringView text, EditKind kind = EditKind::Other);

    bool CanUndo() const { return !undo_.empty(); }
    // What the next Undo changes: at `offset`, `inserted` characters go and
    // `removed` come back.
    struct Pending {
        qsizetype offset = 0;
        qsizetype inserted = 0;
        qsizetype removed = 0;
    };
    Pending NextUndo() const;
    // Takes back the last edit; returns the range of what came back (empty
    // where the edit removed nothing), or nothing when there is no edit.
    struct Range {
        MemoPosition from;
        MemoPosition to;
    };
    Range Undo();
    void ForgetEdits() { undo_.clear(); }

private:
    // One edit: at `offset`, `inserted` characters replaced what `removed`
    // holds (line entries of the text, not a copy of its characters).
    struct Edit {
        qsizetype offset = 0;
        MemoText::Removed removed;
        qsizetype inserted = 0;
        bool typing = false; // typed characters; the next typed one joins it
    };

    MemoText text_;
    std::deque<Edit> undo_;
};

} // namespace vcl
