// The main window at start: layout, captions, fonts, focus order, and what
// the radio buttons and the memo do by themselves.
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QApplication>
#include <QFontDatabase>
#include <QRawFont>
#include <QTest>

// Checks the main window through Qt Test, which runs the private slots in the order of their
// declaration and feeds the rows of an X_data slot to X one at a time. Each test creates its own
// guitest::Windows first and then works on the global forms Form1, Form2 and ShowPho and on the
// global Bench. Tests that need a picture write it to a temporary folder declared ahead of the
// windows, so the folder outlives them. Clicks and keys drive the forms, and the checks read the
// controls, "1.txt" and the boxes that TakeBoxes() hands over.
class tst_MainWindow : public QObject {
    Q_OBJECT
private slots:
    void startState();
    void controls_data();
    void controls();
    void windows_data();
    void windows();
    void tabOrder();
    void chineseCaptionsHaveGlyphs();
    void radioChoiceWaitsForTheNextListing();
    void typedTextIsReplacedByTheNextListing();
    void closingAViewerOnlyHidesIt();
};

void tst_MainWindow::startState()
{
    guitest::Windows w;
    QVERIFY(Form1->isVisible());
    QVERIFY(!Form2->isVisible());
    QVERIFY(!ShowPho->isVisible());
    QVERIFY(Form1->Memo1->Lines()->Text().isEmpty());
    QVERIFY(Form1->Radio1->Checked());
    QVERIFY(!Form1->Radio2->Checked());
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("OpenName_Label"));
    QCOMPARE(Form1->SaveName_Label->Caption(), QStringLiteral("SaveName_Label"));
    QCOMPARE(Form1->PageControl1->count(), 1);
    QCOMPARE(Form1->PageControl1->tabText(0), QStringLiteral("影像處理"));
    // Planes come into being with the first opened picture, so at start there is nothing for the
    // buttons to work on.
    QVERIFY(!Bench.HasPlanes());
    // The source viewer holds its 512 x 512 gray design-time picture.
    QCOMPARE(Form2->Image1->Picture()->Width(), 512);
    QCOMPARE(Form2->Image1->Picture()->Height(), 512);
    QCOMPARE(DesignTimePicture().format(), QImage::Format_Indexed8);
    QVERIFY(DesignTimePicture().isGrayscale());
    QVERIFY(ShowPho->Image2->Picture()->Empty());
    QVERIFY(w.TakeBoxes().isEmpty());
}

void tst_MainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::newRow("OpenFile") << "OpenFile" << QRect(0, 524, 75, 25) << "Open image(O)";
    // The memo has no button text. Its empty caption only fills the column, since controls()
    // compares captions for buttons alone.
    QTest::newRow("Memo1") << "Memo1" << QRect(16, 52, 625, 461) << "";
    QTest::newRow("show") << "show" << QRect(600, 556, 57, 25) << "show";
    QTest::newRow("reset") << "reset" << QRect(600, 524, 57, 25) << "reset";
    QTest::newRow("HAAR") << "HAAR" << QRect(80, 524, 49, 25) << "HAAR";
    QTest::newRow("Radio1") << "Radio1" << QRect(360, 32, 57, 17) << "10進制";
    QTest::newRow("Radio2") << "Radio2" << QRect(424, 32, 57, 17) << "16進制";
    QTest::newRow("_HAAR") << "_HAAR" << QRect(80, 552, 49, 25) << "-HAAR";
    QTest::newRow("PageControl1") << "PageControl1" << QRect(0, 0, 665, 609) << "";
}

void tst_MainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    guitest::Windows w;
    // The first column is the Qt object name, which findChild looks up through all nested
    // children. Renaming a control therefore breaks its row here even when its caption stays the
    // same.
    auto* c = Form1->findChild<QWidget*>(name);
    QVERIFY(c);
    // A child's geometry is relative to its parent, so these are positions on the tab page and not
    // on the screen.
    QCOMPARE(c->geometry(), geometry);
    if (auto* b = qobject_cast<QAbstractButton*>(c))
        QCOMPARE(b->text(), caption);
    // PageControl1 is left out because it holds the tab page itself; the other rows name controls
    // that sit directly on TabSheet1.
    if (name != "PageControl1")
        QCOMPARE(c->parentWidget(), Form1->TabSheet1);
}

void tst_MainWindow::windows_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("main") << "Form1" << "Vantorel" << QPoint(284, 78);
    QTest::newRow("source") << "Form2" << "處理前" << QPoint(-2, 135);
    QTest::newRow("result") << "ShowPho" << "處理後" << QPoint(453, 119);
}

void tst_MainWindow::windows()
{
    QFETCH(QString, which);
    QFETCH(QString, caption);
    QFETCH(QPoint, position);
    guitest::Windows w;
    // The casts give both branches of the conditional the common type TForm*. Any name other than
    // "Form1" and "Form2" selects ShowPho.
    TForm* f = which == "Form1" ? static_cast<TForm*>(Form1) : which == "Form2" ? static_cast<TForm*>(Form2) : ShowPho;
    QCOMPARE(f->windowTitle(), caption);
    QCOMPARE(f->pos(), position);
}

void tst_MainWindow::tabOrder()
{
    guitest::Windows w;
    // This asks the form for its own focus child, which is known even while the window is not the
    // active one. QApplication::focusWidget() below needs an active window.
    QCOMPARE(Form1->focusWidget(), Form1->OpenFile);
    Form1->OpenFile->setFocus();
    QStringList seen{QApplication::focusWidget()->objectName()};
    // Six presses of Tab added to the starting control give the seven names in the expected list.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << QApplication::focusWidget()->objectName();
    }
    // Tab leaves the memo, and only the selected radio button takes focus.
    QCOMPARE(seen, QStringList({"OpenFile", "Memo1", "show", "reset", "HAAR", "Radio1", "_HAAR"}));
    // An empty memo shows that the Tab pressed while it had the focus moved on and typed no tab
    // character.
    QVERIFY(Form1->Memo1->Lines()->Text().isEmpty());
    // The arrow keys move between the two radio buttons, and select.
    Form1->Radio1->setFocus();
    QTest::keyClick(Form1->Radio1, Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), Form1->Radio2);
    QVERIFY(Form1->Radio2->Checked());
    QVERIFY(!Form1->Radio1->Checked());
}

void tst_MainWindow::chineseCaptionsHaveGlyphs()
{
    guitest::Windows w;
    // A Traditional Chinese font is installed and chosen for the labels.
    QVERIFY2(!QFontDatabase::families(QFontDatabase::TraditionalChinese).isEmpty(), "no Traditional Chinese font");
    const QList<QWidget*> controls{Form1->Label1, Form1->Label2, Form1->Radio1, Form1->Radio2};
    const QStringList captions{Form1->Label1->Caption(), Form1->Label2->Caption(), Form1->Radio1->text(),
                               Form1->Radio2->text(), Form1->PageControl1->tabText(0), Form2->windowTitle(),
                               ShowPho->windowTitle()};
    for (const QString& caption : captions) {
        for (QChar ch : caption) {
            // ASCII characters, such as the "10" in "10進制", prove nothing about the Chinese font
            // and are skipped.
            if (ch.unicode() < 0x80)
                continue;
            bool found = false;
            // One family with the glyph is enough here, because Qt can take a missing glyph from
            // another installed font. The check after the loops is stricter: it asks the label's
            // own font.
            for (const QString& family : QFontDatabase::families(QFontDatabase::TraditionalChinese))
                found = found || QFontMetrics(QFont(family)).inFont(ch);
            QVERIFY2(found, qPrintable(QStringLiteral("no glyph for %1 in \"%2\"").arg(ch).arg(caption)));
        }
    }
    QVERIFY(QFontMetrics(Form1->Label1->font()).inFont(QChar(0x958B))); // 開
}

void tst_MainWindow::radioChoiceWaitsForTheNextListing()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(2, 1, {200, 26}), dir.filePath("p.bmp")));
    const QString decimal = Form1->Memo1->Lines()->Text();
    QCOMPARE(decimal, QStringLiteral("   200    26\n"));
    // Checking the button changes only the base for later listings; the memo and "1.txt" both keep
    // their decimal text until something lists again.
    Form1->Radio2->setChecked(true);
    QCOMPARE(Form1->Memo1->Lines()->Text(), decimal);
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), QByteArray("   200    26\r\n"));
    // Reset lists the picture again, now in hexadecimal: 200 is 12 * 16 + 8, so C8, and 26 is 16 +
    // 10, so 1A. Values are right-aligned in six characters, and lines end in CR LF in the file
    // but in LF in the memo.
    Form1->reset->click();
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), QByteArray("    C8    1A\r\n"));
    QCOMPARE(Form1->Memo1->Lines()->Text(), QStringLiteral("    C8    1A\n"));
}

void tst_MainWindow::typedTextIsReplacedByTheNextListing()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(1, 1, {9}), dir.filePath("p.bmp")));
    Form1->Memo1->setFocus();
    QTest::keyClicks(Form1->Memo1, "typed");
    // Confirms that the memo accepts typing; without this the comparison after the reset could
    // pass with nothing to replace.
    QVERIFY(Form1->Memo1->Lines()->Text().contains("typed"));
    Form1->reset->click();
    QCOMPARE(Form1->Memo1->Lines()->Text(), QStringLiteral("     9\n"));
}

void tst_MainWindow::closingAViewerOnlyHidesIt()
{
    QTemporaryDir dir;
    guitest::Windows w;
    w.Open(testpics::SaveBmp(testpics::Gray(2, 2, {1, 2, 3, 4}), dir.filePath("p.bmp")));
    QVERIFY(Form2->isVisible());
    Form2->close();
    QVERIFY(!Form2->isVisible());
    // The hidden source picture is still what the operations read.
    Form1->reset->click();
    QCOMPARE(Form1->Memo1->Lines()->Text(), QStringLiteral("     1     2\n     3     4\n"));
    QVERIFY(Form1->isVisible());
    Form1->show->click();
    QVERIFY(Form2->isVisible());
    QVERIFY(ShowPho->isVisible());
    ShowPho->close();
    QVERIFY(!ShowPho->isVisible());
    // A closed result viewer comes back with the next show, so closing must leave the form object
    // alive.
    Form1->show->click();
    QVERIFY(ShowPho->isVisible());
    QVERIFY(w.TakeBoxes().isEmpty());
}

QTEST_MAIN(tst_MainWindow)
#include "tst_mainwindow.moc"
