#include "vcl/Memo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

namespace {

// Printable ASCII only: such a line is shown straight from its bytes.
bool IsPlainAscii(const char* p, std::size_t n)
{
    unsigned bad = 0;
    for (std::size_t i = 0; i < n; ++i)
        bad |= unsigned(static_cast<unsigned char>(p[i]) - 0x20u) > 0x5Eu;
    return bad == 0;
}

} // namespace

bool ReadFileBytes(const QString& fileName, std::string& bytes)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return false;
    }
    // One byte more than the size, so that the end of the file is seen
    // without growing the string.
    std::size_t capacity = S_ISREG(st.st_mode) && st.st_size > 0 ? std::size_t(st.st_size) + 1 : 1 << 16;
    bool ok = true;
    std::string text;
    try {
        std::size_t size = 0;
        text.resize(capacity);
        while (ok) {
            if (size == text.size())
                text.resize(2 * text.size());
            const ssize_t n = ::read(fd, text.data() + size, text.size() - size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
            size += std::size_t(n);
        }
        text.resize(size);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    if (ok)
        bytes = std::move(text);
    return ok;
}

// --- the text ------------------------------------------------------------------

MemoText::MemoText()
{
    Clear();
}

void MemoText::Clear()
{
    Assign(std::string());
}

void MemoText::Assign(std::string bytes)
{
    std::vector<Line> lines;
    std::vector<QString> owned;
    const char* p = bytes.data();
    const std::size_t size = bytes.size();
    if (size == 0)
        lines.push_back(Line{});
    for (std::size_t pos = 0; size > 0;) {
        const void* nl = size > pos ? std::memchr(p + pos, '\n', size - pos) : nullptr;
        const std::size_t end = nl ? std::size_t(static_cast<const char*>(nl) - p) : size;
        std::size_t length = end - pos;
        if (length > 0 && p[pos + length - 1] == '\r')
            --length;
        Line line{pos, length, -1};
        if (!IsPlainAscii(p + pos, length)) {
            // Anything else is decoded as UTF-8, without the CRs of CR LF files.
            QString s = QString::fromUtf8(p + pos, qsizetype(length));
            s.remove(QLatin1Char('\r'));
            line.owned = qsizetype(owned.size());
            owned.push_back(std::move(s));
        }
        lines.push_back(line);
        if (!nl)
            break;
        pos = end + 1;
    }
    bytes_.swap(bytes);
    lines_.swap(lines);
    owned_.swap(owned);
    Changed();
}

void MemoText::Changed()
{
    lineStarts_.clear();
    longest_ = -1;
}

qsizetype MemoText::LineLength(qsizetype line) const
{
    const Line& l = lines_[std::size_t(line)];
    return l.owned >= 0 ? owned_[std::size_t(l.owned)].size() : qsizetype(l.length);
}

QString MemoText::Mid(qsizetype line, qsizetype from, qsizetype count) const
{
    if (line < 0 || line >= LineCount())
        return {};
    const Line& l = lines_[std::size_t(line)];
    const qsizetype length = LineLength(line);
    from = std::clamp<qsizetype>(from, 0, length);
    count = std::clamp<qsizetype>(count, 0, length - from);
    if (count == 0)
        return {};
    if (l.owned >= 0)
        return owned_[std::size_t(l.owned)].mid(from, count);
    return QString::fromLatin1(bytes_.data() + l.start + std::size_t(from), count);
}

QString MemoText::LineText(qsizetype line) const
{
    return Mid(line, 0, LineLength(line));
}

qsizetype MemoText::LongestLine() const
{
    if (longest_ < 0) {
        longest_ = 0;
        for (qsizetype i = 0; i < LineCount(); ++i)
            longest_ = std::max(longest_, LineLength(i));
    }
    return longest_;
}

qsizetype MemoText::CharacterCount() const
{
    if (lineStarts_.empty())
        OffsetOf({LineCount() - 1, 0});
    return lineStarts_.back() + LineLength(LineCount() - 1);
}

qsizetype MemoText::OffsetOf(MemoPosition p) const
{
    if (lineStarts_.empty()) {
        lineStarts_.resize(lines_.size());
        qsizetype at = 0;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            lineStarts_[i] = at;
            at += LineLength(qsizetype(i)) + 1;
        }
    }
    p = Clamp(p);
    return lineStarts_[std::size_t(p.line)] + p.column;
}

MemoPosition MemoText::PositionOf(qsizetype offset) const
{
    OffsetOf({});
    offset = std::clamp<qsizetype>(offset, 0, CharacterCount());
    const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    const qsizetype line = qsizetype(it - lineStarts_.begin()) - 1;
    return Clamp({line, offset - lineStarts_[std::size_t(line)]});
}

MemoPosition MemoText::Clamp(MemoPosition p) const
{
    p.line = std::clamp<qsizetype>(p.line, 0, LineCount() - 1);
    p.column = std::clamp<qsizetype>(p.column, 0, LineLength(p.line));
    return p;
}

QString MemoText::TextBetween(qsizetype from, qsizetype to) const
{
    const qsizetype total = CharacterCount();
    from = std::clamp<qsizetype>(from, 0, total);
    to = std::clamp<qsizetype>(to, from, total);
    QString out;
    out.reserve(to - from);
    MemoPosition p = PositionOf(from);
    qsizetype left = to - from;
    while (left > 0) {
        const qsizetype n = std::min(left, LineLength(p.line) - p.column);
        const Line& l = lines_[std::size_t(p.line)];
        if (n == 0)
            ;
        else if (l.owned >= 0)
            out += QStringView(owned_[std::size_t(l.owned)]).mid(p.column, n);
        else
            out += QLatin1StringView(bytes_.data() + l.start + std::size_t(p.column), n);
        left -= n;
        if (left > 0) {
            out += QLatin1Char('\n');
            --left;
            p = {p.line + 1, 0};
        }
    }
    return out;
}

QString& MemoText::Own(qsizetype line)
{
    Line& l = lines_[std::size_t(line)];
    if (l.owned < 0) {
        l.owned = qsizetype(owned_.size());
        owned_.push_back(l.length ? QString::fromLatin1(bytes_.data() + l.start, qsizetype(l.length)) : QString());
    }
    return owned_[std::size_t(l.owned)];
}

MemoPosition MemoText::Insert(MemoPosition at, QStringView text)
{
    at = Clamp(at);
    QString clean = text.toString();
    clean.remove(QLatin1Char('\r'));
    const QList<QStringView> pieces = QStringView(clean).split(QLatin1Char('\n'));
    QString& first = Own(at.line);
    if (pieces.size() == 1) {
        first.insert(at.column, pieces.front());
        Changed();
        return {at.line, at.column + pieces.front().size()};
    }
    const QString tail = first.mid(at.column);
    first.truncate(at.column);
    first += pieces.front();
    std::vector<Line> added;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        QString s = pieces[i].toString();
        if (i == pieces.size() - 1)
            s += tail;
        added.push_back(Line{0, 0, qsizetype(owned_.size())});
        owned_.push_back(std::move(s));
    }
    lines_.insert(lines_.begin() + at.line + 1, added.begin(), added.end());
    Changed();
    return {at.line + pieces.size() - 1, pieces.back().size()};
}

void MemoText::Remove(MemoPosition from, MemoPosition to)
{
    from = Clamp(from);
    to = Clamp(to);
    if (to.line < from.line || (to.line == from.line && to.column <= from.column))
        return;
    const QString rest = Mid(to.line, to.column, LineLength(to.line) - to.column);
    QString& first = Own(from.line);
    first.truncate(from.column);
    first += rest;
    for (qsizetype i = from.line + 1; i <= to.line; ++i)
        if (lines_[std::size_t(i)].owned >= 0)
            owned_[std::size_t(lines_[std::size_t(i)].owned)] = QString();
    lines_.erase(lines_.begin() + from.line + 1, lines_.begin() + to.line + 1);
    Changed();
}

// --- accessibility -------------------------------------------------------------

namespace {

// What assistive technology and outside drivers see: an editable, multi-line
// text with its caret, offsets counted in characters of PlainText().
class MemoAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
public:
    explicit MemoAccessible(MemoView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    MemoView* View() const { return static_cast<MemoView*>(widget()); }
    const MemoText& Text() const { return View()->Content(); }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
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
        if (t == QAccessible::Value)
            return Text().Text();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return Clip(Text().OffsetOf(View()->Caret())); }
    void setCursorPosition(int position) override { View()->SetCaret(Text().PositionOf(position)); }
    QString text(int startOffset, int endOffset) const override { return Text().TextBetween(startOffset, endOffset); }
    int characterCount() const override { return Clip(Text().CharacterCount()); }
    QRect characterRect(int offset) const override
    {
        const QRect r = View()->CharacterRect(Text().PositionOf(offset));
        return QRect(View()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        if (!View()->viewport()->rect().contains(local))
            return -1;
        return Clip(Text().OffsetOf(View()->PositionAt(local)));
    }
    void scrollToSubstring(int startIndex, int) override { View()->EnsureVisible(Text().PositionOf(startIndex)); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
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
        *startOffset = Clip(Text().OffsetOf({p.line, 0}));
        // A line includes its line end, as Qt's own text widgets report it.
        *endOffset = std::min(count, Clip(Text().OffsetOf({p.line, Text().LineLength(p.line)}) + 1));
        return text(*startOffset, *endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textBeforeOffset(offset, type, startOffset, endOffset);
        const MemoPosition p = Text().PositionOf(offset);
        if (p.line == 0) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textAtOffset(Clip(Text().OffsetOf({p.line - 1, 0})), type, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAfterOffset(offset, type, startOffset, endOffset);
        const MemoPosition p = Text().PositionOf(offset);
        if (p.line + 1 >= Text().LineCount()) {
            *startOffset = *endOffset = -1;
            return {};
        }
        return textAtOffset(Clip(Text().OffsetOf({p.line + 1, 0})), type, startOffset, endOffset);
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override
    {
        View()->RemoveText(Text().PositionOf(startOffset), Text().PositionOf(endOffset));
    }
    void insertText(int offset, const QString& text) override { View()->InsertText(Text().PositionOf(offset), text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        deleteText(startOffset, endOffset);
        insertText(startOffset, text);
    }

private:
    static int Clip(qsizetype v) { return int(std::min<qsizetype>(v, INT_MAX)); }
};

QAccessibleInterface* MemoAccessibleFactory(const QString&, QObject* object)
{
    if (auto* view = qobject_cast<MemoView*>(object))
        return new MemoAccessible(view);
    return nullptr;
}

// Events that carry the old and the new text are sent for texts up to this
// size; a whole large listing is announced without its characters.
constexpr qsizetype MaxAnnouncedText = 1 << 20;

} // namespace

// --- the view ------------------------------------------------------------------

MemoView::MemoView(QWidget* parent) : QAbstractScrollArea(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(MemoAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    FontChanged();
}

MemoView::~MemoView() = default;

bool MemoView::LoadFile(const QString& fileName)
{
    std::string bytes;
    if (!ReadFileBytes(fileName, bytes))
        return false;
    SetText(std::move(bytes));
    return true;
}

void MemoView::SetText(std::string bytes)
{
    const bool announce = QAccessible::isActive();
    const QString old = announce && text_.CharacterCount() <= MaxAnnouncedText ? text_.Text() : QString();
    text_.Assign(std::move(bytes));
    caret_ = {};
    goalColumn_ = 0;
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    viewport()->update();
    if (announce) {
        if (text_.CharacterCount() <= MaxAnnouncedText && (old.size() > 0 || text_.CharacterCount() > 0))
            TextChanged(0, old, text_.Text());
        else {
            QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
            QAccessible::updateAccessibility(&changed);
        }
    }
}

void MemoView::ClearText()
{
    const bool announce = QAccessible::isActive() && text_.CharacterCount() > 0;
    const QString old = announce && text_.CharacterCount() <= MaxAnnouncedText ? text_.Text() : QString();
    text_.Assign(std::string());
    caret_ = {};
    goalColumn_ = 0;
    UpdateScrollBars();
    viewport()->update();
    if (announce) {
        if (!old.isEmpty())
            TextChanged(0, old, QString());
        else {
            QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
            QAccessible::updateAccessibility(&changed);
        }
    }
}

void MemoView::SetCaret(MemoPosition p)
{
    caret_ = text_.Clamp(p);
    goalColumn_ = caret_.column;
    CaretMoved();
}

void MemoView::InsertText(MemoPosition at, QStringView text)
{
    at = text_.Clamp(at);
    caret_ = text_.Insert(at, text);
    goalColumn_ = caret_.column;
    UpdateScrollBars();
    viewport()->update();
    if (QAccessible::isActive()) {
        const qsizetype offset = text_.OffsetOf(at);
        TextChanged(offset, QString(), text_.TextBetween(offset, text_.OffsetOf(caret_)));
    }
    CaretMoved();
}

void MemoView::RemoveText(MemoPosition from, MemoPosition to)
{
    from = text_.Clamp(from);
    to = text_.Clamp(to);
    if (to.line < from.line || (to.line == from.line && to.column < from.column))
        std::swap(from, to);
    const qsizetype offset = text_.OffsetOf(from);
    const QString removed = QAccessible::isActive() ? text_.TextBetween(offset, text_.OffsetOf(to)) : QString();
    text_.Remove(from, to);
    caret_ = from;
    goalColumn_ = caret_.column;
    UpdateScrollBars();
    viewport()->update();
    if (QAccessible::isActive())
        TextChanged(offset, removed, QString());
    CaretMoved();
}

void MemoView::TextChanged(qsizetype offset, const QString& removed, const QString& inserted)
{
    QAccessibleTextUpdateEvent e(this, int(std::min<qsizetype>(offset, INT_MAX)), removed, inserted);
    QAccessible::updateAccessibility(&e);
}

void MemoView::CaretMoved()
{
    caretShown_ = true;
    if (hasFocus() && QGuiApplication::styleHints()->cursorFlashTime() > 0)
        blink_.start(QGuiApplication::styleHints()->cursorFlashTime() / 2, this);
    EnsureVisible(caret_);
    viewport()->update();
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent e(this, int(std::min<qsizetype>(text_.OffsetOf(caret_), INT_MAX)));
        QAccessible::updateAccessibility(&e);
    }
}

void MemoView::FontChanged()
{
    const QFontMetricsF fm(font());
    advance_ = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('0')));
    lineHeight_ = std::max(1, int(std::ceil(fm.lineSpacing())));
    ascent_ = int(std::ceil(fm.ascent()));
    horizontalScrollBar()->setSingleStep(std::max(1, int(std::lround(advance_ * 2))));
    UpdateScrollBars();
    viewport()->update();
}

namespace {
// Room around the text, as Qt's editors leave it.
constexpr int Margin = 4;
} // namespace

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
    v->setRange(0, int(std::clamp<qsizetype>(text_.LineCount() - rows, 0, INT_MAX)));
    QScrollBar* h = horizontalScrollBar();
    const double width = 2.0 * Margin + double(text_.LongestLine()) * advance_ + 2;
    h->setPageStep(std::max(1, viewport()->width()));
    h->setRange(0, int(std::clamp<double>(width - viewport()->width(), 0, INT_MAX / 2)));
}

QRect MemoView::CharacterRect(MemoPosition p) const
{
    p = text_.Clamp(p);
    const int y = Margin + int(p.line - verticalScrollBar()->value()) * lineHeight_;
    const int x = int(std::floor(ColumnX(p.column)));
    return QRect(x, y, std::max(1, int(std::ceil(advance_))), lineHeight_);
}

MemoPosition MemoView::PositionAt(QPoint point) const
{
    const qsizetype line = verticalScrollBar()->value() + std::max(0, point.y() - Margin) / lineHeight_;
    const double column = (point.x() + horizontalScrollBar()->value() - Margin) / advance_;
    return text_.Clamp({line, qsizetype(std::max(0.0, std::round(column)))});
}

void MemoView::EnsureVisible(MemoPosition p)
{
    p = text_.Clamp(p);
    QScrollBar* v = verticalScrollBar();
    const int rows = VisibleRows();
    if (p.line < v->value())
        v->setValue(int(std::min<qsizetype>(p.line, INT_MAX)));
    else if (p.line >= v->value() + rows)
        v->setValue(int(std::min<qsizetype>(p.line - rows + 1, INT_MAX)));
    QScrollBar* h = horizontalScrollBar();
    const double x = double(p.column) * advance_;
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
    p.setPen(palette().color(QPalette::Text));
    const QRect area = e->rect();
    const qsizetype first = verticalScrollBar()->value();
    const int hscroll = horizontalScrollBar()->value();
    const qsizetype firstColumn = qsizetype(std::max(0.0, (hscroll - Margin) / advance_));
    const qsizetype columns = qsizetype(std::ceil(viewport()->width() / advance_)) + 2;
    for (int row = std::max(0, (area.top() - Margin) / lineHeight_);; ++row) {
        const int top = Margin + row * lineHeight_;
        const qsizetype line = first + row;
        if (top > area.bottom() || line >= text_.LineCount())
            break;
        const QString visible = text_.Mid(line, firstColumn, columns);
        if (!visible.isEmpty())
            p.drawText(QPointF(ColumnX(firstColumn), top + ascent_), visible);
    }
    if (hasFocus() && caretShown_) {
        const QRect caret = CharacterRect(caret_);
        p.fillRect(QRect(caret.left(), caret.top(), 1, caret.height()), palette().color(QPalette::Text));
    }
}

void MemoView::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

void MemoView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void MemoView::keyPressEvent(QKeyEvent* e)
{
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const MemoPosition at = caret_;
    const qsizetype last = text_.LineCount() - 1;
    const auto moveTo = [&](MemoPosition p, bool keepGoal) {
        const qsizetype goal = goalColumn_;
        caret_ = text_.Clamp(p);
        goalColumn_ = keepGoal ? goal : caret_.column;
        CaretMoved();
    };
    switch (e->key()) {
    case Qt::Key_Left:
        if (at.column > 0)
            moveTo({at.line, at.column - 1}, false);
        else if (at.line > 0)
            moveTo({at.line - 1, text_.LineLength(at.line - 1)}, false);
        break;
    case Qt::Key_Right:
        if (at.column < text_.LineLength(at.line))
            moveTo({at.line, at.column + 1}, false);
        else if (at.line < last)
            moveTo({at.line + 1, 0}, false);
        break;
    case Qt::Key_Up:
        moveTo({std::max<qsizetype>(0, at.line - 1), goalColumn_}, true);
        break;
    case Qt::Key_Down:
        moveTo({std::min(last, at.line + 1), goalColumn_}, true);
        break;
    case Qt::Key_PageUp:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - VisibleRows());
        moveTo({std::max<qsizetype>(0, at.line - VisibleRows()), goalColumn_}, true);
        break;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + VisibleRows());
        moveTo({std::min(last, at.line + VisibleRows()), goalColumn_}, true);
        break;
    case Qt::Key_Home:
        moveTo({ctrl ? 0 : at.line, 0}, false);
        break;
    case Qt::Key_End:
        moveTo(ctrl ? MemoPosition{last, text_.LineLength(last)} : MemoPosition{at.line, text_.LineLength(at.line)},
               false);
        break;
    case Qt::Key_Backspace:
        if (at.column > 0)
            RemoveText({at.line, at.column - 1}, at);
        else if (at.line > 0)
            RemoveText({at.line - 1, text_.LineLength(at.line - 1)}, at);
        break;
    case Qt::Key_Delete:
        if (at.column < text_.LineLength(at.line))
            RemoveText(at, {at.line, at.column + 1});
        else if (at.line < last)
            RemoveText(at, {at.line + 1, 0});
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        InsertText(at, u"\n");
        break;
    default: {
        const QString typed = e->text();
        const bool printable = !typed.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
                               && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
        if (!printable) {
            QAbstractScrollArea::keyPressEvent(e);
            return;
        }
        InsertText(at, typed);
        break;
    }
    }
    e->accept();
}

bool MemoView::event(QEvent* e)
{
    // Typing keys belong to the memo, not to a shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !k->text().isEmpty()
            && k->text().front().isPrint()) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void MemoView::inputMethodEvent(QInputMethodEvent* e)
{
    if (!e->commitString().isEmpty())
        InsertText(caret_, e->commitString());
    e->accept();
}

QVariant MemoView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImCursorRectangle:
        return CharacterRect(caret_);
    case Qt::ImFont:
        return font();
    // Around the caret: up to 256 characters of its line on either side.
    case Qt::ImCursorPosition:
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
    if (e->button() == Qt::LeftButton)
        SetCaret(PositionAt(e->position().toPoint()));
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
    viewport()->update();
}

void MemoView::timerEvent(QTimerEvent* e)
{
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
    if (e->type() == QEvent::FontChange)
        FontChanged();
}

} // namespace vcl
