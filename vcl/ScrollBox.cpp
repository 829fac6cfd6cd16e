/*
 * Scrolls a client area inside a viewport and sets one zoom on the images placed directly in it.
 * The zoom entry points end in ApplyZoom, which gives the images the new zoom, has Realign work
 * out the scroll ranges and bars, then scrolls so that the anchor point stays put. That order
 * matters, because the scroll bars clamp to the range Realign sets. While fitted_ is set, a resize
 * computes the zoom again, so the functions that choose a zoom settle fitted_ before they call
 * ApplyZoom. Scroll positions live in the two scroll bars, and the client area is moved to match
 * them.
 */
#include "vcl/ScrollBox.h"

#include "vcl/Image.h"
#include "vcl/Private.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

// The client area is a child of the viewport, so moving it scrolls its controls and the viewport
// clips them. Both bars start switched off: Realign decides when they show, not Qt's own as-needed
// policy.
TScrollBox::TScrollBox(QWidget* parent) : QAbstractScrollArea(vcl::Prepared(parent)), client_(new QWidget(viewport()))
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // The parent shows through wherever no control covers it.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    client_->setObjectName(QStringLiteral("ClientArea"));
    client_->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

namespace {

// The power is kept as an exact fraction: step 4 gives 16/1 and step -3 gives 1/8. The negative
// case shifts the denominator because a shift by a negative count is undefined.
TZoom PowerOfTwo(int step)
{
    return step >= 0 ? TZoom{std::int64_t(1) << step, 1} : TZoom{1, std::int64_t(1) << -step};
}

} // namespace

QPoint TScrollBox::ScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

// Positions outside the range are clamped by the scroll bars, so callers may pass any point. A
// value that changes comes back through scrollContentsBy, which moves the client area.
void TScrollBox::ScrollTo(QPoint position)
{
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

// Measures what the controls need, decides on the bars, then sets ranges, client area and
// policies. The count lets one nested call through, for the viewport's new size, and stops any
// deeper one, so bars that change the viewport cannot recurse without end.
void TScrollBox::Realign()
{
    // Showing a scroll bar resizes the viewport, which comes back here once.
    if (realigning_ > 1)
        return;
    ++realigning_;
    QSize need(0, 0);
    // A control that fills the client area gets its size from here, so its present size says
    // nothing about the need; counting it would keep the area from shrinking again. An image among
    // them counts with its picture as shown. Other controls count up to their right and bottom
    // edges.
    for (QWidget* w : client_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (vcl::IsClientAligned(w)) {
            if (auto* image = qobject_cast<TImage*>(w))
                need = need.expandedTo(image->ShownPictureSize());
        } else {
            need = need.expandedTo(QSize(w->x() + w->width(), w->y() + w->height()));
        }
    }
    // A bar only where the controls do not fit; one bar takes room from the other way.
    const QSize most = contentsRect().size();
    const int barHeight = horizontalScrollBar()->sizeHint().height();
    const int barWidth = verticalScrollBar()->sizeHint().width();
    // The room is that without bars, so the result does not depend on bars already showing. With
    // 200 x 200 of room, bars 16 thick and a need of 210 x 190, the width calls for a bar across;
    // that leaves 184 of height, less than 190, so the other bar comes too. The view is then 184 x
    // 184 and the ranges end at 26 and 6.
    bool across = need.width() > most.width(), down = need.height() > most.height();
    down = down || (across && need.height() > most.height() - barHeight);
    across = across || (down && need.width() > most.width() - barWidth);
    const QSize view(std::max(0, most.width() - (down ? barWidth : 0)),
                     std::max(0, most.height() - (across ? barHeight : 0)));
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setPageStep(std::max(1, view.width()));
    v->setPageStep(std::max(1, view.height()));
    h->setRange(0, std::max(0, need.width() - view.width()));
    v->setRange(0, std::max(0, need.height() - view.height()));
    // The ranges are set first because that may clamp the values read here. The area is at least
    // as large as the view, so that aligned controls fill it when the need is smaller.
    client_->setGeometry(-h->value(), -v->value(), std::max(need.width(), view.width()),
                         std::max(need.height(), view.height()));
    vcl::AlignClientControls(client_);
    // Set last: changing a policy can resize the viewport and re-enter this function, which then
    // finds ranges and geometry already in place.
    setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    --realigning_;
}

// A step beyond the limits is clamped. The same step is still applied when the zoom is fitted,
// since the step is then just the nearest power: a fitted 3/8 has step -1, and asking for -1 must
// still lead to 1/2.
void TScrollBox::SetZoomStep(int step, QPoint anchor)
{
    step = std::clamp(step, MinZoomStep, MaxZoomStep);
    if (step == zoomStep_ && !fitted_)
        return;
    // Cleared before the zoom is applied; otherwise a resize caused by the scroll bars would fit
    // the pictures again.
    fitted_ = false;
    ApplyZoom(PowerOfTwo(step), step, anchor);
}

void TScrollBox::ApplyZoom(TZoom zoom, int step, QPoint anchor)
{
    const bool changed = !(zoom == zoom_);
    // The anchor's point in the client area, scaled to the new zoom; it needs the old zoom_ and
    // scroll position, so it is taken before either changes. With the anchor at 100, scrolled by
    // 50, going from 1:1 to 2:1 moves the point from 150 to 300, and scrolling to 200 puts it back
    // under 100.
    const QPointF under = QPointF(anchor + ScrollPosition()) * (zoom.Value() / zoom_.Value());
    zoom_ = zoom;
    zoomStep_ = step;
    for (TImage* image : client_->findChildren<TImage*>(QString(), Qt::FindDirectChildrenOnly))
        image->SetZoom(zoom_);
    Realign();
    ScrollTo((under - QPointF(anchor)).toPoint());
    // The pictures have moved under a pointer that may have stayed still, so the images are told
    // once zoom and scroll position are both final.
    for (TImage* image : client_->findChildren<TImage*>(QString(), Qt::FindDirectChildrenOnly))
        image->PointerMayHaveMoved();
    if (changed && OnZoomChanged)
        OnZoomChanged();
}

// Uses the box's room without scroll bars, so that bars coming or going do not change the answer.
// An empty side gives no zoom, which also keeps zero out of the fraction.
std::optional<TZoom> TScrollBox::FittingZoom() const
{
    // What the images show, not their whole pictures: a control that shows
    // the top-left corner of a larger picture fits that corner.
    QSize largest(0, 0);
    for (TImage* image : client_->findChildren<TImage*>(QString(), Qt::FindDirectChildrenOnly))
        largest = largest.expandedTo(image->ShownCells());
    const QSize room = contentsRect().size();
    if (largest.isEmpty() || room.isEmpty())
        return std::nullopt;
    // The smaller of the two ratios, as a fraction in lowest terms.
    TZoom z{room.width(), largest.width()};
    // Compares the ratios by cross-multiplying in 64 bits, without rounding. For 300 x 200 of room
    // and 400 x 400 cells, 200 * 400 is less than 300 * 400, so the height decides: 200/400,
    // reduced to 1/2.
    if (std::int64_t(room.height()) * largest.width() < std::int64_t(room.width()) * largest.height())
        z = {room.height(), largest.height()};
    const std::int64_t g = std::gcd(z.num, z.den);
    return TZoom{z.num / g, z.den / g};
}

// With nothing to fit, the zoom and the fitted state stay as they were. The flag goes up before
// ApplyZoom, so that a resize on the way and OnZoomChanged see the box as fitted. The step is the
// rounded logarithm, -1 for 3/8, and is not clamped to the step limits.
void TScrollBox::FitToWindow()
{
    const std::optional<TZoom> z = FittingZoom();
    if (!z)
        return;
    fitted_ = true;
    ScrollTo({0, 0});
    ApplyZoom(*z, int(std::lround(std::log2(z->Value()))), {});
}

// The final scroll is needed because ApplyZoom keeps the point at the top left corner in place,
// which need not be the start of the picture.
void TScrollBox::ResetZoom()
{
    fitted_ = false;
    ApplyZoom(TZoom{}, 0, {});
    ScrollTo({0, 0});
}

// From a fitted 2/5 the floor of the logarithm is -2: one step up goes to 1/2, one step down to
// 1/4. A fitted zoom that is itself a power of two moves on to its neighbour. Reaching that power
// uses up one of the steps, so the rest are added afterwards.
void TScrollBox::ZoomBy(int steps)
{
    if (!fitted_) {
        SetZoomStep(zoomStep_ + steps);
        return;
    }
    // From a fitted zoom, the next power of two up or down.
    const double z = zoom_.Value();
    int step = int(std::floor(std::log2(z)));
    if (steps > 0)
        step = PowerOfTwo(step).Value() > z ? step : step + 1;
    else
        step = PowerOfTwo(step).Value() < z ? step : step - 1;
    SetZoomStep(step + (steps > 0 ? steps - 1 : steps + 1));
}

QString TScrollBox::ZoomText() const
{
    return ZoomText(zoom_);
}

QString TScrollBox::ZoomText(TZoom zoom)
{
    // The larger side over the smaller, "4:1" or "1:8", with the decimals
    // it has when two of them hold it exactly ("1:2.5"); any other ratio
    // rounded to two decimals, both shown ("1:1.01"; "1:1.00" for 1000/1001),
    // so that one that is not exact never reads as one that is.
    const bool magnified = zoom.num >= zoom.den;
    const std::int64_t large = magnified ? zoom.num : zoom.den, small = magnified ? zoom.den : zoom.num;
    if (large <= 0 || small <= 0)
        return {};
    // Rounds to the nearest hundredth in integers. For 3/8 this is (1600 + 3) / 6 = 267, and 800 %
    // 3 is not zero, so the text is "1:2.67". For 2/5 it is 250 and exact, so the trailing zero is
    // dropped: "1:2.5". An exact 21/20 keeps its zero in front, "1.05:1".
    const std::int64_t hundredths = (large * 200 + small) / (2 * small);
    const bool exact = large * 100 % small == 0;
    const std::int64_t whole = hundredths / 100, cents = hundredths % 100;
    QString number = QString::number(whole);
    if (!exact)
        number += QStringLiteral(".%1").arg(cents, 2, 10, QLatin1Char('0'));
    else if (cents != 0)
        number += QLatin1Char('.') + (cents % 10 == 0 ? QString::number(cents / 10)
                                                      : QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0')));
    return magnified ? number + QStringLiteral(":1") : QStringLiteral("1:") + number;
}

// The list holds guarded pointers, so an action deleted by its owner drops out of later menus.
void TScrollBox::AddContextAction(QAction* action)
{
    contextActions_.append(action);
}

QMenu* TScrollBox::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ViewerContextMenu"));
    const auto add = [&](const char* name, const QString& text, const QString& keys, auto what) {
        // The keys are part of the text, after a tab, and are not set as a shortcut: the menu
        // shows them, while keyPressEvent handles them.
        QAction* a = menu->addAction(text + QLatin1Char('\t') + QKeySequence(keys).toString(QKeySequence::NativeText));
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, what);
        return a;
    };
    add("Fit", tr("&Fit to window"), QStringLiteral("Ctrl+9"), [this] { FitToWindow(); })->setCheckable(true);
    menu->findChild<QAction*>(QStringLiteral("Fit"))->setChecked(fitted_);
    add("ActualSize", tr("&Actual size (1:1)"), QStringLiteral("Ctrl+0"), [this] { SetZoomStep(0); });
    // A fitted zoom leaves both zoom entries enabled, because its step is a rounded value and does
    // not tell whether a limit has been reached.
    add("ZoomIn", tr("Zoom &in"), QStringLiteral("Ctrl++"), [this] { ZoomBy(1); })
        ->setEnabled(fitted_ || zoomStep_ < MaxZoomStep);
    add("ZoomOut", tr("Zoom &out"), QStringLiteral("Ctrl+-"), [this] { ZoomBy(-1); })
        ->setEnabled(fitted_ || zoomStep_ > MinZoomStep);
    vcl::AddProgramActions(menu, contextActions_);
    return menu;
}

// popup() returns at once, so the menu deletes itself on closing. A menu asked for by key opens at
// the middle of the view, since the pointer may be elsewhere.
void TScrollBox::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QPoint at = e->reason() == QContextMenuEvent::Keyboard ? viewport()->mapToGlobal(viewport()->rect().center())
                                                                 : e->globalPos();
    menu->popup(at);
    e->accept();
}

void TScrollBox::EnsureVisible(QRect area)
{
    const QRect seen(ScrollPosition(), viewport()->size());
    if (seen.contains(area))
        return;
    QPoint to = ScrollPosition();
    // Each way on its own: a cell seen across keeps the view there.
    if (area.left() < seen.left() || area.right() > seen.right())
        to.setX(area.center().x() - seen.width() / 2);
    // With a view 200 high, unscrolled, and an area from 300 to 309, the middle is 304 and the
    // view goes to 204; the scroll bars clamp it near the ends.
    if (area.top() < seen.top() || area.bottom() > seen.bottom())
        to.setY(area.center().y() - seen.height() / 2);
    ScrollTo(to);
}

QPoint TScrollBox::ZoomAnchor() const
{
    // The point under the pointer, when it is over the pictures; otherwise
    // the middle of what is seen of them.
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    // The rectangle alone is not enough: another window may cover the viewport at that point, and
    // underMouse() is then false.
    if (viewport()->rect().contains(pointer) && viewport()->underMouse())
        return pointer;
    const QRect seen = client_->childrenRect().translated(client_->pos()) & viewport()->rect();
    return seen.isEmpty() ? viewport()->rect().center() : seen.center();
}

void TScrollBox::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // A fitted picture stays fitted as the window changes size: its new zoom
    // first, so that the old one, too large for a smaller box, puts up no
    // scroll bars that the new one would have to live with.
    if (fitted_)
        if (const std::optional<TZoom> z = FittingZoom(); z && !(*z == zoom_)) {
            ApplyZoom(*z, int(std::lround(std::log2(z->Value()))), {});
            return;
        }
    Realign();
}

// Places the client area from the bars' values instead of adding up the distances passed in, so it
// cannot drift from them.
void TScrollBox::scrollContentsBy(int, int)
{
    client_->move(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (TImage* image : client_->findChildren<TImage*>(QString(), Qt::FindDirectChildrenOnly))
        image->PointerMayHaveMoved();
}

void TScrollBox::wheelEvent(QWheelEvent* e)
{
    QPoint delta = e->angleDelta();
    if (e->modifiers() & Qt::ControlModifier) {
        // Wheels may send parts of a notch, which is 120. The angle is summed until it makes whole
        // steps and the rest is kept: 180 gives one step and leaves 60. Division truncates toward
        // zero, so both directions behave alike.
        wheelZoom_ += delta.y() != 0 ? delta.y() : delta.x();
        const int steps = wheelZoom_ / 120;
        wheelZoom_ -= steps * 120;
        if (steps != 0 && fitted_)
            ZoomBy(steps);
        else if (steps != 0)
            SetZoomStep(zoomStep_ + steps, e->position().toPoint());
        e->accept();
        return;
    }
    // Turned sideways only when there is no horizontal part, because some platforms already swap
    // the axes for Shift.
    if ((e->modifiers() & Qt::ShiftModifier) && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    const double lines = QApplication::wheelScrollLines() / 120.0;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // One notch at three lines per notch scrolls 120 * 3 / 120 * 20 = 60 pixels. Turning the wheel
    // forward gives a positive angle and lowers the value.
    h->setValue(h->value() - int(std::lround(delta.x() * lines * h->singleStep())));
    v->setValue(v->value() - int(std::lround(delta.y() * lines * v->singleStep())));
    e->accept();
}

namespace {

// Ctrl++ (also Ctrl+= and the keypad's +), Ctrl+- and Ctrl+0: +1, -1, or 0
// for 1:1; Ctrl+9: FitKey.
constexpr int FitKey = 9;
// Shift is ignored because some layouts need it for plus, and because it turns minus, 0 and 9 into
// the other key codes listed. Without Ctrl alone, the platform's own zoom keys still count. The
// result must be tested for presence, not for its value, since 0 is a valid answer.
std::optional<int> ZoomKey(const QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::ControlModifier)
        return e->matches(QKeySequence::ZoomIn) ? std::optional(1)
               : e->matches(QKeySequence::ZoomOut) ? std::optional(-1)
                                                    : std::nullopt;
    switch (e->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 1;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return -1;
    case Qt::Key_0:
    case Qt::Key_ParenRight:
        return 0;
    case Qt::Key_9:
    case Qt::Key_ParenLeft:
        return FitKey;
    default:
        return std::nullopt;
    }
}

} // namespace

// Zoom keys come before the scrolling keys. A key that is neither goes to the base class, which
// decides whether it is passed on to the parent.
void TScrollBox::keyPressEvent(QKeyEvent* e)
{
    if (const std::optional<int> zoom = ZoomKey(e)) {
        if (*zoom == FitKey)
            FitToWindow();
        else if (*zoom == 0)
            SetZoomStep(0);
        else
            ZoomBy(*zoom);
        e->accept();
        return;
    }
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    switch (e->key()) {
    case Qt::Key_Left:
        h->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Up:
        v->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_PageUp:
        v->triggerAction(QAbstractSlider::SliderPageStepSub);
        break;
    case Qt::Key_PageDown:
        v->triggerAction(QAbstractSlider::SliderPageStepAdd);
        break;
    case Qt::Key_Home:
        ScrollTo({h->minimum(), v->minimum()});
        break;
    case Qt::Key_End:
        ScrollTo({h->maximum(), v->maximum()});
        break;
    default:
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

bool TScrollBox::event(QEvent* e)
{
    // The zoom keys belong to the viewer, not to a shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride && ZoomKey(static_cast<QKeyEvent*>(e))) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent then handles.
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}
