// Windows built from a layout table: what each control of the table says,
// and the form that makes them.
#pragma once

#include "vcl/Types.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

class TStatusBar;

// What one control of a window's layout table says.
enum class TControlClass { PageControl, TabSheet, Label, Button, Memo, RadioButton, Panel, Image, ScrollBox };
struct TFontSpec {
    const char* family = nullptr; // null: the window font
    int pixelHeight = 0;
};
struct TControlSpec {
    const char* name;
    TControlClass cls;
    const char* parent; // null: the window itself
    int left, top, width, height;
    const char* caption;
    int tabOrder; // -1: no tab stop of its own
    TFontSpec font;
    unsigned flags;
    // The edges of the parent whose distance the control keeps when the
    // parent grows (TAnchors); 0 is akLeft | akTop, as laid out.
    unsigned anchors = 0;
    // The tooltip: what the control does, in a line.
    const char* hint = nullptr;
};
enum TControlFlags : unsigned {
    alClient = 1u << 0,
    Checked = 1u << 1,
    AutoSize = 1u << 2,
};
// Anchored on both sides of a direction, a control grows with its parent;
// on the far side only, it moves with it.
enum TAnchors : unsigned {
    akLeft = 1u << 0,
    akTop = 1u << 1,
    akRight = 1u << 2,
    akBottom = 1u << 3,
    akAll = akLeft | akTop | akRight | akBottom,
};
enum class TSysColor { BtnFace, Background };
struct TFormSpec {
    int left, top, width, height; // outer size, frame included
    const char* caption;
    TSysColor color;
    std::vector<TControlSpec> controls;
    // A status line below the client area; the window grows by its height.
    bool statusBar = false;
};

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(const TFormSpec& layout, QWidget* owner = nullptr);
    ~TForm() override;
    // Make visible and bring to the front.
    void ShowInFront();
    template <class T> T* FindComponent(const char* name) const
    {
        T* c = findChild<T*>(QString::fromLatin1(name));
        if (!c)
            throw Exception(QStringLiteral("Layout has no control %1").arg(QLatin1String(name)));
        return c;
    }
    TNotifyEvent OnCreate, OnActivate;
    // The status line, nullptr when the window has none.
    TStatusBar* StatusBar() const { return statusBar_; }
    // Gives the window a status line below its client area (once; later
    // calls return the same one). The window grows by its height, so that
    // the client area and every control keep their place.
    TStatusBar* AddStatusBar();
    // The area the layout's controls live in: the window less its status line.
    QRect ClientRect() const;
    // Called by the application once construction is complete.
    void DoCreate();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Makes the control that `c` describes, in its place in the layout.
    QWidget* AddControl(const TControlSpec& c);
    // A control with alClient fills its parent; an anchored one is kept for Realign.
    void AlignOrAnchor(const TControlSpec& c, QWidget* control, QWidget* parent, bool inScrollBox);
    void FitOuterSize();
    // Places the status line, the controls with alClient and the anchored
    // ones for the client area's size.
    void Realign();
    struct Anchored {
        QWidget* control;
        QWidget* parent; // the form, a control of the layout, or a tab sheet
        QRect laidOut;
        unsigned anchors;
    };
    // How much a container has grown beyond its laid-out size.
    QSize Growth(const QWidget* container) const;
    int outerWidth_, outerHeight_;
    QSize laidOutClient_; // the client area at the layout's size
    bool fitted_ = false;
    TStatusBar* statusBar_ = nullptr;
    std::vector<Anchored> anchored_;
};
