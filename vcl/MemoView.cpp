/*
 * Shows a MemoText without any layout: a column has one fixed width, so positions come from
 * arithmetic on the scroll bar values, the vertical one in lines and the horizontal one in pixels.
 * FontChanged measures the cell, and UpdateScrollBars follows it, a new text and a resize. Mouse
 * input goes through PositionAt to a text position; painting goes back through ColumnX. One timer
 * blinks the caret, a second scrolls while a drag is outside the viewport. The memory of a cleared
 * text is kept for the next one.
 */
#include "vcl/MemoView.h"

#include "vcl/Private.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace vcl {

namespace {

// Room around the text, as Qt's editors leave it.
constexpr int Margin = 4;

} // namespace

MemoView::MemoView(QWidget* parent) : QAbstractScrollArea(Prepared(parent))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // One step is one line, as the vertical value counts lines. FontChanged has to run before
    // anything is measured: positions are divided by lineHeight_ and advance_.
    verticalScrollBar()->setSingleStep(1);
    FontChanged();
}

MemoView::~MemoView() = default;

void MemoView::SetText(std::string bytes)
{
    // The old text must be read before Assign replaces it, and the earlier preparation dropped
    // while the memory it was given is still held.
    const QString old = AnnouncedText(0, text_.CharacterCount());
    readying_.reset();
    // A text kept by ClearText was not used for this one: it goes back.
    std::string().swap(spare_);
    // The room left in the text's memory is what the next text built in it
    // (TakeTextBuffer) fills first with fresh pages: they are made ready
    // while the user reads this one, on a core nothing else wants.
    const char* room = bytes.data() + bytes.size();
    const std::size_t roomBytes = bytes.capacity() - bytes.size();
    document_.Assign(std::move(bytes));
    try {
        readying_ = std::make_unique<sys::Prefault>(room, roomBytes, sys::Prefault::Filling::FromEnd,
                                                    sys::Prefault::Urgency::WhileIdle);
    } catch (const std::bad_alloc&) {
        // Nothing made ready: the next text meets its fresh pages itself.
    }
    caret_ = {};
    goalColumn_ = 0;
    ForgetEdits();
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    const qsizetype count = text_.CharacterCount();
    AnnounceChange(count <= MaxAnnouncedText && (old.size() > 0 || count > 0), 0, old, count);
    if (OnCaretMoved)
        OnCaretMoved();
}

std::string MemoView::TakeTextBuffer()
{
    // ClearText moves the text's memory into spare_, which is then handed over; clear() drops the
    // characters and keeps the capacity.
    ClearText();
    std::string bytes = std::exchange(spare_, std::string());
    bytes.clear();
    return bytes;
}

void MemoView::ClearText()
{
    readying_.reset();
    const bool hadText = text_.CharacterCount() > 0;
    const QString old = AnnouncedText(0, text_.CharacterCount());
    // The text's memory stays for the next text built in it
    // (TakeTextBuffer): a listing of a picture of the same size then meets
    // no fresh pages.
    std::string bytes = document_.Assign(std::string());
    // The larger of the two is kept: clearing a view that is already empty gives back a small
    // string, which must not push out the big one.
    if (bytes.capacity() > spare_.capacity())
        spare_ = std::move(bytes);
    caret_ = {};
    goalColumn_ = 0;
    ForgetEdits();
    UpdateScrollBars();
    viewport()->update();
    if (hadText)
        AnnounceChange(!old.isEmpty(), 0, old, 0);
    if (OnCaretMoved)
        OnCaretMoved();
}

void MemoView::CaretMoved(bool scroll)
{
    // A moved caret is shown at once and the blink starts afresh, so it stays lit while it moves.
    // The flash time covers on and off: 1000 ms means a switch every 500. With 0 no timer is
    // started.
    caretShown_ = true;
    if (hasFocus() && QGuiApplication::styleHints()->cursorFlashTime() > 0)
        blink_.start(QGuiApplication::styleHints()->cursorFlashTime() / 2, this);
    if (scroll)
        EnsureVisible(caret_);
    viewport()->update();
    AnnounceCaret();
    if (OnCaretMoved)
        OnCaretMoved();
}

void MemoView::FontChanged()
{
    const QFontMetricsF fm(font());
    // The width of '0' stands for each column, which fits a font of fixed pitch. The lower bounds
    // here and for the line height keep later divisions from a zero.
    advance_ = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('0')));
    lineHeight_ = std::max(1, int(std::ceil(fm.lineSpacing())));
    ascent_ = int(std::ceil(fm.ascent()));
    horizontalScrollBar()->setSingleStep(std::max(1, int(std::lround(advance_ * 2))));
    UpdateScrollBars();
    viewport()->update();
}

int MemoView::VisibleRows() const
{
    return std::max(1, (viewport()->height() - Margin) / lineHeight_);
}

qreal MemoView::ColumnX(qsizetype column) const
{
    return Margin + qreal(column) * advance_ - horizontalScrollBar()->value();
}

void MemoView::UpdateScrollBars()
{
    QScrollBar* v = verticalScrollBar();
    const int rows = VisibleRows();
    v->setPageStep(rows);
    // The furthest scroll puts the last line in the bottom whole row: 100 lines and 6 rows give a
    // maximum of 94. Narrowing the range also pulls in a value beyond it.
    v->setRange(0, int(std::clamp<qsizetype>(text_.LineCount() - rows, 0, INT_MAX)));
    QScrollBar* h = horizontalScrollBar();
    const double width = 2.0 * Margin + double(text_.LongestLine()) * advance_ + 2;
    h->setPageStep(std::max(1, viewport()->width()));
    // Half of INT_MAX leaves room for the int sum of a mouse x and this value in PositionAt.
    h->setRange(0, int(std::clamp<double>(width - viewport()->width(), 0, INT_MAX / 2)));
}

QRect MemoView::CharacterRect(MemoPosition p) const
{
    p = text_.Clamp(p);
    const int y = Margin + int(p.line - verticalScrollBar()->value()) * lineHeight_;
    const int x = int(std::floor(ColumnX(p.column)));
    return QRect(x, y, std::max(1, int(std::ceil(advance_))), lineHeight_);
}

MemoPosition MemoView::PositionAt(QPoint point, Snap snap) const
{
    const qsizetype line = verticalScrollBar()->value() + std::max(0, point.y() - Margin) / lineHeight_;
    // With a cell of 8 pixels and no scroll, x = 17 lies at (17 - 4) / 8 = 1.625: Boundary rounds
    // to 2, the nearer gap for a caret, and Cell takes 1, the character under the pointer.
    const double column = (point.x() + horizontalScrollBar()->value() - Margin) / advance_;
    const double snapped = snap == Snap::Boundary ? std::round(column) : std::floor(column);
    return text_.Clamp({line, qsizetype(std::max(0.0, snapped))});
}

void MemoView::EnsureVisible(MemoPosition p)
{
    p = text_.Clamp(p);
    QScrollBar* v = verticalScrollBar();
    const int rows = VisibleRows();
    if (p.line < v->value())
        v->setValue(ClipToInt(p.line));
    else if (p.line >= v->value() + rows)
        v->setValue(ClipToInt(p.line - rows + 1));
    QScrollBar* h = horizontalScrollBar();
    const double x = double(p.column) * advance_;
    // Scrolling sideways goes a quarter of the width further than needed, so the next few
    // characters do not scroll again. Width 400, cell 8, column 100 from value 0: 808 - 400 + 100
    // = 508.
    const int width = viewport()->width() - 2 * Margin - 2;
    if (x < h->value())
        h->setValue(int(std::max(0.0, x - width / 4.0)));
    else if (x + advance_ > h->value() + width)
        h->setValue(int(std::min<double>(x + advance_ - width + width / 4.0, INT_MAX / 2)));
}

void MemoView::paintEvent(QPaintEvent* e)
{
    QPainter p(viewport());
    p.setFont(font());
    const QColor ink = palette().color(QPalette::Text);
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = palette().color(group, QPalette::Highlight);
    const QColor highlightedInk = palette().color(group, QPalette::HighlightedText);
    p.setPen(ink);
    const QRect area = e->rect();
    const qsizetype first = verticalScrollBar()->value();
    const int hscroll = horizontalScrollBar()->value();
    // Just the columns in view are taken from a line, so its full length does not matter here. At
    // scroll 84 and a cell of 8 the first is 80 / 8 = 10; the 2 extra columns cover cells cut at
    // the edges.
    const qsizetype firstColumn = qsizetype(std::max(0.0, (hscroll - Margin) / advance_));
    const qsizetype columns = qsizetype(std::ceil(viewport()->width() / advance_)) + 2;
    const bool selection = HasSelection();
    const MemoPosition from = SelectionStart(), to = SelectionEnd();
    for (int row = std::max(0, (area.top() - Margin) / lineHeight_);; ++row) {
        const int top = Margin + row * lineHeight_;
        const qsizetype line = first + row;
        if (top > area.bottom() || line >= text_.LineCount())
            break;
        const QString visible = text_.Mid(line, firstColumn, columns);
        const QPointF origin(ColumnX(firstColumn), top + ascent_);
        // The selected part of the row: its line end counts as one cell.
        QRect selected;
        if (selection && line >= from.line && line <= to.line) {
            const qsizetype a = std::max(line == from.line ? from.column : 0, firstColumn);
            const qsizetype b = std::min(line == to.line ? to.column : text_.LineLength(line) + 1, firstColumn + columns);
            if (b > a) {
                const int left = int(std::floor(ColumnX(a))), right = int(std::floor(ColumnX(b)));
                selected = QRect(left, top, right - left, lineHeight_);
            }
        }
        if (selected.isEmpty()) {
            if (!visible.isEmpty())
                p.drawText(origin, visible);
            continue;
        }
        p.fillRect(selected, highlight);
        if (visible.isEmpty())
            continue;
        p.save();
        // The same string is drawn twice from the same origin, outside the selection in the normal
        // ink and inside it in the highlighted one. The glyphs keep their places, and one that
        // crosses the edge changes colour there.
        p.setClipRegion(QRegion(0, top, viewport()->width(), lineHeight_).subtracted(selected));
        p.drawText(origin, visible);
        p.setClipRect(selected);
        p.setPen(highlightedInk);
        p.drawText(origin, visible);
        p.restore();
    }
    if (hasFocus() && caretShown_) {
        const QRect caret = CharacterRect(caret_);
        p.fillRect(QRect(caret.left(), caret.top(), 1, caret.height()), ink);
    }
}

void MemoView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

void MemoView::scrollContentsBy(int, int)
{
    // Nothing is shifted: the vertical distance is in lines, not pixels, and a repaint costs one
    // screen of text.
    viewport()->update();
}

QVariant MemoView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImCursorRectangle:
        // In the memo's own coordinates, as Qt asks the focus widget.
        return CharacterRect(caret_).translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    // Around the caret: up to 256 characters of its line on either side.
    case Qt::ImCursorPosition:
        // Counted from where the surrounding text begins, so both cases must use the same start:
        // caret column 300 gives start 44 and position 256; column 10 gives 0 and 10.
        return int(caret_.column - std::max<qsizetype>(0, caret_.column - 256));
    case Qt::ImSurroundingText: {
        const qsizetype from = std::max<qsizetype>(0, caret_.column - 256);
        return text_.Mid(caret_.line, from, caret_.column - from + 256);
    }
    case Qt::ImEnabled:
        return true;
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void MemoView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        // Shift+click extends the selection; a drag selects from here.
        MoveCaret(PositionAt(e->position().toPoint()), e->modifiers() & Qt::ShiftModifier);
        dragging_ = true;
        dragPoint_ = e->position().toPoint();
    }
    e->accept();
}

void MemoView::mouseMoveEvent(QMouseEvent* e)
{
    if (dragging_ && (e->buttons() & Qt::LeftButton))
        DragTo(e->position().toPoint());
    e->accept();
}

void MemoView::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        dragging_ = false;
        dragScroll_.stop();
    }
    e->accept();
}

void MemoView::DragTo(QPoint point)
{
    // Kept for timerEvent, which calls again with the same point while the mouse rests outside. A
    // running timer is not started anew, or steady movement would keep putting off its tick.
    dragPoint_ = point;
    const QRect area = viewport()->rect();
    // Past an edge the text scrolls by a line or two columns at a time, from a timer.
    if (area.contains(point))
        dragScroll_.stop();
    else if (!dragScroll_.isActive())
        dragScroll_.start(40, this);
    const QPoint inside(std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom()));
    MoveCaret(PositionAt(inside), true);
}

void MemoView::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    // One number of a listing: the run of non-blank characters under the
    // pointer (or the run of blanks, on a blank).
    dragging_ = false;
    // The cell, not the nearest gap: on the right half of a character Boundary would give the next
    // one. The drag is ended above so that moving before the release leaves the run selected.
    const MemoPosition cell = PositionAt(e->position().toPoint(), Snap::Cell);
    const qsizetype length = text_.LineLength(cell.line);
    if (length == 0) {
        e->accept();
        return;
    }
    const QString line = text_.Mid(cell.line, 0, length);
    // A click past the end gives column `length`, which has no character; the last one is taken.
    // On "12 345" column 4 grows to start 3 and end 6.
    const qsizetype at = std::min(cell.column, length - 1);
    const bool blank = line.at(at).isSpace();
    qsizetype start = at, end = at + 1;
    while (start > 0 && line.at(start - 1).isSpace() == blank)
        --start;
    while (end < length && line.at(end).isSpace() == blank)
        ++end;
    SetSelection({cell.line, start}, {cell.line, end});
    e->accept();
}

void MemoView::contextMenuEvent(QContextMenuEvent* e)
{
    QPoint at = e->globalPos();
    if (e->reason() == QContextMenuEvent::Keyboard) {
        // Below the caret; after Ctrl+A, say, the caret can be out of view.
        const QRect caret = CharacterRect(caret_);
        const QRect view = viewport()->rect();
        at = viewport()->mapToGlobal(view.contains(caret.center()) ? caret.bottomLeft() : view.center());
    }
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
    e->accept();
}

void MemoView::focusInEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusInEvent(e);
    CaretMoved();
}

void MemoView::focusOutEvent(QFocusEvent* e)
{
    QAbstractScrollArea::focusOutEvent(e);
    blink_.stop();
    // Without focus paintEvent leaves out the caret and uses the inactive highlight, so the whole
    // viewport is repainted.
    viewport()->update();
}

void MemoView::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == dragScroll_.timerId()) {
        const QRect area = viewport()->rect();
        QScrollBar* v = verticalScrollBar();
        QScrollBar* h = horizontalScrollBar();
        if (dragPoint_.y() < area.top())
            v->setValue(v->value() - 1);
        else if (dragPoint_.y() > area.bottom())
            v->setValue(v->value() + 1);
        if (dragPoint_.x() < area.left())
            h->setValue(h->value() - h->singleStep());
        else if (dragPoint_.x() > area.right())
            h->setValue(h->value() + h->singleStep());
        // Asked again after the scroll, since the same point now lies over other text: the
        // selection grows though the mouse rests.
        DragTo(dragPoint_);
        return;
    }
    if (e->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(e);
        return;
    }
    caretShown_ = !caretShown_;
    viewport()->update(CharacterRect(caret_).adjusted(-1, 0, 1, 0));
}

void MemoView::changeEvent(QEvent* e)
{
    QAbstractScrollArea::changeEvent(e);
    // The cell size and the scroll ranges come from the font, so they have to be measured again.
    if (e->type() == QEvent::FontChange)
        FontChanged();
}

} // namespace vcl
