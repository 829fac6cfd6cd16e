// The lab's "Shift the picture…" with the windows as the program starts
// them: the picture moved by the test's own rule and opened as a new
// picture beside the file, which stays as it was; the lab's reference is
// the unshifted picture; a move as large as the picture and a text that is
// no move are refused in a box, with nothing changed.
#include "app/MainWindow.h"
#include "app/lab/LabForm.h"
#include "app/SourceViewer.h"
#include "support/GuiTest.h"
#include "support/Pictures.h"
#include "lab/Statistics.h"
#include "workbench/Reconstruction.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QTest>
#include <QTimer>

namespace {

// The next input dialog gets `text` and is accepted.
void AnswerInput(const QString& text)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text] {
        if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            dialog->setTextValue(text);
            dialog->accept();
            timer->deleteLater();
        }
    });
    timer->start();
}

// An 8 x 8 black picture with a 2 x 2 square of 200 at rows and columns 2-3,
// aligned on even pixels: one level gives it no detail.
std::vector<std::uint8_t> Square()
{
    std::vector<std::uint8_t> v(64, 0);
    for (int r = 2; r < 4; ++r)
        for (int c = 2; c < 4; ++c)
            v[std::size_t(r * 8 + c)] = 200;
    return v;
}

double DetailEnergy()
{
    double e = 0;
    for (const auto& band : vantorel::StatisticsOf(vantorel::CopyPlane(Bench)))
        if (band.name != "LL1")
            e += band.energy;
    return e;
}

} // namespace

class TestShiftPicture : public QObject {
    Q_OBJECT
private slots:
    void shifts_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<QString>("name");
        QTest::newRow("right, wrapping") << "1,0" << 1 << 0 << true << "sq-shift-x1-y0-wrap.bmp";
        QTest::newRow("up, the edge repeated") << "0,-1:edge" << 0 << -1 << false << "sq-shift-x0-y-1-edge.bmp";
    }
    void shifts()
    {
        QFETCH(QString, move);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, wrap);
        QFETCH(QString, name);
        QTemporaryDir dir;
        guitest::Windows w;
        const std::vector<std::uint8_t> square = Square();
        const QString original = testpics::SaveBmp(testpics::Gray(8, 8, square), dir.filePath("sq.bmp"));
        const QByteArray before = testpics::ReadFile(original);
        w.Open(original);
        Form1->HAAR->click();
        QCOMPARE(DetailEnergy(), 0.0);
        AnswerInput(move);
        QAction* shift = LabForm->findChild<QAction*>(QStringLiteral("ShiftPicture"));
        QVERIFY(shift);
        shift->trigger();
        QVERIFY(w.TakeBoxes().isEmpty());
        // The planes hold the moved picture, by the test's own rule.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                int sy = y - dy, sx = x - dx;
                sy = wrap ? (sy + 8) % 8 : std::clamp(sy, 0, 7);
                sx = wrap ? (sx + 8) % 8 : std::clamp(sx, 0, 7);
                QCOMPARE(int(Bench.GrayPlane[std::size_t(y * 8 + x)]), int(square[std::size_t(sy * 8 + sx)]));
            }
        QCOMPARE(Form1->OpenName_Label->Caption(), name);
        QVERIFY(QFile::exists(dir.filePath(name)));
        QCOMPARE(testpics::ReadFile(original), before);
        // The lab measures against the unshifted picture.
        const auto reference = LabForm->CurrentReference();
        QVERIFY(reference);
        QVERIFY(*reference == square);
        // Moved by one pixel, the square gives details.
        Form1->HAAR->click();
        QVERIFY(DetailEnergy() > 0);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<QString>("words");
        QTest::newRow("as wide as the picture") << "8,0" << "too large";
        QTest::newRow("no move") << "right" << "DX,DY";
        QTest::newRow("an unknown edge") << "1,0:mirror" << "neither";
    }
    void refusals()
    {
        QFETCH(QString, move);
        QFETCH(QString, words);
        QTemporaryDir dir;
        guitest::Windows w;
        w.Open(testpics::SaveBmp(testpics::Gray(8, 8, Square()), dir.filePath("sq.bmp")));
        const auto generation = Bench.Generation;
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        AnswerInput(move);
        Form1->findChild<QAction*>(QStringLiteral("ShiftPicture"))->trigger();
        const auto boxes = w.TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.contains(words), qPrintable(boxes[0].text));
        QCOMPARE(Bench.Generation, generation);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
    }

    // A file already at the shifted picture's name is the student's: it is
    // replaced only when the question is answered Yes. The move is asked for
    // without the busy pointer.
    void anExistingFileIsReplacedOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps it") << false;
        QTest::newRow("Yes replaces it") << true;
    }
    void anExistingFileIsReplacedOnlyWhenAsked()
    {
        QFETCH(bool, yes);
        QTemporaryDir dir;
        guitest::Windows w;
        w.Open(testpics::SaveBmp(testpics::Gray(8, 8, Square()), dir.filePath("sq.bmp")));
        const QString theirs = dir.filePath(QStringLiteral("sq-shift-x1-y0-wrap.bmp"));
        {
            QFile f(theirs);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the student's own file");
        }
        w.AnswerQuestions(yes);
        AnswerInput(QStringLiteral("1,0"));
        Form1->findChild<QAction*>(QStringLiteral("ShiftPicture"))->trigger();
        const auto boxes = w.TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes[0].question);
        QVERIFY2(boxes[0].text.contains(QStringLiteral("sq-shift-x1-y0-wrap.bmp")), qPrintable(boxes[0].text));
        QCOMPARE(testpics::ReadFile(theirs) == QByteArray("the student's own file"), !yes);
        QCOMPARE(Form1->OpenName_Label->Caption(), yes ? QStringLiteral("sq-shift-x1-y0-wrap.bmp") : QStringLiteral("sq.bmp"));
        QCOMPARE(w.BusyPointerWhileWaiting(), 0);
    }

    void beforeAPicture()
    {
        guitest::Windows w;
        Form1->findChild<QAction*>(QStringLiteral("ShiftPicture"))->trigger();
        const auto boxes = w.TakeBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(!Bench.HasPlanes());
    }
};

QTEST_MAIN(TestShiftPicture)
#include "tst_shiftpicture.moc"
