// What assistive technology is told: the windows by role and caption, the
// viewers' images and their scroll bars, the page tab's focus, the memo's
// name, and the wavelet lab's controls by their visible captions.
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "app/lab/LabForm.h"
#include "app/lab/LabPlots.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QAccessible>
#include <QChartView>
#include <QMenu>
#include <QApplication>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <algorithm>

namespace {

// The interface belongs to Qt's accessibility cache and lives as long as its object, so callers
// never delete it and may keep it across steps of a test.
QAccessibleInterface* Of(QObject* o)
{
    return QAccessible::queryAccessibleInterface(o);
}

// Every interface below `root` with the given role, depth first.
QList<QAccessibleInterface*> Find(QAccessibleInterface* root, QAccessible::Role role)
{
    // The root itself is never tested, only what lies below it. A match is listed before the
    // matches inside it, because the search goes on into matching children too.
    QList<QAccessibleInterface*> found;
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        // An interface may return null for a child it cannot supply; without this check the role
        // call below would crash.
        if (!child)
            continue;
        if (child->role() == role)
            found << child;
        found << Find(child, role);
    }
    return found;
}

} // namespace

// QtTest runs a slot once for each row of the slot named like it with _data added, so windows()
// runs four times. Each test creates its own guitest::Windows before it touches the forms.
class tst_Accessible : public QObject {
    Q_OBJECT
private slots:
    void windows_data();
    void windows();
    void viewerImages();
    void contextMenusReachable();
    void viewerScrollBars();
    void pageTabHasTheFocusOnlyWithIt();
    void memoIsNamed();
    void labControlsByTheirCaptions_data();
    void labControlsByTheirCaptions();
};

void tst_Accessible::windows_data()
{
    // These keys are matched by string in windows(); a new row needs a new branch there, since an
    // unknown key falls through to ShowPho.
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("caption");
    QTest::newRow("main") << "Form1" << "Vantorel";
    // The two viewer captions mean "before processing" and "after processing".
    QTest::newRow("source") << "Form2" << "處理前";
    QTest::newRow("result") << "ShowPho" << "處理後";
    QTest::newRow("lab") << "LabForm" << "Wavelet lab";
}

void tst_Accessible::windows()
{
    QFETCH(QString, which);
    QFETCH(QString, caption);
    guitest::Windows w;
    // The forms have different classes, and the conditional operator needs one common pointer
    // type, hence the casts. The last operand converts by itself.
    TForm* f = which == "Form1"     ? static_cast<TForm*>(Form1)
               : which == "Form2"   ? static_cast<TForm*>(Form2)
               : which == "LabForm" ? static_cast<TForm*>(LabForm)
                                    : ShowPho;
    f->ShowInFront();
    QAccessibleInterface* a = Of(f);
    QCOMPARE(a->role(), QAccessible::Window);
    QCOMPARE(a->text(QAccessible::Name), caption);
}

void tst_Accessible::viewerImages()
{
    QTemporaryDir dir;
    guitest::Windows w;
    // Both interfaces are fetched once, before a picture is opened, and asked again after each
    // step. So the descriptions must follow the viewers' present state, not the state at the time
    // of the query.
    QAccessibleInterface* source = Of(Form2->Image1);
    QAccessibleInterface* result = Of(ShowPho->Image2);
    QCOMPARE(source->role(), QAccessible::Graphic);
    QCOMPARE(result->role(), QAccessible::Graphic);
    QCOMPARE(source->text(QAccessible::Description), QStringLiteral("Source picture, 512 × 512"));
    QCOMPARE(result->text(QAccessible::Description), QStringLiteral("Result picture, nothing shown yet"));
    // Six gray levels fill 3 columns by 2 rows, and the description gives width before height.
    // Opening changes the source viewer only; the result stays empty until the click on show.
    w.Open(testpics::SaveBmp(testpics::Gray(3, 2, {1, 2, 3, 4, 5, 6}), dir.filePath("p.bmp")));
    QCOMPARE(source->text(QAccessible::Description), QStringLiteral("Source picture, 3 × 2"));
    QCOMPARE(result->text(QAccessible::Description), QStringLiteral("Result picture, nothing shown yet"));
    Form1->show->click();
    QCOMPARE(result->text(QAccessible::Description), QStringLiteral("Result picture, 3 × 2"));
    // The image interface tells the same, and the size as drawn.
    ShowPho->ScrollBox2->SetZoomStep(2);
    QAccessibleImageInterface* image = result->imageInterface();
    QVERIFY(image);
    QCOMPARE(image->imageDescription(), QStringLiteral("Result picture, 3 × 2"));
    // The description keeps the picture's own 3 × 2, while the size is the drawn one: at zoom step
    // 2 each pixel is 4 wide and 4 high, so 3 × 4 = 12 and 2 × 4 = 8.
    QCOMPARE(image->imageSize(), QSize(12, 8));
    // The position is in screen coordinates, so the widget's own corner has to be mapped before
    // comparing.
    QCOMPARE(image->imagePosition(), ShowPho->Image2->mapToGlobal(QPoint(0, 0)));
    // The panel around it is a pane named by its caption.
    QCOMPARE(Of(ShowPho->Panel2)->role(), QAccessible::Pane);
    QCOMPARE(Of(ShowPho->Panel2)->text(QAccessible::Name), QStringLiteral("Panel2"));
}

// The viewers' pictures and the lab's plots offer "show menu" to assistive
// technology; it opens their context menus, whose entries it then reads.
void tst_Accessible::contextMenusReachable()
{
    guitest::Windows w;
    QCOMPARE(Of(Form2->Image1)->text(QAccessible::Name), QStringLiteral("Source picture"));
    QCOMPARE(Of(ShowPho->Image2)->text(QAccessible::Name), QStringLiteral("Result picture"));
    LabForm->ShowInFront();
    // This show() is the window's method; Form1->show in the other tests is a button.
    ShowPho->show();
    Form2->show();
    struct Case {
        QWidget* widget;
        QString entry;
    };
    // Each entry is compared as a prefix, so a menu text may carry more after it.
    for (const Case& c : {Case{Form2->Image1, QStringLiteral("Save picture as…")},
                          Case{ShowPho->Image2, QStringLiteral("Save picture as…")},
                          Case{LabForm->LabPlots->HistogramView, QStringLiteral("Save as…")},
                          Case{LabForm->LabPlots->CurveView, QStringLiteral("Save data as…")}}) {
        QAccessibleInterface* a = Of(c.widget);
        QVERIFY(!a->text(QAccessible::Name).isEmpty());
        QAccessibleActionInterface* actions = a->actionInterface();
        QVERIFY(actions);
        QVERIFY2(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()),
                 qPrintable(actions->actionNames().join(QLatin1Char(','))));
        actions->doAction(QAccessibleActionInterface::showMenuAction());
        // The menu may appear only after doAction has returned, so this keeps processing events
        // until it is up or the time limit fails the test. The cast also rejects a popup that is
        // not a menu.
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QStringList names;
        QAccessibleInterface* m = Of(menu);
        for (int i = 0; i < m->childCount(); ++i)
            names << m->child(i)->text(QAccessible::Name);
        QVERIFY2(std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.startsWith(c.entry); }),
                 qPrintable(names.join(QLatin1Char('|'))));
        // The menu must be gone before the next round, or that round's wait would find this old
        // popup and read the wrong entries.
        menu->close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
}

void tst_Accessible::viewerScrollBars()
{
    // Declared before the windows, the folder is destroyed after them.
    QTemporaryDir dir;
    guitest::Windows w;
    // The picture must be larger than both viewers in both directions, or there would be nothing
    // to scroll. The click on show gives the result viewer the same large picture.
    w.Open(testpics::SaveBmp(testpics::RandomGray(1200, 900, 2), dir.filePath("p.bmp")));
    Form1->show->click();
    QApplication::processEvents();
    for (TForm* viewer : {static_cast<TForm*>(Form2), static_cast<TForm*>(ShowPho)}) {
        const QList<QAccessibleInterface*> bars = Find(Of(viewer), QAccessible::ScrollBar);
        QCOMPARE(bars.size(), 2);
        for (QAccessibleInterface* bar : bars) {
            // The widget behind the interface supplies the expected maximum.
            auto* scrollBar = qobject_cast<QScrollBar*>(bar->object());
            QVERIFY(scrollBar);
            QVERIFY(bar->valueInterface());
            QCOMPARE(bar->valueInterface()->maximumValue().toInt(), scrollBar->maximum());
            // Without this, two maxima of 0 would agree above and prove nothing.
            QVERIFY(scrollBar->maximum() > 0);
            QVERIFY(!bar->state().invisible);
        }
    }
}

void tst_Accessible::pageTabHasTheFocusOnlyWithIt()
{
    guitest::Windows w;
    QTabBar* bar = Form1->PageControl1->tabBar();
    QAccessibleInterface* tabs = Of(bar);
    QCOMPARE(tabs->role(), QAccessible::PageTabList);
    // The tab is the only child reported.
    QCOMPARE(tabs->childCount(), 1);
    QAccessibleInterface* tab = tabs->child(0);
    QCOMPARE(tab->role(), QAccessible::PageTab);
    QCOMPARE(tab->text(QAccessible::Name), QStringLiteral("影像處理"));
    // Parent and index must agree, so that a client can walk the tree both up and down.
    QCOMPARE(tab->parent(), tabs);
    QCOMPARE(tabs->indexOfChild(tab), 0);
    // At start the focus is on "Open image(O)": the tab is the current one, not focused.
    QCOMPARE(QApplication::focusWidget(), Form1->OpenFile);
    QVERIFY(tab->state().selected);
    QVERIFY(tab->state().focusable);
    QVERIFY(!tab->state().focused);
    bar->setFocus();
    // The same tab interface is asked again after each focus change, so its state must be worked
    // out afresh: focused with the bar, and not once the memo takes over.
    QVERIFY(tab->state().focused);
    Form1->Memo1->setFocus();
    QVERIFY(!tab->state().focused);
    // Both rectangles are in screen coordinates; only an overlap is required, not an exact place.
    QVERIFY(tab->rect().intersects(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size())));
}

void tst_Accessible::memoIsNamed()
{
    guitest::Windows w;
    QAccessibleInterface* memo = Of(Form1->Memo1);
    QCOMPARE(memo->role(), QAccessible::EditableText);
    QCOMPARE(memo->text(QAccessible::Name), QStringLiteral("Listing"));
}

void tst_Accessible::labControlsByTheirCaptions_data()
{
    QTest::addColumn<QString>("caption");
    // The role is stored as a plain int and cast back when the controls are searched.
    QTest::addColumn<int>("role");
    QTest::addColumn<bool>("keep"); // "Keep largest %" chosen
    QTest::newRow("Hard threshold") << "Hard threshold" << int(QAccessible::RadioButton) << false;
    QTest::newRow("Soft threshold") << "Soft threshold" << int(QAccessible::RadioButton) << false;
    QTest::newRow("Keep largest %") << "Keep largest %" << int(QAccessible::RadioButton) << false;
    QTest::newRow("T:") << "T:" << int(QAccessible::EditableText) << false;
    // The only row that chooses "Keep largest %", because the number field is called "P (%):" in
    // that mode and "T:" otherwise.
    QTest::newRow("P (%):") << "P (%):" << int(QAccessible::EditableText) << true;
    QTest::newRow("Apply") << "Apply" << int(QAccessible::Button) << false;
    QTest::newRow("Bands to drop:") << "Bands to drop:" << int(QAccessible::EditableText) << false;
    QTest::newRow("Drop bands") << "Drop bands" << int(QAccessible::Button) << false;
    QTest::newRow("Reference…") << "Reference…" << int(QAccessible::Button) << false;
    QTest::newRow("Opened picture") << "Opened picture" << int(QAccessible::Button) << false;
    QTest::newRow("Band statistics") << "Band statistics" << int(QAccessible::Table) << false;
    // This caption resembles "Keep largest %", but whole names are compared, so neither row counts
    // the other's button.
    QTest::newRow("Keep largest listed values %")
        << "Keep largest listed values %" << int(QAccessible::RadioButton) << false;
    QTest::newRow("Listed values") << "Listed values" << int(QAccessible::RadioButton) << false;
    QTest::newRow("Orthonormal") << "Orthonormal" << int(QAccessible::RadioButton) << false;
    QTest::newRow("Known σ:") << "Known σ:" << int(QAccessible::EditableText) << false;
    QTest::newRow("Universal") << "Universal" << int(QAccessible::Button) << false;
    QTest::newRow("BayesShrink") << "BayesShrink" << int(QAccessible::Button) << false;
    QTest::newRow("Per-band T:") << "Per-band T:" << int(QAccessible::EditableText) << false;
    QTest::newRow("Apply per band") << "Apply per band" << int(QAccessible::Button) << false;
}

// Each control of the lab is found under the lab's window by its role and
// the caption a user sees beside or on it, once.
void tst_Accessible::labControlsByTheirCaptions()
{
    QFETCH(QString, caption);
    QFETCH(int, role);
    QFETCH(bool, keep);
    guitest::Windows w;
    LabForm->ShowInFront();
    (keep ? LabForm->KeepLargest : LabForm->HardThreshold)->setChecked(true);
    // Walks the lab's tree anew at each call and counts exact matches, so a missing control (0)
    // and a doubled one (2) both fail. The last check uses it again for "T:"; of the captions
    // here, only "P (%):" ends in "):" and gets that far.
    const auto named = [&](const QString& name) {
        int found = 0;
        for (QAccessibleInterface* a : Find(Of(LabForm), QAccessible::Role(role)))
            if (a->text(QAccessible::Name) == name)
                ++found;
        return found;
    };
    QCOMPARE(named(caption), 1);
    // The number's name follows its label.
    if (role == QAccessible::EditableText && caption.endsWith(QLatin1String("):")))
        QCOMPARE(named(QStringLiteral("T:")), 0);
}

// Creates the QApplication that widgets need before it runs the tests.
QTEST_MAIN(tst_Accessible)
#include "tst_accessible.moc"
