// Makes the wavelet lab's figures of the user guide with the plots' own
// "Save as" code: samples/scene.bmp opened, three HAAR levels, Keep largest
// 5 %, the histogram of HL1 and the curve, each saved as a PNG of 640 x 400.
//
//   cmake --build build --target guide-figures
//   QT_QPA_PLATFORM=offscreen build/guide-figures samples/scene.bmp docs/images [window.png]
//
// A third name also saves the whole lab window as it is drawn, to look at.
#include "app/GetPixels.h"
#include "app/Lab.h"
#include "app/LabPlots.h"
#include "app/Unit2.h"
#include "support/GuiTest.h"

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: guide-figures PICTURE FOLDER [WINDOW.png]\n");
        return 2;
    }
    const QString picture = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath();
    const QString window = argc > 3 ? QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath() : QString();
    QApplication application(argc, argv);
    guitest::Windows w;
    // The open leaves the picture's folder current, where "1.txt" goes: a
    // copy in a folder of its own keeps it out of samples/.
    QTemporaryDir work;
    const QString copy = work.filePath(QFileInfo(picture).fileName());
    if (!QFile::copy(picture, copy))
        return 1;
    w.Open(copy);
    for (int i = 0; i < 3; ++i)
        Form1->HAAR->click();
    LabForm->ShowInFront();
    LabForm->KeepLargest->setChecked(true);
    LabForm->Amount->setText(QStringLiteral("5"));
    LabForm->Apply->click();
    const auto settled = [] { return !LabForm->Computing() && !LabForm->LabPlots->CurveComputing(); };
    if (!QTest::qWaitFor(settled, 60000))
        return 1;
    const auto& rows = LabForm->ShownStatistics();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].name == "HL1")
            LabForm->Statistics->selectRow(int(r));
    if (!QTest::qWaitFor([] { return LabForm->LabPlots->ShownHistogram() && LabForm->LabPlots->ShownHistogram()->band == "HL1"; },
                         60000))
        return 1;
    QTest::qWait(200);
    try {
        const QSize size(640, 400);
        TLabPlots::SavePlot(LabForm->LabPlots->HistogramView, folder + QStringLiteral("/lab-histogram.png"), size);
        TLabPlots::SavePlot(LabForm->LabPlots->CurveView, folder + QStringLiteral("/lab-curve.png"), size);
        if (!window.isEmpty())
            LabForm->grab().save(window);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (!w.TakeBoxes().isEmpty())
        return 1;
    return 0;
}
