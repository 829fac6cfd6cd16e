// What assistive technology sees of the controls where Qt's own view falls
// short: forms as windows, images as graphics with a description, panels
// named by their captions, status lines by their text, and the tabs of a
// page control.
#include "vcl/Controls.h"
#include "vcl/Forms.h"
#include "vcl/Image.h"
#include "vcl/Private.h"
#include "vcl/StatusBar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTabBar>

#include <utility>

namespace {

// A tab of a page control. Qt's own reports every current tab as focused,
// whether or not the focus is on the tab bar.
class PageTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PageTabAccessible(QTabBar* bar, int index) : bar_(bar), index_(index) {}
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    bool isValid() const override { return bar_ && index_ < bar_->count(); }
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
        return QRect(bar_->mapToGlobal(r.topLeft()), r.size());
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = bar_->accessibleTabName(index_);
            return name.isEmpty() ? vcl::WithoutMnemonic(bar_->tabText(index_)) : name;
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
        if (isValid() && name == pressAction())
            bar_->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> bar_;
    int index_;
};

class PageTabsAccessible : public QAccessibleWidget {
public:
    explicit PageTabsAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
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
        if (const QAccessible::Id id = tabs_.value(index))
            return QAccessible::accessibleInterface(id);
        auto* tab = new PageTabAccessible(Bar(), index);
        tabs_.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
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
        if (t == QAccessible::Name && Bar()->currentIndex() >= 0)
            return vcl::WithoutMnemonic(Bar()->tabText(Bar()->currentIndex()));
        return QAccessibleWidget::text(t);
    }

private:
    mutable QHash<int, QAccessible::Id> tabs_;
};

// Opens the context menu of `widget` (the one its ancestors give it when
// it has none) as the menu key does. Qt tells assistive technology of no
// such action for a widget, so that a screen reader cannot reach a menu
// that only the pointer or the menu key opens.
void ShowContextMenu(QWidget* widget)
{
    const QPoint at = widget->rect().center();
    QContextMenuEvent e(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &e);
}

QStringList WithShowMenu(QStringList names)
{
    names.prepend(QAccessibleActionInterface::showMenuAction());
    return names;
}

// A widget drawn by Qt whose menu is offered (vcl::OffersContextMenu).
class MenuGraphicAccessible : public QAccessibleWidget {
public:
    explicit MenuGraphicAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QStringList actionNames() const override { return WithShowMenu(QAccessibleWidget::actionNames()); }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction())
            ShowContextMenu(widget());
        else
            QAccessibleWidget::doAction(name);
    }
};

constexpr const char* OffersMenuProperty = "vclOffersContextMenu";

// An image control: a graphic with a description of what it shows, whose
// viewer's menu (the scroll box's) it offers.
class ImageAccessible : public MenuGraphicAccessible, public QAccessibleImageInterface {
public:
    explicit ImageAccessible(TImage* image) : MenuGraphicAccessible(image) {}
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ImageInterface)
            return static_cast<QAccessibleImageInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString imageDescription() const override { return widget()->accessibleDescription(); }
    QSize imageSize() const override
    {
        return static_cast<TImage*>(widget())->ShownPictureSize().boundedTo(widget()->size());
    }
    QPoint imagePosition() const override { return widget()->mapToGlobal(QPoint(0, 0)); }
};

// A panel is a pane named by its caption (Qt tells a frame without a name).
class PanelAccessible : public QAccessibleWidget {
public:
    explicit PanelAccessible(TPanel* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<TPanel*>(widget())->Caption();
        return QAccessibleWidget::text(t);
    }
};

// A status line: a status bar whose name and value are what it says.
class StatusBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit StatusBarAccessible(TStatusBar* bar) : QAccessibleWidget(bar, QAccessible::StatusBar) {}
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name || t == QAccessible::Value)
            return static_cast<TStatusBar*>(widget())->AccessibleText();
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return static_cast<TStatusBar*>(widget())->AccessibleText(); }
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return {}; }
    QVariant minimumValue() const override { return {}; }
    QVariant minimumStepSize() const override { return {}; }
};

QAccessibleInterface* VclAccessibleFactory(const QString&, QObject* object)
{
    // A form is a window (a frame) named by its caption; Qt sees a plain widget.
    if (auto* form = qobject_cast<TForm*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    if (auto* image = qobject_cast<TImage*>(object))
        return new ImageAccessible(image);
    if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->property(OffersMenuProperty).toBool())
        return new MenuGraphicAccessible(widget);
    if (auto* panel = qobject_cast<TPanel*>(object))
        return new PanelAccessible(panel);
    if (auto* bar = qobject_cast<TStatusBar*>(object))
        return new StatusBarAccessible(bar);
    if (auto* bar = qobject_cast<QTabBar*>(object); bar && qobject_cast<TPageControl*>(bar->parentWidget()))
        return new PageTabsAccessible(bar);
    return nullptr;
}

} // namespace

void vcl::OffersContextMenu(QWidget* widget)
{
    InstallAccessibility();
    widget->setProperty(OffersMenuProperty, true);
}

void vcl::InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(VclAccessibleFactory);
        QAccessible::installFactory(vcl::MemoAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
