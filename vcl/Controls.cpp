/*
 * Labels size themselves to their text, buttons pass their clicks through the application's
 * Dispatch, so that an exception from a handler is reported instead of leaving through Qt's event
 * loop, and panels paint their own centred caption.
 */
#include "vcl/Controls.h"

#include "vcl/Application.h"
#include "vcl/Private.h"

#include <QPainter>

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    adjustSize();
}

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    // In a QDialog a push button is auto-default from the start and would answer Enter.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // Looked up at each click, so the handler may be set or replaced after construction.
        if (!OnClick)
            return;
        if (Application)
            Application->Dispatch([this] { OnClick(this); });
        else
            OnClick(this);
    });
}

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::SetCaption(const QString& c)
{
    caption_ = c;
    update();
}

void TPanel::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    // The caption lies in the client area: a control with alClient covers
    // it, whatever that control leaves unpainted.
    for (const QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (vcl::IsClientAligned(child) && !child->isHidden())
            return;
    QPainter p(this);
    p.drawText(rect(), Qt::AlignCenter, caption_);
}

TPageControl::TPageControl(QWidget* parent) : QTabWidget(vcl::Prepared(parent)) {}
