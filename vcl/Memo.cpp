#include "vcl/Memo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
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

// Fresh memory of a large copy is faulted in 2 MiB at a time where the
// system allows it, not 4 KiB at a time.
void AdviseHugePages(char* data, std::size_t size)
{
    constexpr std::uintptr_t Huge = std::uintptr_t(2) << 20;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(data) + Huge - 1) & ~(Huge - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(Huge - 1);
    if (size >= 4 * Huge && to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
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
        text.reserve(capacity);
        AdviseHugePages(text.data(), text.capacity());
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

QByteArray MemoText::Utf8Between(qsizetype from, qsizetype to, std::string_view lineEnd) const
{
    const qsizetype total = CharacterCount();
    from = std::clamp<qsizetype>(from, 0, total);
    to = std::clamp<qsizetype>(to, from, total);
    const MemoPosition first = PositionOf(from), last = PositionOf(to);
    // Lines held as text are converted once, to know the size before copying.
    std::vector<QByteArray> converted;
    qsizetype size = 0;
    for (qsizetype line = first.line; line <= last.line; ++line) {
        const qsizetype a = line == first.line ? first.column : 0;
        const qsizetype b = line == last.line ? last.column : LineLength(line);
        const Line& l = lines_[std::size_t(line)];
        if (l.owned >= 0) {
            converted.push_back(QStringView(owned_[std::size_t(l.owned)]).mid(a, b - a).toUtf8());
            size += converted.back().size();
        } else {
            size += b - a;
        }
        if (line < last.line)
            size += qsizetype(lineEnd.size());
    }
    QByteArray out(size, Qt::Uninitialized);
    char* at = out.data();
    AdviseHugePages(at, std::size_t(size));
    std::size_t next = 0;
    for (qsizetype line = first.line; line <= last.line; ++line) {
        const qsizetype a = line == first.line ? first.column : 0;
        const qsizetype b = line == last.line ? last.column : LineLength(line);
        const Line& l = lines_[std::size_t(line)];
        if (l.owned >= 0) {
            const QByteArray& piece = converted[next++];
            std::memcpy(at, piece.constData(), std::size_t(piece.size()));
            at += piece.size();
        } else if (b > a) {
            std::memcpy(at, bytes_.data() + l.start + std::size_t(a), std::size_t(b - a));
            at += b - a;
        }
        if (line < last.line) {
            std::memcpy(at, lineEnd.data(), lineEnd.size());
            at += lineEnd.size();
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
    // A copy only to drop CRs: what is pasted or undone can be a whole listing.
    QString withoutCr;
    if (text.contains(QLatin1Char('\r'))) {
        withoutCr = text.toString();
        withoutCr.remove(QLatin1Char('\r'));
        text = withoutCr;
    }
    const QList<QStringView> pieces = text.split(QLatin1Char('\n'));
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
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !View()->HasSelection())
            return;
        const qsizetype anchor = Text().OffsetOf(View()->Anchor()), caret = Text().OffsetOf(View()->Caret());
        *startOffset = Clip(std::min(anchor, caret));
        *endOffset = Clip(std::max(anchor, caret));
    }
    int selectionCount() const override { return View()->HasSelection() ? 1 : 0; }
    // One selection at a time, as in an edit control: a new one replaces it.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            View()->SetCaret(View()->Caret());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            View()->SetSelection(Text().PositionOf(startOffset), Text().PositionOf(endOffset));
    }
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

// Bytes, not a QString: a whole coefficient listing is 168 MB of text, twice
// that as UTF-16, and the X clipboard hands out UTF-8 as it is.
void PutOnClipboard(const QByteArray& utf8)
{
    auto* data = new QMimeData;
    data->setData(QStringLiteral("text/plain"), utf8);
    data->setData(QStringLiteral("text/plain;charset=utf-8"), utf8);
    QGuiApplication::clipboard()->setMimeData(data);
}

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
    ForgetEdits();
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
    ForgetEdits();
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
    MoveCaret(p, false);
}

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

void MemoView::SelectAll()
{
    const qsizetype last = text_.LineCount() - 1;
    anchor_ = {};
    caret_ = {last, text_.LineLength(last)};
    goalColumn_ = caret_.column;
    // The view stays where it is, as in an edit control.
    CaretMoved(false);
    SelectionChanged();
}

namespace {
bool Before(MemoPosition a, MemoPosition b)
{
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}
} // namespace

MemoPosition MemoView::SelectionStart() const
{
    return Before(anchor_, caret_) ? anchor_ : caret_;
}

MemoPosition MemoView::SelectionEnd() const
{
    return Before(anchor_, caret_) ? caret_ : anchor_;
}

QString MemoView::SelectedText() const
{
    return text_.TextBetween(text_.OffsetOf(SelectionStart()), text_.OffsetOf(SelectionEnd()));
}

QByteArray MemoView::SelectedBytes() const
{
    return text_.Utf8Between(text_.OffsetOf(SelectionStart()), text_.OffsetOf(SelectionEnd()), PlatformLineEnd);
}

void MemoView::SelectionChanged()
{
    viewport()->update();
    if (QAccessible::isActive()) {
        const auto clip = [](qsizetype v) { return int(std::min<qsizetype>(v, INT_MAX)); };
        QAccessibleTextSelectionEvent e(this, clip(text_.OffsetOf(SelectionStart())),
                                        clip(text_.OffsetOf(SelectionEnd())));
        e.setCursorPosition(clip(text_.OffsetOf(caret_)));
        QAccessible::updateAccessibility(&e);
    }
}

void MemoView::InsertText(MemoPosition at, QStringView text)
{
    Replace(at, at, text);
}

void MemoView::RemoveText(MemoPosition from, MemoPosition to)
{
    Replace(from, to, {});
}

void MemoView::Replace(MemoPosition from, MemoPosition to, QStringView text, EditKind kind,
                       const QByteArray* removedBytes)
{
    from = text_.Clamp(from);
    to = text_.Clamp(to);
    if (Before(to, from))
        std::swap(from, to);
    const qsizetype offset = text_.OffsetOf(from);
    const qsizetype removedCount = text_.OffsetOf(to) - offset;
    if (removedCount == 0 && text.isEmpty()) {
        MoveCaret(from, false);
        return;
    }
    Edit edit{offset, removedBytes ? *removedBytes : text_.Utf8Between(offset, offset + removedCount, "\n"), 0,
              kind == EditKind::Typing};
    ApplyEdit(from, to, text);
    edit.inserted = text_.OffsetOf(caret_) - offset;
    // Typing goes back in one step, as far as it ran on without a jump.
    Edit* last = undo_.empty() ? nullptr : &undo_.back();
    if (edit.typing && removedCount == 0 && last && last->typing && last->offset + last->inserted == offset) {
        last->inserted += edit.inserted;
        return;
    }
    undo_.push_back(std::move(edit));
    constexpr std::size_t Kept = 100;
    if (undo_.size() > Kept)
        undo_.pop_front();
}

void MemoView::ApplyEdit(MemoPosition from, MemoPosition to, QStringView text)
{
    const bool hadSelection = HasSelection();
    const qsizetype offset = text_.OffsetOf(from);
    const qsizetype removedCount = text_.OffsetOf(to) - offset;
    const bool announce = QAccessible::isActive();
    const QString removed =
        announce && removedCount <= MaxAnnouncedText ? text_.TextBetween(offset, offset + removedCount) : QString();
    if (removedCount > 0)
        text_.Remove(from, to);
    caret_ = text.isEmpty() ? from : text_.Insert(from, text);
    anchor_ = caret_;
    goalColumn_ = caret_.column;
    UpdateScrollBars();
    viewport()->update();
    if (announce) {
        const qsizetype insertedCount = text_.OffsetOf(caret_) - offset;
        if (removedCount <= MaxAnnouncedText && insertedCount <= MaxAnnouncedText)
            TextChanged(offset, removed, text_.TextBetween(offset, offset + insertedCount));
        else {
            QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
            QAccessible::updateAccessibility(&changed);
        }
    }
    CaretMoved();
    if (hadSelection)
        SelectionChanged();
}

void MemoView::ForgetEdits()
{
    anchor_ = caret_;
    undo_.clear();
    dragging_ = false;
    dragScroll_.stop();
}

void MemoView::Undo()
{
    if (undo_.empty())
        return;
    const Edit edit = std::move(undo_.back());
    undo_.pop_back();
    const MemoPosition from = text_.PositionOf(edit.offset);
    ApplyEdit(from, text_.PositionOf(edit.offset + edit.inserted), QString::fromUtf8(edit.removed));
    // What came back is selected, so that it can be seen.
    if (!edit.removed.isEmpty())
        SetSelection(from, caret_);
}

void MemoView::Copy()
{
    if (!HasSelection())
        return;
    PutOnClipboard(SelectedBytes());
}

void MemoView::Cut()
{
    if (!HasSelection())
        return;
    const QByteArray bytes = SelectedBytes();
    PutOnClipboard(bytes);
    // Where lines end in LF, the clipboard's bytes are also what Undo keeps.
    Replace(SelectionStart(), SelectionEnd(), {}, EditKind::Other, PlatformLineEnd == "\n" ? &bytes : nullptr);
}

void MemoView::Paste()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return;
    Replace(SelectionStart(), SelectionEnd(), data->text());
}

void MemoView::DeleteSelection()
{
    if (HasSelection())
        Replace(SelectionStart(), SelectionEnd(), {});
}

QMenu* MemoView::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("MemoContextMenu"));
    const auto add = [&](const char* name, const QString& text, const QKeySequence& keys, bool enabled,
                         void (MemoView::*what)()) {
        QAction* a = menu->addAction(text + QLatin1Char('\t') + keys.toString(QKeySequence::NativeText));
        a->setObjectName(QLatin1String(name));
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, what);
    };
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    const qsizetype last = text_.LineCount() - 1;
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
    return menu;
}

void MemoView::TextChanged(qsizetype offset, const QString& removed, const QString& inserted)
{
    QAccessibleTextUpdateEvent e(this, int(std::min<qsizetype>(offset, INT_MAX)), removed, inserted);
    QAccessible::updateAccessibility(&e);
}

void MemoView::CaretMoved(bool scroll)
{
    caretShown_ = true;
    if (hasFocus() && QGuiApplication::styleHints()->cursorFlashTime() > 0)
        blink_.start(QGuiApplication::styleHints()->cursorFlashTime() / 2, this);
    if (scroll)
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
    const QColor ink = palette().color(QPalette::Text);
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = palette().color(group, QPalette::Highlight);
    const QColor highlightedInk = palette().color(group, QPalette::HighlightedText);
    p.setPen(ink);
    const QRect area = e->rect();
    const qsizetype first = verticalScrollBar()->value();
    const int hscroll = horizontalScrollBar()->value();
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
    viewport()->update();
}

namespace {

// The edit keys of a multi-line edit control, besides the platform's own.
bool Is(const QKeyEvent* e, QKeySequence::StandardKey standard, Qt::KeyboardModifiers mods, Qt::Key key,
        Qt::KeyboardModifiers altMods = {}, Qt::Key altKey = Qt::Key_unknown)
{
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

} // namespace

void MemoView::keyPressEvent(QKeyEvent* e)
{
    switch (EditKeyOf(e)) {
    case EditKey::SelectAll:
        SelectAll();
        e->accept();
        return;
    case EditKey::Copy:
        Copy();
        e->accept();
        return;
    case EditKey::Cut:
        Cut();
        e->accept();
        return;
    case EditKey::Paste:
        Paste();
        e->accept();
        return;
    case EditKey::Undo:
        Undo();
        e->accept();
        return;
    case EditKey::None:
        break;
    }
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    if (e->key() == Qt::Key_F10 && mods == Qt::ShiftModifier) {
        // The other key for the context menu (the Menu key comes as a context menu event).
        const QPoint at = CharacterRect(caret_).center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, viewport()->mapTo(this, at), viewport()->mapToGlobal(at),
                               e->modifiers());
        contextMenuEvent(&menu);
        e->accept();
        return;
    }
    const MemoPosition at = caret_;
    const qsizetype last = text_.LineCount() - 1;
    switch (e->key()) {
    case Qt::Key_Left:
        if (!shift && HasSelection())
            MoveCaret(SelectionStart(), false);
        else if (at.column > 0)
            MoveCaret({at.line, at.column - 1}, shift);
        else if (at.line > 0)
            MoveCaret({at.line - 1, text_.LineLength(at.line - 1)}, shift);
        else
            MoveCaret(at, shift);
        break;
    case Qt::Key_Right:
        if (!shift && HasSelection())
            MoveCaret(SelectionEnd(), false);
        else if (at.column < text_.LineLength(at.line))
            MoveCaret({at.line, at.column + 1}, shift);
        else if (at.line < last)
            MoveCaret({at.line + 1, 0}, shift);
        else
            MoveCaret(at, shift);
        break;
    case Qt::Key_Up:
        MoveCaret({std::max<qsizetype>(0, at.line - 1), goalColumn_}, shift, true);
        break;
    case Qt::Key_Down:
        MoveCaret({std::min(last, at.line + 1), goalColumn_}, shift, true);
        break;
    case Qt::Key_PageUp:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - VisibleRows());
        MoveCaret({std::max<qsizetype>(0, at.line - VisibleRows()), goalColumn_}, shift, true);
        break;
    case Qt::Key_PageDown:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + VisibleRows());
        MoveCaret({std::min(last, at.line + VisibleRows()), goalColumn_}, shift, true);
        break;
    case Qt::Key_Home:
        MoveCaret({ctrl ? 0 : at.line, 0}, shift);
        break;
    case Qt::Key_End:
        MoveCaret(ctrl ? MemoPosition{last, text_.LineLength(last)} : MemoPosition{at.line, text_.LineLength(at.line)},
                  shift);
        break;
    case Qt::Key_Backspace:
        if (HasSelection())
            DeleteSelection();
        else if (at.column > 0)
            Replace({at.line, at.column - 1}, at, {});
        else if (at.line > 0)
            Replace({at.line - 1, text_.LineLength(at.line - 1)}, at, {});
        break;
    case Qt::Key_Delete:
        if (HasSelection())
            DeleteSelection();
        else if (at.column < text_.LineLength(at.line))
            Replace(at, {at.line, at.column + 1}, {});
        else if (at.line < last)
            Replace(at, {at.line + 1, 0}, {});
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Replace(SelectionStart(), SelectionEnd(), u"\n");
        break;
    default: {
        const QString typed = e->text();
        const bool printable = !typed.isEmpty() && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
                               && std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); });
        if (!printable) {
            QAbstractScrollArea::keyPressEvent(e);
            return;
        }
        // Typing replaces the selection.
        Replace(SelectionStart(), SelectionEnd(), typed, EditKind::Typing);
        break;
    }
    }
    e->accept();
}

bool MemoView::event(QEvent* e)
{
    // Typing and edit keys belong to the memo, not to a shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool typing = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                            && !k->text().isEmpty() && k->text().front().isPrint();
        if (typing || EditKeyOf(k) != EditKey::None) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void MemoView::inputMethodEvent(QInputMethodEvent* e)
{
    if (!e->commitString().isEmpty())
        Replace(SelectionStart(), SelectionEnd(), e->commitString(), EditKind::Typing);
    e->accept();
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

MemoPosition MemoView::CellAt(QPoint point) const
{
    const qsizetype line = verticalScrollBar()->value() + std::max(0, point.y() - Margin) / lineHeight_;
    const double column = (point.x() + horizontalScrollBar()->value() - Margin) / advance_;
    return text_.Clamp({line, qsizetype(std::max(0.0, std::floor(column)))});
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
    const MemoPosition cell = CellAt(e->position().toPoint());
    const qsizetype length = text_.LineLength(cell.line);
    if (length == 0) {
        e->accept();
        return;
    }
    const QString line = text_.Mid(cell.line, 0, length);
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
    if (e->type() == QEvent::FontChange)
        FontChanged();
}

} // namespace vcl
