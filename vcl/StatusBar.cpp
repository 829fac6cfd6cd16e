#include "vcl/StatusBar.h"

#include "vcl/Private.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int Padding = 4; // inside each panel, left and right

} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(vcl::Prepared(parent))
{
    setObjectName(QStringLiteral("StatusBar"));
    setFocusPolicy(Qt::NoFocus);
}

int TStatusBar::PreferredHeight(const QFont& font)
{
    // 20 pixels, as a classic status bar at 96 dpi, or more for a tall font.
    return std::max(20, QFontMetrics(font).height() + 6);
}

void TStatusBar::SetPanelText(int panel, const QString& text)
{
    if (panel < 0)
        return;
    while (panels_.size() <= panel)
        panels_.append(QString());
    if (panels_[panel] == text)
        return;
    panels_[panel] = text;
    update();
    if (QAccessible::isActive()) {
        QAccessibleEvent name(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        QAccessibleValueChangeEvent value(this, AccessibleText());
        QAccessible::updateAccessibility(&value);
    }
}

QString TStatusBar::PanelText(int panel) const
{
    return panel >= 0 && panel < panels_.size() ? panels_[panel] : QString();
}

QString TStatusBar::AccessibleText() const
{
    QStringList said;
    for (const QString& p : panels_)
        if (!p.isEmpty())
            said << p;
    return said.join(QStringLiteral("; "));
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The normal window colours, not those of a window with a colour of its
    // own (the desktop's blue of the source viewer gives black text 3.9:1).
    const QPalette pal = QApplication::palette(this);
    p.fillRect(rect(), pal.color(QPalette::Window));
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(0, 0, width() - 1, 0);
    p.setPen(pal.color(QPalette::WindowText));
    const QFontMetrics fm(font());
    // The right-hand panels first, each as wide as its text; the first takes what is left.
    int right = width();
    for (int i = int(panels_.size()) - 1; i >= 1; --i) {
        if (panels_[i].isEmpty())
            continue;
        const int w = fm.horizontalAdvance(panels_[i]) + 2 * Padding;
        const QRect r(right - w, 1, w, height() - 1);
        p.drawText(r.adjusted(Padding, 0, -Padding, 0), Qt::AlignVCenter | Qt::AlignLeft, panels_[i]);
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(r.left(), 3, r.left(), height() - 3);
        p.setPen(pal.color(QPalette::WindowText));
        right = r.left();
    }
    const QRect first(Padding, 1, std::max(0, right - 2 * Padding), height() - 1);
    p.drawText(first, Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(panels_.front(), Qt::ElideRight, first.width()));
}
