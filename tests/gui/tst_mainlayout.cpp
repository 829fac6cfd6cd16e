// The main window beyond its layout: the status line below it, the memo
// and the buttons following the window's size, its smallest size, and the
// tooltips of its controls.
#include "app/MainWindow.h"
#include "support/GuiTest.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace {

constexpr QSize Grown(226, 161); // the window made larger by this much

} // namespace

class tst_MainLayout : public QObject {
    Q_OBJECT
private slots:
    void statusLineBelowTheLayout();
    void followsTheWindow_data();
    void followsTheWindow();
    void notSmallerThanTheLayout();
    void everyControlHasATooltip();
};

void tst_MainLayout::statusLineBelowTheLayout()
{
    guitest::Windows w;
    TStatusBar* bar = Form1->StatusBar();
    QVERIFY(bar);
    // The layout's outer size, and the status line below it.
    QCOMPARE(Form1->frameGeometry().size(), QSize(674, 639 + bar->height()));
    const QRect client = Form1->ClientRect();
    QCOMPARE(Form1->size(), client.size() + QSize(0, bar->height()));
    QCOMPARE(bar->geometry(), QRect(0, client.height(), client.width(), bar->height()));
    QVERIFY(bar->isVisible());
    QCOMPARE(QAccessible::queryAccessibleInterface(bar)->role(), QAccessible::StatusBar);
}

void tst_MainLayout::followsTheWindow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("grown");
    const int dx = Grown.width(), dy = Grown.height();
    QTest::newRow("page control: grows") << "PageControl1" << QRect(0, 0, 665 + dx, 609 + dy);
    QTest::newRow("memo: grows") << "Memo1" << QRect(16, 52, 625 + dx, 461 + dy);
    QTest::newRow("Open image(O): bottom left") << "OpenFile" << QRect(0, 524 + dy, 75, 25);
    QTest::newRow("HAAR: bottom left") << "HAAR" << QRect(80, 524 + dy, 49, 25);
    QTest::newRow("-HAAR: bottom left") << "_HAAR" << QRect(80, 552 + dy, 49, 25);
    QTest::newRow("reset: bottom right") << "reset" << QRect(600 + dx, 524 + dy, 57, 25);
    QTest::newRow("show: bottom right") << "show" << QRect(600 + dx, 556 + dy, 57, 25);
    QTest::newRow("10進制: stays") << "Radio1" << QRect(360, 32, 57, 17);
    QTest::newRow("16進制: stays") << "Radio2" << QRect(424, 32, 57, 17);
    QTest::newRow("開啟圖檔: stays") << "Label1" << QRect(16, 32, -1, -1);
    QTest::newRow("OpenName_Label: stays") << "OpenName_Label" << QRect(80, 32, -1, -1);
}

void tst_MainLayout::followsTheWindow()
{
    QFETCH(QString, name);
    QFETCH(QRect, grown);
    guitest::Windows w;
    auto* c = Form1->findChild<QWidget*>(name);
    QVERIFY(c);
    const QRect laidOut = c->geometry();
    if (grown.width() < 0)
        grown.setSize(laidOut.size()); // a label sizes itself to its text
    const QSize size = Form1->size();
    Form1->resize(size + Grown);
    QApplication::processEvents();
    QCOMPARE(c->geometry(), grown);
    QCOMPARE(Form1->StatusBar()->geometry().top(), size.height() - Form1->StatusBar()->height() + Grown.height());
    // Maximized, as large as the screen gives: the memo takes the room.
    Form1->resize(size + Grown * 2);
    QApplication::processEvents();
    if (name == "Memo1")
        QCOMPARE(c->size(), QSize(625, 461) + Grown * 2);
    Form1->resize(size);
    QApplication::processEvents();
    QCOMPARE(c->geometry(), laidOut);
}

void tst_MainLayout::notSmallerThanTheLayout()
{
    guitest::Windows w;
    const QSize laidOut = Form1->size();
    QCOMPARE(Form1->minimumSize(), laidOut);
    Form1->resize(300, 200);
    QCOMPARE(Form1->size(), laidOut);
    QCOMPARE(Form1->Memo1->geometry(), QRect(16, 52, 625, 461));
}

void tst_MainLayout::everyControlHasATooltip()
{
    guitest::Windows w;
    QStringList without;
    for (QWidget* c : Form1->TabSheet1->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if ((qobject_cast<QAbstractButton*>(c) || qobject_cast<QLabel*>(c)) && c->toolTip().isEmpty())
            without << c->objectName();
    QVERIFY2(without.isEmpty(), qPrintable(without.join(QStringLiteral(", "))));
    // In English, and the captions stay as they are.
    QVERIFY(Form1->HAAR->toolTip().contains(QStringLiteral("Haar level")));
    QCOMPARE(Form1->OpenFile->text(), QStringLiteral("Open image(O)"));
}

QTEST_MAIN(tst_MainLayout)
#include "tst_mainlayout.moc"
