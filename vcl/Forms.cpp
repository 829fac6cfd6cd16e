/*
 * Builds a window from a layout table and keeps its controls in place as the window changes size.
 * The constructor makes the controls in table order and records the anchored ones with their
 * laid-out geometry; each resize then runs Realign, which asks Growth how far a container has
 * outgrown the layout. AddStatusBar adds height below the client area, and FitOuterSize takes the
 * window manager's frame off the size on activation; both keep the client area and its laid-out
 * size in step, so that neither counts as growth.
 */
#include "vcl/Forms.h"

#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Image.h"
#include "vcl/Memo.h"
#include "vcl/Private.h"
#include "vcl/ScrollBox.h"
#include "vcl/StatusBar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>

#include <algorithm>
#include <utility>

namespace {

QFont FontOf(const TFontSpec& font)
{
    if (!font.family)
        return vcl::WindowFont();
    QFont f(QString::fromUtf8(font.family));
    f.setPixelSize(font.pixelHeight);
    return f;
}

QColor ColorOf(TSysColor c)
{
    switch (c) {
    case TSysColor::Background:
        return QColor(58, 110, 165); // the classic desktop colour
    case TSysColor::BtnFace:
    default:
        return QApplication::palette().color(QPalette::Window);
    }
}

// Keeps the controls with alClient of a container at its size.
class ClientAligner : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            vcl::AlignClientControls(static_cast<QWidget*>(watched));
        // False lets the container handle its own resize as well.
        return false;
    }
};

// A caption a little wider than its button in the window font is drawn
// with its letters closer together rather than cut off.
void FitCaption(TButton* button, const QString& caption, int buttonWidth)
{
    // One pixel is kept free on each side. A caption of 80 pixels in a button of 75 has room for
    // 73 and gets 91.25 % spacing; one of 100 pixels would need 73 % and stops at 90 %, below
    // which letters are not squeezed.
    const int room = buttonWidth - 2;
    const int need = QFontMetrics(vcl::WindowFont()).horizontalAdvance(caption);
    if (need > room) {
        QFont f = vcl::WindowFont();
        f.setLetterSpacing(QFont::PercentageSpacing, std::max(90.0, 100.0 * room / need));
        button->setFont(f);
    }
}

// The control that `c` describes, made in `parent` with its caption.
QWidget* NewControl(const TControlSpec& c, QWidget* parent)
{
    const QString caption = c.caption ? QString::fromUtf8(c.caption) : QString();
    switch (c.cls) {
    case TControlClass::PageControl:
        return new TPageControl(parent);
    case TControlClass::TabSheet: {
        auto* pages = qobject_cast<TPageControl*>(parent);
        auto* sheet = new TTabSheet(pages);
        // The page control moves the sheet into its inner page stack, so the sheet's parent is no
        // longer the page control itself; Growth climbs two parents for that reason.
        pages->addTab(sheet, caption);
        pages->setCurrentIndex(0);
        return sheet;
    }
    case TControlClass::Label: {
        auto* l = new TLabel(parent);
        l->setText(caption);
        return l;
    }
    case TControlClass::Button: {
        auto* b = new TButton(parent);
        b->setText(caption);
        FitCaption(b, caption, c.width);
        return b;
    }
    case TControlClass::Memo:
        return new TMemo(parent);
    case TControlClass::RadioButton: {
        auto* r = new TRadioButton(parent);
        r->setText(caption);
        r->setChecked(c.flags & Checked);
        return r;
    }
    case TControlClass::Panel: {
        auto* p = new TPanel(parent);
        p->SetCaption(caption);
        return p;
    }
    case TControlClass::Image:
        return new TImage(parent);
    case TControlClass::ScrollBox:
        return new TScrollBox(parent);
    }
    throw Exception(QStringLiteral("Layout: %1 has no known class").arg(QLatin1String(c.name)));
}

// Tab order within each parent, as the table numbers it.
void SetTabOrder(std::vector<std::pair<int, QWidget*>> tabOrder)
{
    std::stable_sort(tabOrder.begin(), tabOrder.end(), [](const auto& a, const auto& b) {
        return a.second->parentWidget() == b.second->parentWidget() ? a.first < b.first : false;
    });
    QWidget* prev = nullptr;
    for (auto& [order, w] : tabOrder) {
        if (qobject_cast<TPageControl*>(w))
            continue;
        // Only neighbours in the list with the same parent are linked. A page control is passed
        // over without becoming prev, so the controls before and after it are joined directly.
        if (prev && prev->parentWidget() == w->parentWidget())
            QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

} // namespace

TForm::TForm(const TFormSpec& layout, QWidget* owner)
    : QWidget(vcl::Prepared(owner), Qt::Window), outerWidth_(layout.width), outerHeight_(layout.height),
      laidOutClient_(layout.width, layout.height)
{
    setWindowTitle(QString::fromUtf8(layout.caption));
    setFont(vcl::WindowFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorOf(layout.color));
    setPalette(pal);
    setAutoFillBackground(true);
    move(layout.left, layout.top);
    resize(layout.width, layout.height);

    std::vector<std::pair<int, QWidget*>> tabOrder;
    // The table must list a parent before its children: AddControl finds the parent by object name
    // among the controls made so far, and throws if it is not there.
    for (const TControlSpec& c : layout.controls) {
        QWidget* w = AddControl(c);
        if (c.tabOrder >= 0)
            tabOrder.emplace_back(c.tabOrder, w);
        else if (c.cls == TControlClass::Label || c.cls == TControlClass::Image || c.cls == TControlClass::Panel)
            w->setFocusPolicy(Qt::NoFocus);
    }
    SetTabOrder(std::move(tabOrder));
    if (layout.statusBar)
        AddStatusBar();
    // A layout that stretches does not shrink below its size.
    if (!anchored_.empty())
        setMinimumSize(size());
}

QWidget* TForm::AddControl(const TControlSpec& c)
{
    QWidget* parent = c.parent ? findChild<QWidget*>(QString::fromLatin1(c.parent)) : this;
    if (!parent)
        throw Exception(QStringLiteral("Layout: %1 comes before its parent %2")
                            .arg(QLatin1String(c.name), QLatin1String(c.parent)));
    // Controls of a scroll box live in its client area, not in the box. The box is remembered so
    // that it can realign after each control it receives.
    auto* box = qobject_cast<TScrollBox*>(parent);
    if (box)
        parent = box->ClientArea();
    QWidget* w = NewControl(c, parent);
    w->setObjectName(QString::fromLatin1(c.name));
    if (c.hint)
        w->setToolTip(QString::fromUtf8(c.hint));
    if (c.font.family)
        w->setFont(FontOf(c.font));
    if (c.cls != TControlClass::TabSheet)
        w->setGeometry(c.left, c.top, c.width, c.height);
    // Comes after the caption, font and table geometry, since the size is measured from the first
    // two and replaces the size in the third.
    if (c.flags & AutoSize)
        w->adjustSize();
    // The geometry has to be final here, because an anchored control's current geometry is stored
    // as the base for all later moves.
    AlignOrAnchor(c, w, parent, box != nullptr);
    if (box)
        box->Realign();
    return w;
}

void TForm::AlignOrAnchor(const TControlSpec& c, QWidget* w, QWidget* parent, bool inScrollBox)
{
    if (c.flags & alClient) {
        // Fill the parent's client area and follow its size: the form and
        // a scroll box see to it themselves, other containers through an aligner.
        w->setGeometry(parent->rect());
        w->setProperty("alClient", true);
        // The property marks a container that already has an aligner, so several alClient controls
        // in it share one. The aligner is the container's child and is deleted with it.
        if (parent != this && !inScrollBox && !parent->property("clientAligner").toBool()) {
            parent->installEventFilter(new ClientAligner(parent));
            parent->setProperty("clientAligner", true);
        }
    } else if (c.anchors != 0 && c.anchors != (akLeft | akTop) && c.cls != TControlClass::TabSheet) {
        // Left and top together need no record: such a control stays where it was laid out. A
        // control with alClient never gets here, so its anchors have no effect.
        anchored_.push_back({w, c.parent ? parent : this, w->geometry(), c.anchors});
    }
}

TStatusBar* TForm::AddStatusBar()
{
    if (statusBar_)
        return statusBar_;
    statusBar_ = new TStatusBar(this);
    const int h = TStatusBar::PreferredHeight(font());
    statusBar_->setGeometry(0, height(), width(), h);
    // The outer height must include the bar, or FitOuterSize would later take the bar's room from
    // the client area. With a layout 300 high and a bar of 20, the window becomes 320 and the
    // client area stays 300.
    outerHeight_ += h;
    // Taller first: a minimum above the height would grow the window itself.
    const QSize grown(width(), height() + h);
    resize(grown);
    if (minimumHeight() > 0)
        setMinimumHeight(minimumHeight() + h);
    statusBar_->show();
    return statusBar_;
}

QRect TForm::ClientRect() const
{
    return statusBar_ ? QRect(0, 0, width(), std::max(0, height() - statusBar_->height())) : rect();
}

QSize TForm::Growth(const QWidget* container) const
{
    // Never negative: in a window smaller than its layout, anchored controls keep their laid-out
    // places and sizes.
    if (container == this)
        return (ClientRect().size() - laidOutClient_).expandedTo(QSize(0, 0));
    for (const Anchored& a : anchored_)
        if (a.control == container) {
            // A container grows only along an axis where it is anchored on both sides. If the form
            // has grown by 100 x 50, a panel with akLeft, akTop and akRight has grown by 100 x 0,
            // and its own children are moved by that.
            const QSize g = Growth(a.parent);
            return {(a.anchors & akLeft) && (a.anchors & akRight) ? g.width() : 0,
                    (a.anchors & akTop) && (a.anchors & akBottom) ? g.height() : 0};
        }
    // A tab sheet is the page area of its page control, which grows with it.
    if (qobject_cast<const TTabSheet*>(container) && container->parentWidget())
        if (auto* pages = qobject_cast<const TPageControl*>(container->parentWidget()->parentWidget()))
            return Growth(pages);
    return {0, 0};
}

void TForm::Realign()
{
    const QRect client = ClientRect();
    if (statusBar_)
        statusBar_->setGeometry(0, client.height(), width(), statusBar_->height());
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (vcl::IsClientAligned(child))
            child->setGeometry(client);
    for (const Anchored& a : anchored_) {
        const QSize g = Growth(a.parent);
        // Starts from the laid-out rectangle, not the current one, so repeated calls do not add
        // up. With a growth of 100, a control at x 300 and 75 wide moves to 400 if it has akRight
        // alone; with akLeft too it stays at 300 and becomes 175 wide.
        QRect r = a.laidOut;
        if (a.anchors & akRight) {
            if (a.anchors & akLeft)
                r.setWidth(r.width() + g.width());
            else
                r.translate(g.width(), 0);
        }
        if (a.anchors & akBottom) {
            if (a.anchors & akTop)
                r.setHeight(r.height() + g.height());
            else
                r.translate(0, g.height());
        }
        a.control->setGeometry(r);
    }
}

TForm::~TForm() = default;

void TForm::DoCreate()
{
    // CreateForm calls this after construction, with the form adopted and the caller's reference
    // set, so the handler can use both. It does not go through Dispatch: an exception reaches the
    // caller of CreateForm.
    if (OnCreate)
        OnCreate(this);
}

void TForm::ShowInFront()
{
    show();
    raise();
    activateWindow();
}

void TForm::FitOuterSize()
{
    // The layout gives outer sizes; once a window manager has framed the
    // window, take the frame off the client size. Without one there is no frame.
    if (fitted_)
        return;
    const QRect frame = frameGeometry();
    const int dw = frame.width() - width(), dh = frame.height() - height();
    // Without a frame fitted_ stays false, and the next activation tries again.
    if (dw > 0 || dh > 0) {
        const int bar = statusBar_ ? statusBar_->height() : 0;
        // Set before the resize, whose event runs Realign and reads it. For an outer size of 400 x
        // 320 with a bar of 20 and a frame of 8 x 30, the window becomes 392 x 290 and the
        // laid-out client 392 x 270.
        laidOutClient_ = QSize(outerWidth_ - dw, outerHeight_ - bar - dh);
        // The old minimum is the unframed size and would hold back the resize below, so it is
        // lowered first.
        if (!anchored_.empty())
            setMinimumSize(outerWidth_ - dw, outerHeight_ - dh);
        resize(outerWidth_ - dw, outerHeight_ - dh);
        fitted_ = true;
    }
}

bool TForm::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::WindowActivate:
        // Runs before OnActivate, so that the handler finds the window already fitted to its
        // frame.
        FitOuterSize();
        if (OnActivate && Application)
            Application->Dispatch([this] { OnActivate(this); });
        break;
    case QEvent::Resize:
        Realign();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void TForm::closeEvent(QCloseEvent* e)
{
    if (Application && Application->MainForm() == this) {
        // Closing the main window ends the program, viewers or not.
        e->accept();
        // Initialize turns off Qt's quitting on the last closed window, so the message loop has to
        // be ended here.
        QCoreApplication::quit();
        return;
    }
    // Closing a viewer only hides it.
    e->accept();
    // A form made by CreateForm stays owned by the application and can be shown again;
    // DestroyForms deletes it.
    hide();
}
