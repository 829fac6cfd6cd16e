// A form of the component layer: its status line (what assistive technology
// reads of it, and the room it takes below the client area), the anchors of
// its controls as the window grows, and its smallest size.
#include "vcl/Vcl.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace {

using C = TControlClass;

// A window of 300 x 200 with a control of each kind of anchoring, and a
// page control that stretches with a panel that stretches in its page.
TFormSpec Layout(bool statusBar)
{
    // Positions are relative to the parent named in the third field. Corner ends at 280 x 185 in a
    // client area of 300 x 200, so anchoring right and bottom must keep margins of 20 and 15.
    // Changing a number here changes the rectangles expected in the tests below.
    return TFormSpec{
        10, 20, 300, 200, "form", TSysColor::BtnFace,
        {
            {"Pages", C::PageControl, nullptr, 0, 0, 290, 150, nullptr, 0, {}, 0, akAll},
            {"Sheet", C::TabSheet, "Pages", 0, 0, 0, 0, "page", -1, {}, 0},
            {"Inside", C::Panel, "Sheet", 8, 8, 200, 80, "inside", -1, {}, 0, akAll},
            {"Fixed", C::Label, "Sheet", 8, 100, 40, 13, "fixed", -1, {}, 0},
            {"Corner", C::Button, nullptr, 220, 160, 60, 25, "corner", 1, {}, 0, akRight | akBottom},
            {"Bottom", C::Button, nullptr, 10, 160, 60, 25, "bottom", 2, {}, 0, akLeft | akBottom, "a hint"},
            {"Wide", C::Panel, nullptr, 80, 160, 100, 25, "wide", -1, {}, 0, akLeft | akRight | akTop},
            {"Still", C::Label, nullptr, 200, 5, 40, 13, "still", -1, {}, 0, akLeft | akTop},
        },
        statusBar};
}

// Callers use the result without a null check, so the name must be one from the layout.
QWidget* Control(TForm& form, const char* name)
{
    return form.FindComponent<QWidget>(name);
}

// Shows the form and lets it take its first activation, which fits its
// outer size to the frame (the offscreen platform has one of 2 pixels).
void ShowFitted(TForm& form)
{
    form.show();
    QApplication::processEvents();
}

void ResizeTo(TForm& form, QSize size)
{
    // The events are processed so that the geometry has settled before a test reads it.
    form.resize(size);
    QApplication::processEvents();
}

} // namespace

// Qt Test runs the private slots as tests, calling a slot ending in _data first to fill the table
// of its namesake. Every test builds its own forms, so none depends on another having run.
class tst_FormLayout : public QObject {
    Q_OBJECT
private slots:
    void statusBarTellsItsText_data();
    void statusBarTellsItsText();
    void statusBarAddsToTheWindow();
    void statusBarAddedLater();
    void clientAlignedControlsStayAboveTheStatusBar();
    void anchors_data();
    void anchors();
    void notSmallerThanTheLayout();
    void hintsBecomeToolTips();
};

void tst_FormLayout::statusBarTellsItsText_data()
{
    QTest::addColumn<QStringList>("panels");
    QTest::addColumn<QString>("told");
    QTest::newRow("empty") << QStringList{} << "";
    QTest::newRow("one panel") << QStringList{"row 3, column 4"} << "row 3, column 4";
    QTest::newRow("two panels") << QStringList{"Picture 640 × 480", "row 0, column 1"}
                                << "Picture 640 × 480; row 0, column 1";
    // Skipped panels leave no separator behind: the text is "1:8", not "; ; 1:8".
    QTest::newRow("an empty panel is not told") << QStringList{"", "", "1:8"} << "1:8";
}

void tst_FormLayout::statusBarTellsItsText()
{
    QFETCH(QStringList, panels);
    QFETCH(QString, told);
    TForm form(Layout(true));
    form.show();
    TStatusBar* bar = form.StatusBar();
    QVERIFY(bar);
    for (int i = 0; i < panels.size(); ++i)
        bar->SetPanelText(i, panels[i]);
    // Qt keeps ownership of the interface, so it is not deleted here.
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::StatusBar);
    QCOMPARE(a->text(QAccessible::Name), told);
    QCOMPARE(a->text(QAccessible::Value), told);
    QVERIFY(a->valueInterface());
    QCOMPARE(a->valueInterface()->currentValue().toString(), told);
    // Text() is the first panel alone, unlike the joined text told above: for the panels "", "",
    // "1:8" it is empty. value(0) also covers the row without panels, where indexing would be out
    // of range.
    QCOMPARE(bar->Text(), panels.value(0));
    // The status line is the window's, beside its controls.
    QCOMPARE(a->parent()->object(), &form);
}

// The bar's height is read from the bar, as it is not fixed beyond a minimum of 20. The window
// must grow by that height while the client area stays 300 x 200.
void tst_FormLayout::statusBarAddsToTheWindow()
{
    TForm plain(Layout(false));
    TForm barred(Layout(true));
    QVERIFY(!plain.StatusBar());
    TStatusBar* bar = barred.StatusBar();
    QVERIFY(bar);
    QVERIFY(bar->height() >= 20);
    QCOMPARE(plain.size(), QSize(300, 200));
    QCOMPARE(barred.size(), QSize(300, 200 + bar->height()));
    QCOMPARE(barred.ClientRect(), QRect(0, 0, 300, 200));
    QCOMPARE(bar->geometry(), QRect(0, 200, 300, bar->height()));
    plain.show();
    barred.show();
    QApplication::processEvents();
    // Every control where the layout puts it, with or without the status line.
    for (const char* name : {"Pages", "Inside", "Fixed", "Corner", "Bottom", "Wide", "Still"})
        QCOMPARE(Control(barred, name)->geometry(), Control(plain, name)->geometry());
    // The loop only shows that both forms agree; this pins one control to its laid-out place, so a
    // shift common to both is caught.
    QCOMPARE(Control(barred, "Corner")->geometry(), QRect(220, 160, 60, 25));
    QVERIFY(bar->isVisible());
}

void tst_FormLayout::statusBarAddedLater()
{
    TForm form(Layout(false));
    ShowFitted(form);
    // Taken after the fitting, so that the only growth measured is the bar's.
    const QSize before = form.size();
    TStatusBar* bar = form.AddStatusBar();
    // A second call must return the existing bar, not stack another one.
    QCOMPARE(form.AddStatusBar(), bar);
    QCOMPARE(form.StatusBar(), bar);
    QApplication::processEvents();
    QCOMPARE(form.size(), before + QSize(0, bar->height()));
    QCOMPARE(form.minimumSize(), form.size());
    QCOMPARE(form.ClientRect(), QRect(QPoint(0, 0), before));
    // Corner is anchored to the bottom, so it would move down if the added height were counted as
    // growth of the client area.
    QCOMPARE(Control(form, "Corner")->geometry(), QRect(220, 160, 60, 25));
}

void tst_FormLayout::clientAlignedControlsStayAboveTheStatusBar()
{
    const TFormSpec layout{0, 0, 200, 150, "viewer", TSysColor::Background,
                           {{"Box", C::ScrollBox, nullptr, 0, 0, 200, 150, nullptr, -1, {}, alClient}}, true};
    TForm form(layout);
    QWidget* box = Control(form, "Box");
    QCOMPARE(box->geometry(), QRect(0, 0, 200, 150));
    ShowFitted(form);
    const int bar = form.StatusBar()->height();
    // Adding the bar's height makes the client area exactly 190 high, whatever the style's bar
    // measures.
    ResizeTo(form, QSize(260, 190 + bar));
    QCOMPARE(box->geometry(), QRect(0, 0, 260, 190));
    QCOMPARE(form.StatusBar()->geometry(), QRect(0, 190, 260, bar));
    // A viewer without anchors may be made smaller than its layout.
    ResizeTo(form, QSize(50, 60));
    QCOMPARE(form.size(), QSize(50, 60));
    // The bar keeps its height and the box takes the loss: with a bar of 20, the box would be 40
    // high.
    QCOMPARE(box->geometry(), QRect(0, 0, 50, 60 - bar));
}

void tst_FormLayout::anchors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("grown"); // after 100 across and 60 down
    QTest::newRow("all four: grows") << "Pages" << QRect(0, 0, 390, 210);
    // The growth passes through the page control and its page to the panel: 200 + 100 wide and 80
    // + 60 high, at the same offset.
    QTest::newRow("all four in a page that grows") << "Inside" << QRect(8, 8, 300, 140);
    QTest::newRow("as laid out, in a page") << "Fixed" << QRect(8, 100, 40, 13);
    QTest::newRow("right and bottom: moves") << "Corner" << QRect(320, 220, 60, 25);
    QTest::newRow("left and bottom: moves down") << "Bottom" << QRect(10, 220, 60, 25);
    // Anchored on both sides, it keeps its left edge and takes all 100 as width; without a bottom
    // anchor, the 60 down leave it alone.
    QTest::newRow("left, right and top: widens") << "Wide" << QRect(80, 160, 200, 25);
    QTest::newRow("left and top: stays") << "Still" << QRect(200, 5, 40, 13);
}

void tst_FormLayout::anchors()
{
    QFETCH(QString, name);
    QFETCH(QRect, grown);
    // Run without and with a status line, as the bar must not change how far a control moves or
    // grows.
    for (const bool statusBar : {false, true}) {
        TForm form(Layout(statusBar));
        QWidget* c = Control(form, qPrintable(name));
        const QRect laidOut = c->geometry();
        ShowFitted(form);
        // Fitting the window to its frame must not count as a resize that moves anchored controls.
        QCOMPARE(c->geometry(), laidOut);
        const QSize fitted = form.size();
        // Grown from the fitted size, not from 300 x 200, so that the difference is exactly the
        // 100 and 60 the table assumes.
        ResizeTo(form, fitted + QSize(100, 60));
        QCOMPARE(c->geometry(), grown);
        if (statusBar)
            QCOMPARE(form.StatusBar()->geometry(),
                     QRect(0, fitted.height() + 60 - form.StatusBar()->height(), fitted.width() + 100,
                           form.StatusBar()->height()));
        // Back at the layout's size, not a pixel off.
        ResizeTo(form, fitted);
        // Offsets that built up over resizes, rather than being taken from the layout, could show
        // here as drift.
        QCOMPARE(c->geometry(), laidOut);
    }
}

void tst_FormLayout::notSmallerThanTheLayout()
{
    TForm form(Layout(true));
    ShowFitted(form);
    const QSize laidOut = form.size();
    QCOMPARE(form.minimumSize(), laidOut);
    ResizeTo(form, QSize(120, 90));
    QCOMPARE(form.size(), laidOut);
    // Width and height are held separately: the extra 20 across is accepted while the 90 is raised
    // to the laid-out height. Corner then moves right only, from 220 to 240.
    ResizeTo(form, QSize(laidOut.width() + 20, 90));
    QCOMPARE(form.size(), QSize(laidOut.width() + 20, laidOut.height()));
    QCOMPARE(Control(form, "Corner")->geometry(), QRect(240, 160, 60, 25));
}

void tst_FormLayout::hintsBecomeToolTips()
{
    TForm form(Layout(false));
    QCOMPARE(Control(form, "Bottom")->toolTip(), QStringLiteral("a hint"));
    QVERIFY(Control(form, "Corner")->toolTip().isEmpty());
    // The hint must not replace the caption. The cast is unchecked and holds only while the layout
    // makes Bottom a button.
    QCOMPARE(static_cast<TButton*>(Control(form, "Bottom"))->text(), QStringLiteral("bottom"));
}

// Supplies main with the application object the forms need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_FormLayout)
#include "tst_formlayout.moc"
