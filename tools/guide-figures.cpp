// Makes the wavelet lab's figures of the user guide with the windows' own
// code, on samples/scene.bmp opened with three HAAR levels:
//   lab-histogram.png, lab-curve.png  Keep largest 5 %, the histogram of HL1
//                                     and the curve, with the plots' own
//                                     "Save as" at 640 x 400;
//   compare-curves.png                the window "Compare transforms"'s
//                                     rate-distortion plot, saved the same way;
//   compare-pictures.png,             its four reconstructions at the point
//   compare-differences.png           of each curve nearest 1 bit per pixel
//                                     and their difference pictures, as the
//                                     window holds them, side by side at half
//                                     size, each with its numbers under it.
//
//   cmake --build build --target guide-figures
//   QT_QPA_PLATFORM=offscreen build/tests/guide-figures samples/scene.bmp docs/images [window.png]
//
// A third name also saves the whole lab window as it is drawn, to look at.
#include "app/MainWindow.h"
#include "app/SourceViewer.h"
#include "app/lab/CompareWindow.h"
#include "app/lab/LabForm.h"
#include "app/lab/LabPlots.h"
#include "support/GuiTest.h"

#include <QApplication>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

const QSize PlotSize(640, 400);

void Wait(const std::function<bool()>& done)
{
    if (!QTest::qWaitFor(done, 60000))
        throw std::runtime_error("the lab did not settle within a minute");
}

void Save(const QImage& image, const QString& path)
{
    if (!image.save(path, "PNG", 9))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// Keep largest 5 %, HL1 chosen: the histogram and the curve.
void MakeLabPlots(const QString& folder, const QString& window)
{
    LabForm->ShowInFront();
    LabForm->KeepLargest->setChecked(true);
    LabForm->Amount->setText(QStringLiteral("5"));
    LabForm->Apply->click();
    Wait([] { return !LabForm->Computing() && !LabForm->LabPlots->CurveComputing(); });
    const auto& rows = LabForm->ShownStatistics();
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].name == "HL1")
            LabForm->Statistics->selectRow(int(r));
    Wait([] { return LabForm->LabPlots->ShownHistogram() && LabForm->LabPlots->ShownHistogram()->band == "HL1"; });
    QTest::qWait(200);
    TLabPlots::SavePlot(LabForm->LabPlots->HistogramView, folder + QStringLiteral("/lab-histogram.png"), PlotSize);
    TLabPlots::SavePlot(LabForm->LabPlots->CurveView, folder + QStringLiteral("/lab-curve.png"), PlotSize);
    if (!window.isEmpty())
        LabForm->grab().save(window);
}

// A gray picture at half size, each 2 x 2 block its mean rounded (halves
// up); an odd last row or column is left out.
QImage HalfSize(const QImage& picture)
{
    const QImage gray = picture.convertToFormat(QImage::Format_Grayscale8);
    QImage half(gray.width() / 2, gray.height() / 2, QImage::Format_Grayscale8);
    for (int y = 0; y < half.height(); ++y) {
        const uchar* a = gray.constScanLine(2 * y);
        const uchar* b = gray.constScanLine(2 * y + 1);
        uchar* out = half.scanLine(y);
        for (int x = 0; x < half.width(); ++x)
            out[x] = uchar((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) / 4);
    }
    return half;
}

// The pictures side by side on white, each with its two lines of caption
// under it, stored 8 bits a pixel (all of it is gray).
QImage SideBySide(const std::vector<QImage>& pictures, const std::vector<QStringList>& captions)
{
    constexpr int gap = 8, lineHeight = 17, textTop = 4;
    int width = -gap, height = 0;
    for (const QImage& p : pictures)
        width += p.width() + gap, height = std::max(height, p.height());
    QImage sheet(width, height + textTop + 2 * lineHeight, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int x = 0;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        painter.drawImage(x, 0, pictures[i]);
        for (int line = 0; line < captions[i].size(); ++line)
            painter.drawText(QRect(x, height + textTop + line * lineHeight, pictures[i].width(), lineHeight),
                             Qt::AlignHCenter | Qt::AlignTop, captions[i][line]);
        x += pictures[i].width() + gap;
    }
    painter.end();
    return sheet.convertToFormat(QImage::Format_Grayscale8);
}

// "Compare transforms" at three levels and 1 bit per pixel: its plot, and
// its pictures with the numbers its captions give.
void MakeComparison(const QString& folder)
{
    vantorel::CompareWindow& compare = *LabForm->Compare;
    compare.OpenClick(nullptr);
    compare.resize(960, 820);
    compare.Levels->setText(QStringLiteral("3"));
    compare.PictureRate->setText(QStringLiteral("1"));
    compare.CompareNow->click();
    Wait([&] { return !compare.Computing() && compare.Shown().pictures.size() == vantorel::lab::AllTransforms().size(); });
    QTest::qWait(200);
    TLabPlots::SavePlot(compare.Plot, folder + QStringLiteral("/compare-curves.png"), PlotSize);
    std::vector<QImage> pictures, differences;
    std::vector<QStringList> pictureCaptions, differenceCaptions;
    const vantorel::CompareResult& shown = compare.Shown();
    for (std::size_t i = 0; i < shown.pictures.size(); ++i) {
        const vantorel::ComparePicture& p = shown.pictures[i];
        const std::string_view transform = vantorel::lab::TransformName(shown.curves[i].transform);
        const QString name = QString::fromLatin1(transform.data(), qsizetype(transform.size()));
        pictures.push_back(HalfSize(compare.PictureHeld(i, false)));
        differences.push_back(HalfSize(compare.PictureHeld(i, true)));
        const QString psnr = std::isinf(p.point.error.exact.psnr) ? QStringLiteral("∞")
                                                                  : QString::number(p.point.error.exact.psnr, 'f', 2);
        pictureCaptions.push_back({QStringLiteral("%1, step %2").arg(name, QString::number(p.point.step, 'f', 2)),
                                   QStringLiteral("%1 bpp, %2 dB").arg(QString::number(p.point.bitsPerPixel, 'f', 3), psnr)});
        differenceCaptions.push_back({QStringLiteral("%1 minus the picture").arg(name),
                                      QStringLiteral("±%1 around mid-gray").arg(QString::number(p.differenceMagnitude, 'f', 1))});
    }
    Save(SideBySide(pictures, pictureCaptions), folder + QStringLiteral("/compare-pictures.png"));
    Save(SideBySide(differences, differenceCaptions), folder + QStringLiteral("/compare-differences.png"));
}

} // namespace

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
    try {
        MakeLabPlots(folder, window);
        MakeComparison(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    if (!w.TakeBoxes().isEmpty())
        return 1;
    return 0;
}
