// The status line along the bottom of a window: one or more panels of text,
// the first on the left, the others from the right edge, each as wide as its
// text, in the normal window colours whatever its window's own colour.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

// Assistive technology sees a status bar whose name and value are its text:
// the panels that say something, joined by "; ".
class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* parent);
    // The first panel's text.
    void SetText(const QString& text) { SetPanelText(0, text); }
    QString Text() const { return PanelText(0); }
    // Panel 0 is on the left; 1, 2, ... from the right edge leftwards. Setting
    // a panel past the last adds panels up to it.
    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;
    // The tooltip of a panel: shown while the pointer rests on the panel and
    // it says something.
    void SetPanelToolTip(int panel, const QString& tip);
    QString PanelToolTip(int panel) const;
    // Where a panel is drawn; empty while it says nothing.
    QRect PanelRect(int panel) const;
    // What assistive technology reads: every panel that says something.
    QString AccessibleText() const;
    // The height a status bar takes in its window's font.
    static int PreferredHeight(const QFont& font);

protected:
    void paintEvent(QPaintEvent* e) override;
    bool event(QEvent* e) override;

private:
    // Every panel's rectangle, panel 0 first.
    QList<QRect> PanelRects() const;
    QStringList panels_{QString()};
    QStringList tips_{QString()};
};
