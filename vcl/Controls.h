// The simple controls of a layout: labels, buttons, radio buttons, page
// controls with their tab sheets, and panels.
#pragma once

#include "vcl/Types.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTabWidget>
#include <QWidget>

class TLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
};

class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent);
    TNotifyEvent OnClick;
};

class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;
    bool Checked() const { return isChecked(); }
};

// Its tab tells assistive technology that it has the focus only when the
// tab bar has it.
class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent);
};

class TTabSheet : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// Its caption is drawn centred, unless a control with alClient covers it.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString caption_;
};

namespace vcl {

// Makes the context menu of `widget` (a view drawn by Qt, not one of the
// layer's controls) reachable by assistive technology: it becomes a
// graphic named by its accessible name with the "show menu" action, which
// opens the menu as the menu key does. Call it before the widget is first
// seen by assistive technology.
void OffersContextMenu(QWidget* widget);

// A caption without its mnemonic's "&": what assistive technology reads.
inline QString WithoutMnemonic(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

} // namespace vcl
