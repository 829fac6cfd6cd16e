// Opening a picture through the main window.
#include "app/GetPixels.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"

#include <QTest>

class tst_Open : public QObject {
    Q_OBJECT
private slots:
    void opensAndLists();
};

void tst_Open::opensAndLists()
{
    QTemporaryDir dir;
    const QString path = testpics::SaveBmp(testpics::Gray(2, 2, {0, 7, 128, 255}), dir.filePath("a.bmp"));
    guitest::Windows w;
    w.Open(path);
    QVERIFY(w.TakeBoxes().isEmpty());
    QCOMPARE(Form1->OpenName_Label->Caption(), QStringLiteral("a.bmp"));
    QCOMPARE(Form1->SaveName_Label->Caption(), QStringLiteral("a.raw"));
    QCOMPARE(testpics::ReadFile(dir.filePath("1.txt")), QByteArray("     0     7\r\n   128   255\r\n"));
    QCOMPARE(Form1->Memo1->Lines()->Text(), QStringLiteral("     0     7\n   128   255\n"));
}

QTEST_MAIN(tst_Open)
#include "tst_open.moc"
