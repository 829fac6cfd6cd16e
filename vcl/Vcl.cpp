/*
 * Builds windows from layout tables on top of Qt widgets, and gives them their pictures, zooming
 * scroll boxes, open dialog and accessible descriptions. The form constructor turns table rows
 * into widgets, parents before children; clicks and activations then reach their handlers through
 * Dispatch, which shows the busy pointer and turns exceptions into a message. Scroll boxes and
 * images depend on each other: the box sets the zoom of its images, and an image that changes size
 * makes the box measure again. The dynamic property "alClient" is the mark shared by the code that
 * stretches a control over its container.
 */
#include "vcl/Vcl.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QSettings>
#include <QStyleOption>
#include <QTabBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Set by the TApplication constructor and cleared by its destructor. Code that may run without an
// application object, such as Box and the button's click, tests it first.
TApplication* Application = nullptr;

QFont WindowFont()
{
    // "MS Sans Serif", 8 pt at 96 dpi: the desktop's sans-serif, 11 pixels.
    // Its narrow letters are approached by the condensed face, so that the
    // captions fit the controls they were drawn for.
    QFont f(QStringLiteral("Sans Serif"));
    // If the desktop has no family of this name, the hint makes the font matcher choose another
    // sans-serif face.
    f.setStyleHint(QFont::SansSerif);
    // 8 pt at 96 dpi is 8 * 96 / 72 = 10.67 pixels, rounded to 11. A size in pixels stays the same
    // on screens of another dpi, as the pixel coordinates of the layouts do.
    f.setPixelSize(11);
    f.setStretch(QFont::SemiCondensed);
    return f;
}

namespace {

// A font without a family stands for the window font, whatever its pixelHeight says.
QFont FontOf(const TFontSpec& font)
{
    if (!font.family)
        return WindowFont();
    QFont f(QString::fromUtf8(font.family));
    f.setPixelSize(font.pixelHeight);
    return f;
}

// Buttons of the layouts are drawn for captions with a narrow margin
// ("Open image(O)" in 75 pixels); keep the text inside them.
class TightButtonStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_ButtonMargin)
            return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        // The caption gets the whole button less one pixel on each side. The form constructor
        // counts on this when it takes c.width - 2 as the room for a caption.
        if (element == SE_PushButtonContents)
            return option->rect.adjusted(1, 1, -1, -1);
        return QProxyStyle::subElementRect(element, option, widget);
    }
};

// Any value without a case of its own is treated like BtnFace and follows the application's
// palette.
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

// While a dialog or a message box waits for the user, the busy pointer of
// the handler that opened it is taken off, so that the program does not look
// hung; it comes back once the user has answered and the handler goes on.
class WaitingForUser {
public:
    // Override cursors form a stack, and handlers can nest, so the loop empties it from the top
    // until Qt reports none. The cursor is copied before the restore, which removes the one that
    // busy points to.
    WaitingForUser()
    {
        while (const QCursor* busy = QGuiApplication::overrideCursor()) {
            cursors_.push_back(*busy);
            QGuiApplication::restoreOverrideCursor();
        }
    }
    // Pushing in reverse rebuilds the stack as it was: B on top of A was saved as {B, A}, so A
    // goes back first and B last. The restore at the end of Dispatch then finds the cursor it set.
    ~WaitingForUser()
    {
        for (auto it = cursors_.rbegin(); it != cursors_.rend(); ++it)
            QGuiApplication::setOverrideCursor(*it);
    }
    // A copy would put the same cursors back twice, and the busy pointer would stay on for good.
    WaitingForUser(const WaitingForUser&) = delete;
    WaitingForUser& operator=(const WaitingForUser&) = delete;

private:
    std::vector<QCursor> cursors_;
};

// Runs its own event loop and returns once the user has answered. The title falls back to the
// application's name while there is no application object or its Title is empty.
void Box(QMessageBox::Icon icon, const QString& text)
{
    const QString title = Application && !Application->Title.isEmpty() ? Application->Title
                                                                       : QCoreApplication::applicationName();
    QMessageBox box(icon, title, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setObjectName(icon == QMessageBox::Critical ? QStringLiteral("ErrorBox") : QStringLiteral("MessageBox"));
    // Made just before the wait, so that the pointer is normal while the box is open; its
    // destructor brings the busy pointer back on return.
    WaitingForUser waiting;
    box.exec();
}

// --- what assistive technology sees ---------------------------------------------

// A tab of a page control. Qt's own reports every current tab as focused,
// whether or not the focus is on the tab bar.
class PageTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Stands for a position in the tab bar, not for a particular page: after tabs are moved or
    // removed, the same object describes whichever tab is at index_ now.
    PageTabAccessible(QTabBar* bar, int index) : bar_(bar), index_(index) {}
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    // Assistive technology can hold on to this object after the bar is gone or has fewer tabs. The
    // QPointer is null by then, or the index is out of range, and the methods that read the tab
    // check this first.
    bool isValid() const override { return bar_ && index_ < bar_->count(); }
    // A tab is not a QObject, so the interface can be found by its registered id but not through
    // an object.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return bar_ ? bar_->window()->windowHandle() : nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.selected = index_ == bar_->currentIndex();
        // Both conditions are needed: the current tab counts as focused while the bar itself has
        // the keyboard focus.
        s.focused = s.selected && bar_->hasFocus();
        s.disabled = !bar_->isTabEnabled(index_);
        s.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
        s.offscreen = s.invisible;
        return s;
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = bar_->tabRect(index_);
        // tabRect is relative to the bar, while assistive technology works in screen coordinates.
        return QRect(bar_->mapToGlobal(r.topLeft()), r.size());
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = bar_->accessibleTabName(index_);
            // An explicit accessible name wins. Otherwise the '&' that marks the shortcut letter
            // is taken out, so "&View" is read as "View".
            return name.isEmpty() ? QString(bar_->tabText(index_)).remove(QLatin1Char('&')) : name;
        }
        case QAccessible::Description:
            return bar_->tabToolTip(index_);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    int Index() const { return index_; }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Pressing a tab makes it current, as a click would; other action names are ignored.
        if (isValid() && name == pressAction())
            bar_->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> bar_;
    int index_;
};

// Makes the interface of a tab when it is first asked for, registers it with Qt and remembers its
// id, so that later requests for that index get the same object.
class PageTabsAccessible : public QAccessibleWidget {
public:
    explicit PageTabsAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    // The registered interfaces belong to Qt's cache, not to this object. They are deleted by id
    // here, or they would outlive the bar they describe.
    ~PageTabsAccessible() override
    {
        for (QAccessible::Id id : std::as_const(tabs_))
            QAccessible::deleteAccessibleInterface(id);
    }
    QTabBar* Bar() const { return static_cast<QTabBar*>(widget()); }
    int childCount() const override { return Bar()->count(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= Bar()->count())
            return nullptr;
        // value() gives 0 for an index not yet in the table, and 0 is not the id of a registered
        // interface, so this test covers both lookup and absence.
        if (const QAccessible::Id id = tabs_.value(index))
            return QAccessible::accessibleInterface(id);
        auto* tab = new PageTabAccessible(Bar(), index);
        // Registering hands the object to Qt's cache; the id kept here is what the destructor
        // needs to delete it.
        tabs_.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // The role and parent tests come before the cast below: they establish that the child is a
        // tab made by this object and hence a PageTabAccessible.
        if (!child || child->role() != QAccessible::PageTab || child->parent() != this)
            return -1;
        return static_cast<const PageTabAccessible*>(child)->Index();
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* tab = child(i); tab && tab->rect().contains(x, y))
                return tab;
        return nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        // The tab list takes the name of its current tab; with no tab current, Qt's own answer is
        // used.
        if (t == QAccessible::Name && Bar()->currentIndex() >= 0)
            return QString(Bar()->tabText(Bar()->currentIndex())).remove(QLatin1Char('&'));
        return QAccessibleWidget::text(t);
    }

private:
    // Tab index to registered id. Mutable because child() is const but fills the table on demand.
    mutable QHash<int, QAccessible::Id> tabs_;
};

// An image control: a graphic with a description of what it shows.
class ImageAccessible : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit ImageAccessible(TImage* image) : QAccessibleWidget(image, QAccessible::Graphic) {}
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The cast to the exact base matters: the result travels as void*, and with two base
        // classes the address of the image interface differs from that of the object.
        if (t == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString imageDescription() const override { return widget()->accessibleDescription(); }
    QSize imageSize() const override
    {
        // The size as seen: the zoomed picture, cut to the control when the picture is larger. A
        // picture of 800 x 600 in a control of 400 x 700 gives 400 x 600.
        return static_cast<TImage*>(widget())->ShownPictureSize().boundedTo(widget()->size());
    }
    QPoint imagePosition() const override { return widget()->mapToGlobal(QPoint(0, 0)); }
};

// A panel is a pane named by its caption (Qt tells a frame without a name).
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(TPanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}
    // An accessible name set on the panel goes before its caption.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<TPanel*>(widget())->Caption();
        return QAccessibleWidget::text(t);
    }
};

// Qt asks this for an interface when one is needed for an object. Null means that the object is
// none of ours, and Qt goes on to its own factories.
QAccessibleInterface* VclAccessibleFactory(const QString&, QObject* object)
{
    // A form is a window (a frame) named by its caption; Qt sees a plain widget.
    if (auto* form = qobject_cast<TForm*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    if (auto* image = qobject_cast<TImage*>(object))
        return new ImageAccessible(image);
    if (auto* panel = qobject_cast<TPanel*>(object))
        return new PanelAccessible(panel);
    // Limited to the tab bar inside a TPageControl; other tab bars keep Qt's interface.
    if (auto* bar = qobject_cast<QTabBar*>(object); bar && qobject_cast<TPageControl*>(bar->parentWidget()))
        return new PageTabsAccessible(bar);
    return nullptr;
}

// Before the first control is made, so that no interface of Qt's is cached for it.
void InstallAccessibility()
{
    // Initialising a static local runs the lambda once, however many controls are made.
    static const bool installed = [] {
        QAccessible::installFactory(VclAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Used on the parent argument in constructors' initializer lists, which makes the factory known
// before the QWidget base is built. A call in the constructor's body would come after it.
template <class T> T* Prepared(T* parent)
{
    InstallAccessibility();
    return parent;
}

// Keeps the controls with alClient of a container at its size.
class ClientAligner : public QObject {
public:
    using QObject::QObject;
    // A container has its new size by the time it receives the Resize event, so rect() can be used
    // here. Direct children are enough, since a nested container has an aligner of its own if it
    // needs one.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Resize)
            for (QWidget* child : watched->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (child->property("alClient").toBool())
                    child->setGeometry(static_cast<QWidget*>(watched)->rect());
        // The event is watched, not consumed; the container still handles it.
        return false;
    }
};

// Built at the first call rather than at program start, so a loader can also be registered from
// another file's static initialiser.
TPictureLoader& Loader()
{
    static TPictureLoader loader;
    return loader;
}

} // namespace

void ShowMessage(const QString& text)
{
    Box(QMessageBox::Information, text);
}

// --- pictures, canvases, bitmaps ------------------------------------------

void TPicture::RegisterLoader(TPictureLoader loader)
{
    Loader() = std::move(loader);
}

// The loader runs before the assignment, so if it throws, the picture keeps its former image.
void TPicture::LoadFromFile(const std::string& fileName)
{
    if (!Loader())
        throw Exception(QStringLiteral("No picture loader is registered."));
    image_ = Loader()(fileName);
}

// Brings the image to four bytes per pixel, the layout that Pixel and Draw work on. An image
// already in that format is shared, not converted.
void TPicture::Assign(const QImage& image)
{
    image_ = image.format() == QImage::Format_RGBX8888 ? image : image.convertToFormat(QImage::Format_RGBX8888);
}

// Outside the surface the answer is 0, the same as for a black pixel. Asking for the surface may
// itself create it, as TImage::Surface does for an empty picture.
TColor TCanvas::Pixel(int x, int y) const
{
    const QImage& img = surface_();
    if (x < 0 || y < 0 || x >= img.width() || y >= img.height())
        return 0;
    // The bytes lie as red, green, blue, filler, which a little-endian machine reads as a TColor
    // with red in bits 0-7; the mask clears the filler byte.
    return reinterpret_cast<const TColor*>(img.constScanLine(y))[x] & 0xFFFFFFu;
}

// Copies the bitmap onto the surface with its top left corner at (x, y), enlarging the surface to
// the right and downwards where the bitmap sticks out. A null bitmap or a negative position draws
// nothing and notifies nobody.
void TCanvas::Draw(int x, int y, const TBitmap& bitmap)
{
    QImage& img = surface_();
    const QImage& src = bitmap.Image();
    if (src.isNull() || x < 0 || y < 0)
        return;
    // Calls the change callback from a destructor, so it runs after the pixels are in place, and
    // also when enlarging fails. A canvas without a callback skips it.
    struct Changed {
        const std::function<void()>& changed;
        ~Changed()
        {
            if (changed)
                changed();
        }
    } notify{changed_};
    // A 30 x 30 bitmap drawn at (90, 10) on a surface of 100 x 50 needs max(100, 120) by max(50,
    // 40), so the surface becomes 120 x 50.
    const int needW = std::max(img.width(), x + src.width());
    const int needH = std::max(img.height(), y + src.height());
    if (needW != img.width() || needH != img.height()) {
        QImage grown(needW, needH, QImage::Format_RGBX8888);
        if (grown.isNull())
            throw std::bad_alloc();
        grown.fill(Qt::white);
        // Row by row, because rows of the two images differ in length once the width has grown.
        // The area not covered by the old picture stays white.
        for (int row = 0; row < img.height(); ++row)
            std::memcpy(grown.scanLine(row), img.constScanLine(row), std::size_t(img.width()) * 4);
        // Swapped in when complete: a failed allocation above leaves the old surface as it was.
        img.swap(grown);
    }
    for (int row = 0; row < src.height(); ++row)
        std::memcpy(img.scanLine(y + row) + std::size_t(x) * 4, src.constScanLine(row), std::size_t(src.width()) * 4);
}

// The canvas asks for image_ at each use instead of keeping a pointer to its pixels, so it goes on
// working after SetSize has swapped in another image.
TBitmap::TBitmap() : canvas_([this]() -> QImage& { return image_; }) {}

// A real change of size discards the old pixels and starts with a white image; asking for the
// present size keeps them. Negative sizes count as 0.
void TBitmap::SetSize(int width, int height)
{
    if (width == width_ && height == height_)
        return;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // A bitmap with no area holds no pixels, but keeps its other dimension.
    if (width_ == 0 || height_ == 0) {
        image_ = QImage();
        return;
    }
    QImage img(width, height, QImage::Format_RGBX8888);
    if (img.isNull())
        throw std::bad_alloc();
    img.fill(Qt::white);
    image_.swap(img);
}

// --- forms ------------------------------------------------------------------

TForm::TForm(const TFormSpec& layout, QWidget* owner)
    : QWidget(Prepared(owner), Qt::Window), outerWidth_(layout.width), outerHeight_(layout.height)
{
    setWindowTitle(QString::fromUtf8(layout.caption));
    setFont(WindowFont());
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorOf(layout.color));
    setPalette(pal);
    setAutoFillBackground(true);
    move(layout.left, layout.top);
    // An outer size given to the client area for the time being; FitOuterSize corrects it once the
    // frame's thickness is known.
    resize(layout.width, layout.height);

    std::vector<std::pair<int, QWidget*>> tabOrder;
    for (const TControlSpec& c : layout.controls) {
        // Looks among the widgets made so far, at any depth, so a row has to come after its
        // parent's row, and a name used as a parent should occur once in the form.
        QWidget* parent = c.parent ? findChild<QWidget*>(QString::fromLatin1(c.parent)) : this;
        if (!parent)
            throw Exception(QStringLiteral("Layout: %1 comes before its parent %2")
                                .arg(QLatin1String(c.name), QLatin1String(c.parent)));
        // Controls of a scroll box go into its client area, the widget that moves when the box
        // scrolls. box stays set for the rest of the row and marks this case below.
        auto* box = qobject_cast<TScrollBox*>(parent);
        if (box)
            parent = box->ClientArea();
        const QString caption = c.caption ? QString::fromUtf8(c.caption) : QString();
        QWidget* w = nullptr;
        switch (c.cls) {
        case TControlClass::PageControl:
            w = new TPageControl(parent);
            break;
        case TControlClass::TabSheet: {
            // The parent of a sheet has to be a page control. addTab takes the sheet over and
            // gives it its place, which is why the sheet gets no geometry further down.
            auto* pages = qobject_cast<TPageControl*>(parent);
            auto* sheet = new TTabSheet(pages);
            pages->addTab(sheet, caption);
            // Repeated for each sheet, so that the first one is in front however many follow.
            pages->setCurrentIndex(0);
            w = sheet;
            break;
        }
        case TControlClass::Label: {
            auto* l = new TLabel(parent);
            l->setText(caption);
            w = l;
            break;
        }
        case TControlClass::Button: {
            auto* b = new TButton(parent);
            b->setText(caption);
            // A caption a little wider than its button in this font is drawn
            // with its letters closer together rather than cut off.
            const int room = c.width - 2;
            const int need = QFontMetrics(WindowFont()).horizontalAdvance(caption);
            if (need > room) {
                QFont f = WindowFont();
                // For a button 75 wide, room is 73: a caption that needs 80 gets 100 * 73 / 80 =
                // 91.25 percent spacing. One that needs 90 would get 81.1 and stops at 90, below
                // which the letters would run together.
                f.setLetterSpacing(QFont::PercentageSpacing, std::max(90.0, 100.0 * room / need));
                b->setFont(f);
            }
            w = b;
            break;
        }
        case TControlClass::Memo:
            w = new TMemo(parent);
            break;
        case TControlClass::RadioButton: {
            auto* r = new TRadioButton(parent);
            r->setText(caption);
            r->setChecked(c.flags & Checked);
            w = r;
            break;
        }
        case TControlClass::Panel: {
            auto* p = new TPanel(parent);
            p->SetCaption(caption);
            w = p;
            break;
        }
        case TControlClass::Image:
            w = new TImage(parent);
            break;
        case TControlClass::ScrollBox:
            w = new TScrollBox(parent);
            break;
        }
        // Later rows find their parent by this name, so it has to be set before the next row is
        // read.
        w->setObjectName(QString::fromLatin1(c.name));
        // A font from the table replaces one set above or in the control's constructor, such as
        // the memo's fixed-pitch font or a button's tightened one. Without one, the control keeps
        // what it has.
        if (c.font.family)
            w->setFont(FontOf(c.font));
        if (c.cls != TControlClass::TabSheet)
            w->setGeometry(c.left, c.top, c.width, c.height);
        // Comes after text, font and geometry: adjustSize measures the first two and overrides the
        // size given by the third.
        if (c.flags & AutoSize)
            w->adjustSize();
        if (c.flags & alClient) {
            // Fill the parent's client area and follow its size: the form and
            // a scroll box see to it themselves, other containers through an aligner.
            w->setGeometry(parent->rect());
            // Read by TForm::event, ClientAligner, TScrollBox::Realign and TImage, which leave the
            // size of such a control to its container.
            w->setProperty("alClient", true);
            // The second property records that this parent already has an aligner, so several
            // stretched children share one.
            if (parent != this && !box && !parent->property("clientAligner").toBool()) {
                // The aligner is a child of the widget it watches and is deleted with it.
                parent->installEventFilter(new ClientAligner(parent));
                parent->setProperty("clientAligner", true);
            }
        }
        // Comes after the geometry and the alClient mark, both of which Realign reads to work out
        // how far the box has to scroll.
        if (box)
            box->Realign();
        if (c.tabOrder >= 0)
            tabOrder.emplace_back(c.tabOrder, w);
        else if (c.cls == TControlClass::Label || c.cls == TControlClass::Image || c.cls == TControlClass::Panel)
            w->setFocusPolicy(Qt::NoFocus);
    }
    // Tab order within each parent, as the table numbers it.
    std::stable_sort(tabOrder.begin(), tabOrder.end(), [](const auto& a, const auto& b) {
        return a.second->parentWidget() == b.second->parentWidget() ? a.first < b.first : false;
    });
    // The control before this one in the sorted list. A link is made when both have the same
    // parent; page controls are left out and do not become prev.
    QWidget* prev = nullptr;
    for (auto& [order, w] : tabOrder) {
        if (qobject_cast<TPageControl*>(w))
            continue;
        if (prev && prev->parentWidget() == w->parentWidget())
            QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

TForm::~TForm() = default;

// Runs the handler directly, not through Dispatch, so an exception from it reaches the caller and
// no busy pointer is shown.
void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

// show() alone would leave a window that is already open behind the others.
void TForm::Show()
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
    // With a layout of 640 x 480 and a frame that adds 8 and 27 pixels, the client area becomes
    // 632 x 453. While no frame is reported both differences are 0, and the next activation tries
    // again.
    const QRect frame = frameGeometry();
    const int dw = frame.width() - width(), dh = frame.height() - height();
    if (dw > 0 || dh > 0) {
        resize(outerWidth_ - dw, outerHeight_ - dh);
        // Done once, so that a size the user chooses later is not undone by the next activation.
        fitted_ = true;
    }
}

bool TForm::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::WindowActivate:
        FitOuterSize();
        // Dispatch keeps an exception from the handler out of Qt's event loop. Without an
        // application object the handler is not called.
        if (OnActivate && Application)
            Application->Dispatch([this] { OnActivate(this); });
        break;
    case QEvent::Resize:
        // The form does for its own stretched children what ClientAligner does for other
        // containers.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->property("alClient").toBool())
                child->setGeometry(rect());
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
        // Initialize turns off quitting with the last window, so the program has to be ended
        // explicitly here.
        QCoreApplication::quit();
        return;
    }
    // Closing a viewer only hides it.
    e->accept();
    hide();
}

// --- controls ---------------------------------------------------------------

void TLabel::SetCaption(const QString& caption)
{
    setText(caption);
    // setText changes the text but not the label's size; without this a longer caption would be
    // cut off.
    adjustSize();
}

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    // OnClick is looked up at the moment of the click, so it can be assigned or replaced after the
    // button is made. Through Dispatch the handler gets the busy pointer and its exceptions are
    // reported; with no application object it runs bare.
    connect(this, &QPushButton::clicked, this, [this] {
        if (!OnClick)
            return;
        if (Application)
            Application->Dispatch([this] { OnClick(this); });
        else
            OnClick(this);
    });
}

TMemo::TMemo(QWidget* parent) : vcl::MemoView(parent), lines_(this)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A fixed-pitch font keeps the columns of a table in line.
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(12);
    setFont(f);
}

// A failure is thrown rather than returned; in a handler run by Dispatch it ends that handler and
// is reported there.
void TStrings::LoadFromFile(const QString& fileName)
{
    // The file's text replaces the memo's in one step; CR LF ends lines.
    if (!memo_->LoadFile(fileName))
        throw Exception(QStringLiteral("Cannot open file %1").arg(fileName));
}

void TStrings::SetText(std::string text)
{
    memo_->SetText(std::move(text));
}

QString TStrings::Text() const
{
    return memo_->PlainText();
}

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::SetCaption(const QString& c)
{
    caption_ = c;
    // The caption is painted by hand in paintEvent, so nothing would redraw it without this.
    update();
}

void TPanel::paintEvent(QPaintEvent* e)
{
    // The frame and background go first, so that the caption lies on top of them.
    QFrame::paintEvent(e);
    QPainter p(this);
    p.drawText(rect(), Qt::AlignCenter, caption_);
}

TPageControl::TPageControl(QWidget* parent) : QTabWidget(Prepared(parent)) {}

// --- scroll boxes and images ---------------------------------------------------

TScrollBox::TScrollBox(QWidget* parent) : QAbstractScrollArea(Prepared(parent)), client_(new QWidget(viewport()))
{
    // The nesting is box, viewport, client area, controls. TImage::Resized climbs the same chain
    // to find its box, so a change here has to be made there too.
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // The parent shows through wherever no control covers it.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    client_->setObjectName(QStringLiteral("ClientArea"));
    client_->setAutoFillBackground(false);
    // The pixels moved by one arrow key press, and the unit for one line of the wheel.
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    // Bars start hidden and Realign alone switches them, since it weighs the room that one bar
    // takes from the other direction.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

double TScrollBox::Zoom() const
{
    // Two to the power of the step: step 2 gives 4, step 0 gives 1 and step -1 gives 0.5. Scales
    // are therefore whole factors or one over a whole factor, as the painting of images expects.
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
    // Counts nested calls. The outer call enters at 0, the one caused by a bar appearing at 1, and
    // a third is turned away above, which ends the recursion.
    ++realigning_;
    QSize need(0, 0);
    for (QWidget* w : client_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A stretched image counts with its zoomed picture, not its own size: that size comes from
        // the client area, so measuring it would keep the area from ever shrinking. Other
        // stretched controls ask for no room.
        if (w->property("alClient").toBool()) {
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
    // Contents of 295 x 250 in a box of 300 x 200 with bars 15 thick: down is true at once, and
    // the upright bar leaves 285 < 295, so across becomes true as well. The view is then 285 x
    // 185, with ranges of 10 and 65.
    down = down || (across && need.height() > most.height() - barHeight);
    across = across || (down && need.width() > most.width() - barWidth);
    const QSize view(std::max(0, most.width() - (down ? barWidth : 0)),
                     std::max(0, most.height() - (across ? barHeight : 0)));
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setPageStep(std::max(1, view.width()));
    v->setPageStep(std::max(1, view.height()));
    // Setting a range also pulls the value back inside it, so the ranges come before the client
    // area is placed by those values.
    h->setRange(0, std::max(0, need.width() - view.width()));
    v->setRange(0, std::max(0, need.height() - view.height()));
    // At least as large as the view, so that stretched controls fill the box even when their
    // contents are small. It is shifted left and up by the scroll position.
    client_->setGeometry(-h->value(), -v->value(), std::max(need.width(), view.width()),
                         std::max(need.height(), view.height()));
    for (QWidget* w : client_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->property("alClient").toBool())
            w->setGeometry(client_->rect());
    // Left to the end because a change of policy can resize the viewport and re-enter this method;
    // by then the geometry is set.
    setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(down ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    --realigning_;
}

// Zooms by powers of two while the picture point at anchor, given in viewport coordinates, stays
// where it is as far as the scroll ranges allow. A step beyond the limits is clamped, and if that
// changes nothing the view is left alone.
void TScrollBox::SetZoomStep(int step, QPoint anchor)
{
    step = std::clamp(step, MinZoomStep, MaxZoomStep);
    if (step == zoomStep_)
        return;
    const double ratio = std::ldexp(1.0, step - zoomStep_);
    // With the anchor at (100, 50), scrolled by (200, 0) and zooming in one step, the point (300,
    // 50) moves to (600, 100); scrolling to (500, 50) brings it back under the anchor.
    const QPointF under = QPointF(anchor + ScrollPosition()) * ratio;
    // Set before the loop, since Zoom() computes the new factor from it.
    zoomStep_ = step;
    for (TImage* image : client_->findChildren<TImage*>(QString(), Qt::FindDirectChildrenOnly))
        image->SetZoom(Zoom());
    // The ranges must fit the new size before ScrollTo, or the old ones would clamp the position.
    Realign();
    ScrollTo((under - QPointF(anchor)).toPoint());
}

QPoint TScrollBox::ZoomAnchor() const
{
    // The point under the pointer, when it is over the pictures; otherwise
    // the middle of what is seen of them.
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    // Being inside the rectangle is not enough: another window may cover the box there, which
    // underMouse() rules out.
    if (viewport()->rect().contains(pointer) && viewport()->underMouse())
        return pointer;
    // The children's rectangle is in client coordinates; adding the client area's position brings
    // it into those of the viewport, where it is cut to the visible part.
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
    // Places the client area from the bars' values instead of shifting it by the deltas passed in,
    // so it agrees with Realign and no error builds up.
    client_->move(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

void TScrollBox::wheelEvent(QWheelEvent* e)
{
    QPoint delta = e->angleDelta();
    if (e->modifiers() & Qt::ControlModifier) {
        // Fine-grained wheels and touchpads send parts of a notch, which is 120 units. They are
        // summed until a notch is full: three events of 40 make one step.
        wheelZoom_ += delta.y() != 0 ? delta.y() : delta.x();
        const int steps = wheelZoom_ / 120;
        // The remainder keeps its sign, as the division rounds towards zero: -150 gives one step
        // out and leaves -30 for next time.
        wheelZoom_ -= steps * 120;
        if (steps != 0)
            SetZoomStep(zoomStep_ + steps, e->position().toPoint());
        e->accept();
        return;
    }
    // Shift turns an upright wheel sideways. Where the system has already swapped the axes, x is
    // not 0 and the delta stays as it is.
    if ((e->modifiers() & Qt::ShiftModifier) && delta.x() == 0)
        delta = QPoint(delta.y(), 0);
    const double lines = QApplication::wheelScrollLines() / 120.0;
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // One notch with 3 lines per notch moves 120 * 3 / 120 * 20 = 60 pixels. The sign is reversed
    // because a positive delta means towards the start.
    h->setValue(h->value() - int(std::lround(delta.x() * lines * h->singleStep())));
    v->setValue(v->value() - int(std::lround(delta.y() * lines * v->singleStep())));
    e->accept();
}

namespace {

// Ctrl++ (also Ctrl+= and the keypad's +), Ctrl+- and Ctrl+0: +1, -1, or 0 for 1:1.
std::optional<int> ZoomKey(const QKeyEvent* e)
{
    // Shift is ignored because '+' needs it on many keyboards, and with it '-' and '0' can arrive
    // as '_' and ')', hence the paired cases below. Other combinations are compared with the
    // platform's own zoom keys.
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
    // The test is whether there is a value, not whether it is nonzero: a 0 inside the optional is
    // the request for 1:1 and goes to step 0, while the others are added to the current step.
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
        // Keys not used here go to the base class without being accepted by this method, and the
        // return skips the accept below.
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    e->accept();
}

bool TScrollBox::event(QEvent* e)
{
    // The zoom keys belong to the viewer, not to a shortcut of the window.
    if (e->type() == QEvent::ShortcutOverride && ZoomKey(static_cast<QKeyEvent*>(e))) {
        // Accepting this query tells Qt to deliver the key as an ordinary press, which then
        // reaches keyPressEvent, instead of triggering a shortcut.
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

// The canvas gets two callbacks: one supplies the pixels when it reads or draws, the other runs
// after drawing, when the picture may have grown and the scroll box has to follow.
TImage::TImage(QWidget* parent)
    : QWidget(Prepared(parent)), canvas_([this]() -> QImage& { return Surface(); }, [this] { Resized(); })
{
}

// An empty picture becomes a white one of the control's unzoomed size, at least 1 x 1, the first
// time the canvas needs it, even for reading.
QImage& TImage::Surface()
{
    QImage& img = picture_.Image();
    if (img.isNull()) {
        QImage white(std::max(Width(), 1), std::max(Height(), 1), QImage::Format_RGBX8888);
        if (white.isNull())
            throw std::bad_alloc();
        white.fill(Qt::white);
        img.swap(white);
    }
    // The caller may write through the reference after this returns. The repaint is merely queued,
    // so it shows what was written.
    update();
    return img;
}

// At 1:1 the widget's own width is the true one; under any other zoom the widget is scaled, and
// size_ holds the unzoomed size.
int TImage::Width() const
{
    return zoom_ == 1 ? width() : size_.width();
}

int TImage::Height() const
{
    return zoom_ == 1 ? height() : size_.height();
}

void TImage::SetWidth(int w)
{
    size_ = QSize(w, Height());
    // A stretched image remembers the new size but leaves its geometry to the container.
    if (!property("alClient").toBool())
        resize(Scaled(size_));
    Resized();
}

void TImage::SetHeight(int h)
{
    size_ = QSize(Width(), h);
    if (!property("alClient").toBool())
        resize(Scaled(size_));
    Resized();
}

// From picture pixels to screen pixels. At zoom 0.25, k is 4 and a width of 10 becomes (10 + 3) /
// 4 = 3: two full squares and one cut off.
QSize TImage::Scaled(QSize size) const
{
    if (zoom_ >= 1) {
        const int k = int(zoom_);
        return {size.width() * k, size.height() * k};
    }
    // Reduced: a square cut off at the edge still shows as a pixel.
    const int k = int(std::lround(1 / zoom_));
    return {(size.width() + k - 1) / k, (size.height() + k - 1) / k};
}

QSize TImage::ShownPictureSize() const
{
    return picture_.Empty() ? QSize(0, 0) : Scaled(picture_.Image().size());
}

void TImage::SetZoom(double zoom)
{
    if (zoom == zoom_)
        return;
    // Until now the widget itself held the unzoomed size. It has to be saved before zoom_ changes
    // and the widget is resized, or returning to 1:1 could not restore it.
    if (zoom_ == 1)
        size_ = size();
    zoom_ = zoom;
    if (!property("alClient").toBool())
        resize(Scaled(size_));
    update();
    Resized();
}

void TImage::PictureChanged()
{
    update();
    // The new picture may differ in size while the control does not, so the scroll box has to
    // measure again.
    Resized();
}

void TImage::SetDescription(const QString& description)
{
    setAccessibleDescription(description);
}

void TImage::Resized()
{
    update();
    // In a scroll box an image lives in the client area, in the viewport.
    QWidget* client = parentWidget();
    QWidget* viewport = client ? client->parentWidget() : nullptr;
    auto* box = viewport ? qobject_cast<TScrollBox*>(viewport->parentWidget()) : nullptr;
    // The last comparison makes sure that this image sits in the box's client area and not in some
    // other child of its viewport. Outside a scroll box the repaint is enough.
    if (box && box->ClientArea() == client)
        box->Realign();
}

void TImage::paintEvent(QPaintEvent* e)
{
    // Reads the picture directly: going through Surface() would create an image where there is
    // none and ask for another repaint from within each paint.
    const QImage& img = picture_.Image();
    if (img.isNull())
        return;
    QPainter p(this);
    const QRect r = e->rect() & QRect(QPoint(0, 0), Scaled(img.size()));
    if (r.isEmpty())
        return;
    if (zoom_ == 1) {
        p.drawImage(r.topLeft(), img, r);
    } else if (zoom_ > 1) {
        // Each picture pixel as a k x k square: an integer scale, no smoothing.
        const int k = int(zoom_);
        // QRect's right and bottom are inclusive, so dividing them gives the last picture pixel
        // touched. With k = 4, screen columns 5 to 14 need pixels 1 to 3, drawn whole over columns
        // 4 to 15.
        const QRect from(QPoint(r.left() / k, r.top() / k), QPoint(r.right() / k, r.bottom() / k));
        p.drawImage(QRect(from.topLeft() * k, from.size() * k), img, from);
    } else {
        // One pixel of each k x k square, the one at its middle (or the last
        // one of a square cut off at the edge).
        const int k = int(std::lround(1 / zoom_));
        // The loop below copies pixels as 32-bit units, so an image of another depth is converted
        // first.
        const QImage source = img.depth() == 32 ? img : img.convertToFormat(QImage::Format_RGBX8888);
        // As large as the area to repaint, not the whole picture, which keeps scrolling a large
        // reduced picture cheap.
        QImage part(r.size(), source.format());
        if (part.isNull())
            return;
        for (int y = 0; y < r.height(); ++y) {
            // With k = 4, row 2 takes picture row 2 * 4 + 2 = 10; in a picture 10 rows high that
            // is past the end, so the last row, 9, is used.
            const int sy = std::min(source.height() - 1, (r.top() + y) * k + k / 2);
            const auto* in = reinterpret_cast<const std::uint32_t*>(source.constScanLine(sy));
            auto* out = reinterpret_cast<std::uint32_t*>(part.scanLine(y));
            for (int x = 0; x < r.width(); ++x)
                out[x] = in[std::min(source.width() - 1, (r.left() + x) * k + k / 2)];
        }
        p.drawImage(r.topLeft(), part);
    }
}

// --- the open dialog ---------------------------------------------------------

namespace {

// The bytes the system names `path` by. The dialog speaks QString, in which a
// name that is not UTF-8 has lost its bytes (each shows as U+FFFD): such a
// part of the path is found again in its folder, as the one entry that shows
// as that name.
std::string SystemBytesOf(const QString& path)
{
    // An absolute path starts with an empty part, which adds nothing; the slash before the next
    // part then restores the root.
    const QStringList parts = path.split(QLatin1Char('/'));
    std::string resolved;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            resolved += '/';
        const QString& part = parts[i];
        const std::string plain = QFile::encodeName(part).toStdString();
        struct stat st {};
        // A part without the replacement character needs no search. One that has it may really
        // contain that character, so the name is tried as it stands; lstat also finds a link whose
        // target is missing.
        if (!part.contains(QChar::ReplacementCharacter) || ::lstat((resolved + plain).c_str(), &st) == 0) {
            resolved += plain;
            continue;
        }
        std::string found;
        int matches = 0;
        // resolved holds the parts already found, in system bytes, so the right folder is opened
        // even if its own name was not UTF-8. It is empty at the start of a relative path, which
        // means the current folder.
        if (DIR* folder = ::opendir(resolved.empty() ? "." : resolved.c_str())) {
            while (const dirent* entry = ::readdir(folder))
                if (QFile::decodeName(entry->d_name) == part) {
                    // Copied at once, as the next readdir may overwrite the entry.
                    found = entry->d_name;
                    ++matches;
                }
            ::closedir(folder);
        }
        // No entry, or several that show alike: the name as typed, which the
        // open then reports.
        resolved += matches == 1 ? found : plain;
    }
    return resolved;
}

} // namespace

// Returns true with fileName_ set when a file was chosen. On cancel it returns false and leaves
// both fileName_ and the current folder unchanged.
bool TOpenDialog::Execute()
{
    // "Name|*.a;*.b|..." -> Qt's "Name (*.a *.b);;..."; patterns match any case.
    QStringList filters;
    const QStringList parts = Filter.split(QLatin1Char('|'));
    // Steps over pairs of name and patterns; a last name without patterns is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pat : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString any;
            // Letters become two-letter sets and other characters stay, so "*.bmp" turns into
            // "*.[bB][mM][pP]".
            for (QChar ch : pat)
                any += ch.isLetter() ? QStringLiteral("[%1%2]").arg(ch.toLower(), ch.toUpper()) : QString(ch);
            patterns << any;
        }
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    QWidget* owner = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(owner ? owner->window() : nullptr);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name is accepted as it stands, like the platform dialog without
    // "file must exist": the open step reports a file that is not there.
    dialog.setFileMode(QFileDialog::AnyFile);
    // Follows the folder left current by the previous choice, so the dialog reopens where the last
    // file was.
    dialog.setDirectory(QDir::current());
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    {
        // No busy pointer while the dialog waits; once it is answered the
        // handler's work goes on under the busy pointer again.
        WaitingForUser waiting;
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
    }
    const QString chosen = dialog.selectedFiles().constFirst();
    fileName_ = SystemBytesOf(chosen);
    // Confirming leaves the chosen file's folder as the current folder.
    const auto slash = fileName_.find_last_of('/');
    // "/pics/a.bmp" gives "/pics", while "/a.bmp" gives "/", since cutting at position 0 would
    // leave nothing.
    const std::string folder = slash == std::string::npos ? "." : fileName_.substr(0, slash == 0 ? 1 : slash);
    // chdir takes the raw bytes, so it also enters folders whose names are not UTF-8; Qt's call is
    // the fallback. The change holds for the whole process, and later relative paths start from
    // there.
    if (::chdir(folder.c_str()) != 0)
        QDir::setCurrent(QFileInfo(chosen).absolutePath());
    return true;
}

// --- the application ---------------------------------------------------------

TApplication::TApplication()
{
    Application = this;
}

TApplication::~TApplication()
{
    // The forms go while Application is still set, as code that runs during their destruction may
    // use it.
    DestroyForms();
    // Left alone if another application object has taken the place since.
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    // Viewers are hidden when closed, and the program must not end because no window is visible;
    // closing the main form quits explicitly.
    QApplication::setQuitOnLastWindowClosed(false);
    // Settings that Qt stores per user, such as the state of its file dialog, go to a temporary
    // folder that is removed along with settings_. A second call keeps the same folder.
    if (!settings_) {
        settings_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_->path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
    }
    QApplication::setFont(WindowFont());
    // The test prevents a second wrapping. The new style is built from the current one's name, not
    // its pointer, because setStyle disposes of the style it replaces.
    if (!dynamic_cast<TightButtonStyle*>(QApplication::style()))
        QApplication::setStyle(new TightButtonStyle(QApplication::style()->name()));
}

// Takes ownership. The order of adoption counts, since DestroyForms works backwards from the last.
void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    forms_.push_back(std::move(form));
}

// Pops forms singly because clear() does not promise an order of destruction.
void TApplication::DestroyForms()
{
    // Last created first: the viewers go before the main window.
    while (!forms_.empty())
        forms_.pop_back();
}

// Returns when the event loop is told to quit, or at once if there is no main form.
void TApplication::Run()
{
    if (TForm* main = MainForm()) {
        main->Show();
        QApplication::exec();
    }
}

void TApplication::ShowException(const std::exception& e)
{
    QString text = QString::fromStdString(e.what());
    // The library's text for a failed allocation says little to a user, so it is replaced.
    if (dynamic_cast<const std::bad_alloc*>(&e))
        text = QStringLiteral("Out of memory: there is not enough memory for this operation.");
    Box(QMessageBox::Critical, text);
}

// Runs a handler under the busy pointer and reports what it throws, so that exceptions do not
// travel into Qt's event loop. Calls can nest; each adds one cursor and takes one off.
void TApplication::Dispatch(const std::function<void()>& handler)
{
    struct BusyCursor {
        BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
        ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    };
    // An OnException handler replaces the standard error box; it is not called in addition to it.
    const auto report = [this](const std::exception& e) {
        if (OnException)
            OnException(this, e);
        else
            ShowException(e);
    };
    try {
        // Declared inside the try block, so the busy pointer is gone before a catch clause reports
        // the error.
        BusyCursor busy;
        handler();
    } catch (const std::exception& e) {
        report(e);
    } catch (...) {
        // Something thrown that is not a std::exception carries no readable message, so it is
        // reported with an empty one.
        report(Exception(QString()));
    }
}
