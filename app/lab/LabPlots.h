// The wavelet lab's two plots (Qt Charts), under its table: the histogram of
// one band's values, counts on a logarithmic axis, with the threshold that
// the controls ask for drawn at -T and +T; and the PSNR of the picture that
// undoing the levels gives after keeping the largest P per cent of the
// details, for P from 100 down to 0.1 on a logarithmic axis, with the
// present plane as one point.
//
// The window (app/lab/LabForm.h) says what to show; the bins come with its figures
// (app/lab/LabWorker.h), the curve from a thread of its own (app/lab/LabCurve.h),
// started and stopped here. Nothing here changes a plane, "1.txt" or the memo.
//
// Each plot's context menu: "Save as…" (PNG or SVG, by the name's
// extension), "Copy" (the plot as a picture on the clipboard) and "Save data
// as…" (the CSV text that vantorel-batch's histogram= and curve= write).
#pragma once

#include "app/lab/LabCurve.h"
#include "app/lab/LabWorker.h"
#include "lab/Curve.h"
#include "workbench/Reconstruction.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QProgressBar;
class QStackedWidget;

QT_BEGIN_NAMESPACE
class QAbstractAxis;
class QAreaSeries;
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
QT_END_NAMESPACE

class TLabPlots : public QWidget {
    Q_OBJECT
public:
    explicit TLabPlots(QWidget* parent);
    ~TLabPlots() override;

    // The histogram: its view is named "Histogram of <band>" for assistive
    // technology ("Histogram" before there is a band).
    QChartView* HistogramView;
    // The curve: "PSNR against coefficients kept"; in its place, why there
    // is none; under it, how far its computation is.
    QChartView* CurveView;
    QStackedWidget* CurvePlace;
    QLabel* CurveNote;
    QProgressBar* CurveProgress;
    // The context menus' actions, each view's in this order: "Save as…",
    // "Copy", "Save data as…".
    QAction* SaveHistogramAs;
    QAction* CopyHistogram;
    QAction* SaveHistogramData;
    QAction* SaveCurveAs;
    QAction* CopyCurve;
    QAction* SaveCurveData;

    // The bins of a band; none: `why` in the plot's title.
    void ShowHistogram(const vantorel::BandHistogram& histogram);
    void NoHistogram(const QString& why);
    // While new bins are on their way, the bins shown say so.
    void HistogramComputing();
    // The threshold drawn at -t and +t, named `what` in the legend (a short
    // name: "±T, soft T = 20"); none without a finite t.
    void ShowThreshold(std::optional<double> t, const QString& what);
    // What both plots are of, the second line of their titles: the
    // picture, its levels and the rule applied ("camera.bmp · 3 levels ·
    // soft, T = 20 (listed)"). The titles, as plain text the chart shows
    // (a line break as <br>), for tests.
    void SetSubject(const QString& subject);
    QString HistogramTitle() const;
    QString CurveTitle() const;

    // Computes the curve of `plane` against `reference` on the curve's
    // thread, in place of any curve being computed.
    void StartCurve(std::shared_ptr<const vantorel::PlaneCopy> plane,
                    std::shared_ptr<const std::vector<std::uint8_t>> reference);
    // No curve, and why (shown in its place); any being computed stops.
    void NoCurve(const QString& why);
    // Stops the curve being computed, as when the lab is closed.
    void StopCurve();
    // The present plane: its share of the detail cells that are not 0 and
    // the PSNR of its reconstruction; none without a reference.
    void ShowPresent(std::optional<std::pair<double, double>> keptAndPsnr);

    // What the plots show (tests).
    const std::optional<vantorel::BandHistogram>& ShownHistogram() const { return histogram_; }
    const std::vector<vantorel::CurvePoint>& ShownCurve() const { return curve_; }
    bool CurveComputing() const { return curveComputing_; }
    vantorel::CurveWorker& Curve() { return *curveWorker_; }
    // Called each time a whole curve is shown (tests).
    std::function<void()> OnCurveShown;

    // A plot as a picture of its view's size, or of `size`: a whole
    // multiple of the view's is the plot as seen, scaled; another size is
    // laid out anew.
    static QImage PlotImage(QChartView* view, QSize size = {});
    // The lab's plots look alike: titles a little larger than the labels and
    // bold, read first; the legend under the plot; axis titles not bold.
    static void StyleChart(QChart* chart);
    static void StyleAxis(QAbstractAxis* axis, const QString& title);
    // Saves a plot at `size` (its view's when empty): SVG for a name ending
    // ".svg", PNG for ".png", through the atomic write; throws
    // vantorel::Failure (cannot write) or Refusal (another extension).
    static void SavePlot(QChartView* view, const QString& path, QSize size = {});
    // The size "Save as…" proposes for a view of `view`'s size: the smallest
    // whole multiple at least 1200 pixels wide.
    static QSize DefaultSaveSize(QSize view);
    // The CSV texts "Save data as…" writes: the bins as histogram= writes
    // them, and of the curve the points of curve= (StandardKeeps) as it
    // writes them.
    std::string HistogramData() const;
    std::string CurveData() const;

private:
    void MakeHistogram();
    void MakeCurve();
    void AddMenu(QChartView* view, QAction*& saveAs, QAction*& copy, QAction*& saveData, const QString& what,
                 const std::function<std::string()>& data, const QString& dataName);
    void SaveAsClicked(QChartView* view, const QString& name);
    void SaveDataClicked(const std::string& text, const QString& name);
    void DrawCurve();
    void ShowPresentPoint(double clampedY);
    void TitleHistogram(bool computing);
    void TitleCurve();
    void CurveProgressArrived(std::uint64_t ticket, std::size_t done, std::size_t total);
    void CurveArrived(vantorel::CurveResult result);

    QChart* histogramChart_;
    QAreaSeries* bars_;
    QLineSeries* barTops_;
    QLineSeries* barBase_;
    QLineSeries* below_; // -t
    QLineSeries* above_; // +t
    QAbstractAxis* valueAxis_;
    QAbstractAxis* countAxis_;
    std::optional<vantorel::BandHistogram> histogram_;
    std::optional<double> threshold_;
    QString subject_;

    QChart* curveChart_;
    QLineSeries* curveLine_;
    QScatterSeries* curveDots_;
    QScatterSeries* noError_; // points without error, drawn at the top
    QScatterSeries* present_;
    QAbstractAxis* keptAxis_;
    QAbstractAxis* psnrAxis_;
    std::vector<vantorel::CurvePoint> curve_;
    std::optional<std::pair<double, double>> presentPoint_;
    // What the present point is, in the curve's title.
    QString presentText_;
    QString psnrTitle_;
    std::uint64_t curveTicket_ = 0;
    bool curveComputing_ = false;
    // Last, so that its thread ends before anything it hands curves to.
    std::unique_ptr<vantorel::CurveWorker> curveWorker_;
};
