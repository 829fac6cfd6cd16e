#include "vcl/ScrollBox.h"

#include "vcl/Image.h"
#include "vcl/Private.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

TScrollBox::TScrollBox(QWidget* parent) : QAbstractScrollArea(Prepared(parent)), client_(new QWidget(viewport()))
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

double TScrollBox::Zoom() const
{
    return std::ldexp(1.0, zoomStep_);
}

QPoint TScrollBox::ScrollPosition() const
{
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void TScrollBox::ScrollTo(QPoint position)
{
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

void TScrollBox::Realign()
{
    // Showing a scroll bar resizes the viewport, which comes back here once.
    if (realigning_ > 1)
        return;
    ++realigning_;
    QSize need(0, 0);
    for (QWidget* w : client_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (IsClientAligned(w)) {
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
    client_->setGeometry(-h->value(), -v->value(), std::max(need.width(), view.width()),
                         std::max(need.height(), view.height()));
    AlignClientControls(client_);
    setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    --realigning_;
}

void TScrollBox::SetZoomStep(int step, QPoint anchor)
{
    step = std::clamp(step, MinZoomStep, MaxZoomStep);
    if (step == zoomStep_)
        return;
    const double ratio = std::ldexp(1.0, step - zoomStep_);
    const QPointF under = QPointF(anchor + ScrollPosition()) * ratio;
    zoomStep_ = step;
    for (TImage* image : client_->findChildren<TImage*>(QString(), Qt::FindDirectChildrenOnly))
        image->SetZoom(Zoom());
    Realign();
    ScrollTo((under - QPointF(anchor)).toPoint());
}

QPoint TScrollBox::ZoomAnchor() const
{
    // The point under the pointer, when it is over the pictures; otherwise
    // the middle of what is seen of them.
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(pointer) && viewport()->underMouse())
        return pointer;
    const QRect seen = client_->childrenRect().translated(client_->pos()) & viewport()->rect();
    return seen.isEmpty() ? viewport()->rect().center() : seen.center();
}

void TScrollBox::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    Realign();
}

void TScrollBox::scrollContentsBy(int, int)
{
    client_->move(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void TScrollBox::wheelEvent(QWheelEvent* e)
{
    QPoint delta = e->angleDelta();
    if (e->modifiers() & Qt::ControlModifier) {
        wheelZoom_ += delta.y() != 0 ? delta.y() : delta.x();
        const int steps = wheelZoom_ / 120;
        wheelZoom_ -= steps * 120;
        if (steps != 0)
            SetZoomStep(zoomStep_ + steps, e->position().toPoint());
        e->accept();
        return;
    }
    if ((e->modifiers() & Qt::ShiftModifier) && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    const double lines = QApplication::wheelScrollLines() / 120.0;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setValue(h->value() - int(std::lround(delta.x() * lines * h->singleStep())));
    v->setValue(v->value() - int(std::lround(delta.y() * lines * v->singleStep())));
    e->accept();
}

namespace {

// Ctrl++ (also Ctrl+= and the keypad's +), Ctrl+- and Ctrl+0: +1, -1, or 0 for 1:1.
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
    default:
        return std::nullopt;
    }
}

} // namespace

void TScrollBox::keyPressEvent(QKeyEvent* e)
{
    if (const std::optional<int> zoom = ZoomKey(e)) {
        SetZoomStep(*zoom == 0 ? 0 : zoomStep_ + *zoom);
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
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}
