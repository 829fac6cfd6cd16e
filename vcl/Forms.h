// Windows built from a layout table: what each control of the table says,
// and the form that makes them.
#pragma once

#include "vcl/Types.h"

#include <QString>
#include <QWidget>

#include <vector>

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
};
enum TControlFlags : unsigned {
    alClient = 1u << 0,
    Checked = 1u << 1,
    ScrollBoth = 1u << 2,
    AutoSize = 1u << 3,
};
enum class TSysColor { BtnFace, Background };
struct TFormSpec {
    int left, top, width, height; // outer size, frame included
    const char* caption;
    TSysColor color;
    std::vector<TControlSpec> controls;
};

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(const TFormSpec& layout, QWidget* owner = nullptr);
    ~TForm() override;
    QString Caption() const { return windowTitle(); }
    // Make visible and bring to the front.
    void Show();
    template <class T> T* FindComponent(const char* name) const
    {
        T* c = findChild<T*>(QString::fromLatin1(name));
        if (!c)
            throw Exception(QStringLiteral("Layout has no control %1").arg(QLatin1String(name)));
        return c;
    }
    TNotifyEvent OnCreate, OnActivate;
    // Called by the application once construction is complete.
    void DoCreate();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FitOuterSize();
    int outerWidth_, outerHeight_;
    bool fitted_ = false;
};
