/*
 * Paints a bar of text panels and offers their texts and tool tips to the user and to assistive
 * technology. Texts and tips are two lists with the same indices, grown together by SetPanelText.
 * The panels' places are not stored: PanelRects works them out from the texts, font and width, and
 * both painting and tool tips use it, so a tip belongs to the panel drawn under the pointer.
 */
#include "vcl/StatusBar.h"

#include "vcl/Private.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr int Padding = 4; // inside each panel, left and right

} // namespace

TStatusBar::TStatusBar(QWidget* parent) : QWidget(vcl::Prepared(parent))
{
    setObjectName(QStringLiteral("StatusBar"));
    setFocusPolicy(Qt::NoFocus);
}

// A font 14 pixels high still gives 20; one 18 high gives 24.
int TStatusBar::PreferredHeight(const QFont& font)
{
    // 20 pixels, as a classic status bar at 96 dpi, or more for a tall font.
    return std::max(20, QFontMetrics(font).height() + 6);
}

// Panels up to the given index are created empty as needed; a negative index is ignored. An
// unchanged text returns early, so callers may set it often without repaints or repeated
// announcements.
void TStatusBar::SetPanelText(int panel, const QString& text)
{
    if (panel < 0)
        return;
    while (panels_.size() <= panel) {
        panels_.append(QString());
        tips_.append(QString());
    }
    if (panels_[panel] == text)
        return;
    panels_[panel] = text;
    update();
    // The bar is one object to assistive technology, so a change in one panel is announced with
    // the joined text of the whole bar.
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

void TStatusBar::SetPanelToolTip(int panel, const QString& tip)
{
    if (panel < 0)
        return;
    // Setting an empty text makes both lists long enough. It happens just for a missing panel, so
    // an existing text is kept.
    if (panels_.size() <= panel)
        SetPanelText(panel, QString());
    tips_[panel] = tip;
}

QString TStatusBar::PanelToolTip(int panel) const
{
    return panel >= 0 && panel < tips_.size() ? tips_[panel] : QString();
}

// The result has one entry per panel, and an empty panel keeps a null rectangle and takes no room.
// In a bar 400 wide with texts of 32 and 52 pixels in panels 1 and 2, panel 2 is 60 wide from 340,
// panel 1 is 40 wide from 300, and panel 0 gets 0 to 300.
QList<QRect> TStatusBar::PanelRects() const
{
    // The right-hand panels first, each as wide as its text; the first takes what is left.
    const QFontMetrics fm(font());
    QList<QRect> rects(panels_.size());
    int right = width();
    for (qsizetype i = panels_.size() - 1; i >= 1; --i) {
        if (panels_[i].isEmpty())
            continue;
        const int w = fm.horizontalAdvance(panels_[i]) + 2 * Padding;
        // Starts one pixel down, leaving the top row to the line that paintEvent draws there.
        rects[i] = QRect(right - w, 1, w, height() - 1);
        right -= w;
    }
    if (!panels_.front().isEmpty())
        rects[0] = QRect(0, 1, std::max(0, right), height() - 1);
    // When the other panels use up the width, the first one's rectangle is empty, and paintEvent
    // skips it.
    return rects;
}

QRect TStatusBar::PanelRect(int panel) const
{
    return panel >= 0 && panel < panels_.size() ? PanelRects()[panel] : QRect();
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
    const QFontMetrics fm(font());
    const QList<QRect> rects = PanelRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (rects[i].isEmpty())
            continue;
        if (i > 0) {
            p.setPen(pal.color(QPalette::Mid));
            // The separator stands on the panel's left edge, inside its padding, so it does not
            // touch the text.
            p.drawLine(rects[i].left(), 3, rects[i].left(), height() - 3);
        }
        const QRect text = rects[i].adjusted(Padding, 0, -Padding, 0);
        p.setPen(pal.color(QPalette::WindowText));
        // The right-hand panels are as wide as their texts; the first is cut.
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   i == 0 ? fm.elidedText(panels_[i], Qt::ElideRight, text.width()) : panels_[i]);
    }
}

bool TStatusBar::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(e);
        const QList<QRect> rects = PanelRects();
        for (qsizetype i = 0; i < rects.size(); ++i)
            if (rects[i].contains(help->pos()) && !tips_[i].isEmpty()) {
                // Passing the panel's rectangle makes Qt hide the tip once the pointer leaves that
                // panel.
                QToolTip::showText(help->globalPos(), tips_[i], this, rects[i]);
                return true;
            }
        // No panel with a tip is under the pointer, so a tip still showing is taken down.
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}
