/*
 * Draws the lab's two plots: a histogram of a band's values with lines at ±T, and the PSNR against
 * the share of coefficients kept, with a point for the present plane. The constructor builds both
 * charts once, and later calls replace the points in their series. Curve points are computed by a
 * worker: StartCurve submits a job under a new ticket, and progress or results bearing an older
 * ticket are dropped. DrawCurve redraws the curve side from curve_ and presentPoint_, so these are
 * set before it is called. The histogram side likewise remembers its bins and its threshold,
 * because a change of either moves the threshold lines.
 */
#include "app/lab/LabPlots.h"

#include "base/Basics.h"
#include "output/AtomicFile.h"
#include "vcl/Vcl.h"
#include "lab/CsvFiles.h"

#include <QAction>
#include <QAreaSeries>
#include <QBuffer>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScatterSeries>
#include <QStackedWidget>
#include <QSvgGenerator>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace {

// Where the bars of the histogram stand on its logarithmic count axis: below
// a count of 1, so that a bin of one value still shows; an empty bin draws
// nothing (a log axis has no 0).
constexpr double kBarBase = 0.5;
// The kept-share axis: 0.1 % to 100 % with a little room either side.
constexpr double kKeptMin = 0.07, kKeptMax = 140;
// Six significant digits without trailing zeros: 12.50 becomes "12.5" and 1234567 becomes
// "1.23457e+06".
QString Number(double v)
{
    return QString::number(v, 'g', 6);
}

// Takes a series out of the legend while the series itself stays drawn, for one that another entry
// already speaks for.
void HideMarker(QChart* chart, QAbstractSeries* series)
{
    for (QLegendMarker* m : chart->legend()->markers(series))
        m->setVisible(false);
}

void ShowMarker(QChart* chart, QAbstractSeries* series, bool shown)
{
    for (QLegendMarker* m : chart->legend()->markers(series))
        m->setVisible(shown);
}

// Lays the legend out again for the entries it shows now: on a screen the
// entries were seen drawn over each other after the ∞ marker was hidden,
// until the window was resized. Hiding the legend and showing it again
// makes it measure its entries afresh.
void RelayoutLegend(QChart* chart)
{
    QLegend* legend = chart->legend();
    legend->hide();
    legend->show();
}

// The view takes ownership of the chart, and the parent owns the view. The object name is an
// identifier, while the accessible name is what assistive technology reads out.
QChartView* MakeView(QChart* chart, QWidget* parent, const char* name, const QString& accessible)
{
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QLatin1String(name));
    vcl::OffersContextMenu(view);
    view->setAccessibleName(accessible);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(300, 220);
    return view;
}

} // namespace

void TLabPlots::StyleChart(QChart* chart)
{
    QFont title = chart->titleFont();
    title.setBold(true);
    // Raises small titles to 10 points and leaves larger ones alone. A font sized in pixels
    // reports -1 here and so gets 10 points as well.
    title.setPointSizeF(std::max(title.pointSizeF(), 10.0));
    chart->setTitleFont(title);
    // The entries are short names; what a long one would say is in the
    // title's second line or an axis title, so the legend never cuts it.
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setMargins(QMargins(4, 4, 4, 4));
}

void TLabPlots::StyleAxis(QAbstractAxis* axis, const QString& title)
{
    axis->setTitleText(title);
    QFont f = axis->titleFont();
    f.setBold(false);
    axis->setTitleFont(f);
}

// The order matters: the worker must exist before MakeCurve, which ends in NoCurve and there calls
// Cancel on it, and both views must exist before the layouts take them in.
TLabPlots::TLabPlots(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LabPlots"));
    curveWorker_ = std::make_unique<vantorel::CurveWorker>(
        this,
        [this](std::uint64_t ticket, std::size_t done, std::size_t total) { CurveProgressArrived(ticket, done, total); },
        [this](vantorel::CurveResult r) { CurveArrived(std::move(r)); });
    MakeHistogram();
    MakeCurve();
    auto* curveSide = new QVBoxLayout;
    curveSide->setContentsMargins(0, 0, 0, 0);
    curveSide->addWidget(CurvePlace, 1);
    curveSide->addWidget(CurveProgress);
    auto* all = new QHBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    // Equal stretch factors share the width evenly between the histogram and the curve with its
    // progress bar.
    all->addWidget(HistogramView, 1);
    all->addLayout(curveSide, 1);
}

TLabPlots::~TLabPlots() = default;

// Sets up the series, axes and menu without data; ShowHistogram and ShowThreshold fill them later.
void TLabPlots::MakeHistogram()
{
    histogramChart_ = new QChart;
    StyleChart(histogramChart_);
    histogramChart_->setTitle(QStringLiteral("Histogram"));
    // An area series does not own its two boundary lines, so the chart is made their parent and
    // deletes them.
    barTops_ = new QLineSeries(histogramChart_);
    barBase_ = new QLineSeries(histogramChart_);
    bars_ = new QAreaSeries(barTops_, barBase_);
    bars_->setName(QStringLiteral("Values in each bin"));
    bars_->setColor(QColor(0x4a, 0x7e, 0xbb));
    bars_->setBorderColor(QColor(0x2a, 0x4e, 0x7b));
    below_ = new QLineSeries;
    above_ = new QLineSeries;
    // Just one of the two threshold lines is named, because a single legend entry stands for both;
    // the entry of the other is hidden below.
    below_->setName(QStringLiteral("±T"));
    for (QLineSeries* s : {below_, above_}) {
        QPen pen(QColor(0xc0, 0x30, 0x30));
        pen.setWidthF(2);
        pen.setStyle(Qt::DashLine);
        s->setPen(pen);
    }
    histogramChart_->addSeries(bars_);
    histogramChart_->addSeries(below_);
    histogramChart_->addSeries(above_);
    auto* values = new QValueAxis;
    StyleAxis(values, QStringLiteral("Value"));
    values->setLabelFormat(QStringLiteral("%g"));
    auto* counts = new QLogValueAxis;
    StyleAxis(counts, QStringLiteral("Count"));
    counts->setBase(10);
    counts->setLabelFormat(QStringLiteral("%g"));
    // A logarithmic axis cannot start at 0, so it starts at the level the bars stand on.
    counts->setRange(kBarBase, 10);
    histogramChart_->addAxis(values, Qt::AlignBottom);
    histogramChart_->addAxis(counts, Qt::AlignLeft);
    // A series can be attached to an axis after both have been added to the chart, which is why
    // this loop follows addSeries and addAxis.
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(bars_), static_cast<QAbstractSeries*>(below_),
                               static_cast<QAbstractSeries*>(above_)}) {
        s->attachAxis(values);
        s->attachAxis(counts);
    }
    valueAxis_ = values;
    countAxis_ = counts;
    below_->setVisible(false);
    above_->setVisible(false);
    HideMarker(histogramChart_, above_);
    HistogramView = MakeView(histogramChart_, this, "HistogramView", QStringLiteral("Histogram"));
    // The lambda is called when the data is asked for, so it gives the bins of that moment and not
    // those of the setup.
    AddMenu(
        HistogramView, SaveHistogramAs, CopyHistogram, SaveHistogramData, QStringLiteral("histogram"),
        [this] { return HistogramData(); }, QStringLiteral("histogram"));
}

// Builds the chart, the note shown in its place and the progress bar, and then starts in the state
// without a curve.
void TLabPlots::MakeCurve()
{
    curveChart_ = new QChart;
    StyleChart(curveChart_);
    curveChart_->setTitle(QStringLiteral("PSNR against coefficients kept"));
    curveLine_ = new QLineSeries;
    curveLine_->setName(QStringLiteral("Keep largest P%"));
    // The dots repeat the points of the line. They make the single points visible and give the
    // pointer something to rest on for the tooltips.
    curveDots_ = new QScatterSeries;
    curveDots_->setMarkerSize(6);
    curveDots_->setColor(curveLine_->color());
    noError_ = new QScatterSeries;
    noError_->setName(QStringLiteral("PSNR ∞ (top row)"));
    noError_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    noError_->setMarkerSize(9);
    present_ = new QScatterSeries;
    present_->setMarkerSize(13);
    present_->setColor(QColor(0xd0, 0x40, 0x20));
    present_->setName(QStringLiteral("This plane"));
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(curveLine_), static_cast<QAbstractSeries*>(curveDots_),
                               static_cast<QAbstractSeries*>(noError_), static_cast<QAbstractSeries*>(present_)})
        curveChart_->addSeries(s);
    auto* kept = new QLogValueAxis;
    StyleAxis(kept, QStringLiteral("Kept detail coefficients (%)"));
    kept->setBase(10);
    kept->setLabelFormat(QStringLiteral("%g"));
    kept->setRange(kKeptMin, kKeptMax);
    kept->setMinorTickCount(8);
    kept->setMinorGridLineColor(QColor(0xee, 0xee, 0xee));
    auto* psnr = new QValueAxis;
    StyleAxis(psnr, QStringLiteral("PSNR (dB)"));
    // The plain title is kept because DrawCurve adds a remark to it while there are points without
    // error, and must be able to go back.
    psnrTitle_ = psnr->titleText();
    psnr->setLabelFormat(QStringLiteral("%g"));
    psnr->setRange(0, 60);
    // Dynamic ticks anchored at 0 fall on multiples of the interval wherever the axis starts, so
    // DrawCurve can move the range and still get round labels.
    psnr->setTickType(QValueAxis::TicksDynamic);
    psnr->setTickAnchor(0);
    psnr->setTickInterval(10);
    curveChart_->addAxis(kept, Qt::AlignBottom);
    curveChart_->addAxis(psnr, Qt::AlignLeft);
    for (QAbstractSeries* s : curveChart_->series()) {
        s->attachAxis(kept);
        s->attachAxis(psnr);
    }
    keptAxis_ = kept;
    psnrAxis_ = psnr;
    HideMarker(curveChart_, curveDots_);
    // Each point says what it is when the pointer rests on it.
    const auto tip = [this](QScatterSeries* series) {
        connect(series, &QScatterSeries::hovered, this, [this, series](const QPointF& at, bool state) {
            // The signal also comes when the pointer leaves the point, and the tip is then taken
            // away.
            if (!state) {
                QToolTip::hideText();
                return;
            }
            QString text;
            if (series == present_) {
                text = presentText_;
            } else {
                // A point is found again by its kept share alone, since the height of one without
                // error is just a drawing position. Comparing logarithms makes the tolerance
                // relative, so it suits 0.1 % as well as 100 %.
                for (const vantorel::CurvePoint& p : curve_)
                    if (std::fabs(std::log10(p.keepPercent) - std::log10(at.x())) < 1e-9)
                        text = std::isfinite(p.error.psnr)
                                   ? QStringLiteral("Keep %1%: PSNR %2 dB, MSE %3")
                                         .arg(Number(p.keepPercent), QString::number(p.error.psnr, 'f', 2),
                                              Number(p.error.mse))
                                   : QStringLiteral("Keep %1%: no error (PSNR ∞), drawn at the top of the axis")
                                         .arg(Number(p.keepPercent));
            }
            QToolTip::showText(QCursor::pos(), text);
        });
    };
    tip(curveDots_);
    tip(noError_);
    tip(present_);
    CurveView = MakeView(curveChart_, this, "CurveView", QStringLiteral("PSNR against coefficients kept"));
    CurveNote = new QLabel(this);
    CurveNote->setObjectName(QStringLiteral("CurveNote"));
    CurveNote->setAlignment(Qt::AlignCenter);
    CurveNote->setWordWrap(true);
    CurveNote->setMargin(16);
    // Shows either the plot or the note that says why there is none, in the same place.
    CurvePlace = new QStackedWidget(this);
    CurvePlace->setObjectName(QStringLiteral("CurvePlace"));
    CurvePlace->addWidget(CurveView);
    CurvePlace->addWidget(CurveNote);
    CurveProgress = new QProgressBar(this);
    CurveProgress->setObjectName(QStringLiteral("CurveProgress"));
    CurveProgress->setAccessibleName(QStringLiteral("Computing the curve"));
    CurveProgress->setFormat(QStringLiteral("Computing the curve: %v of %m points"));
    CurveProgress->hide();
    AddMenu(
        CurveView, SaveCurveAs, CopyCurve, SaveCurveData, QStringLiteral("curve"), [this] { return CurveData(); },
        QStringLiteral("curve"));
    // Must stay last: it redraws the chart and uses the note, the stack and the progress bar, all
    // made above.
    NoCurve(QStringLiteral("No curve: no picture open."));
}

// Fills the caller's three action pointers and connects them. The data function is copied into the
// connection, so the caller's object need not outlive this call.
void TLabPlots::AddMenu(QChartView* view, QAction*& saveAs, QAction*& copy, QAction*& saveData, const QString& what,
                        const std::function<std::string()>& data, const QString& dataName)
{
    saveAs = new QAction(QStringLiteral("Save as…"), view);
    saveAs->setObjectName(QStringLiteral("SavePlotAs"));
    saveAs->setToolTip(QStringLiteral("Save the %1 as a PNG picture or an SVG drawing").arg(what));
    copy = new QAction(QStringLiteral("Copy"), view);
    copy->setObjectName(QStringLiteral("CopyPlot"));
    copy->setToolTip(QStringLiteral("Copy the %1 to the clipboard as a picture").arg(what));
    saveData = new QAction(QStringLiteral("Save data as…"), view);
    saveData->setObjectName(QStringLiteral("SavePlotData"));
    saveData->setToolTip(QStringLiteral("Save the %1's numbers as CSV").arg(what));
    // The actions are kept on the view itself, and the menu below is filled from the view's list
    // each time it opens.
    view->addAction(saveAs);
    view->addAction(copy);
    view->addAction(saveData);
    // A menu of its own rather than Qt::ActionsContextMenu's, which waits in
    // QMenu::exec: opened by assistive technology (vcl::OffersContextMenu),
    // it must not hold the caller up.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // popup returns at once, so the menu cannot live on the stack; it is allocated for each
    // request and deletes itself when closed.
    connect(view, &QWidget::customContextMenuRequested, view, [view](const QPoint& at) {
        auto* menu = new QMenu(view);
        menu->setObjectName(QStringLiteral("PlotContextMenu"));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addActions(view->actions());
        menu->popup(view->mapToGlobal(at));
    });
    connect(saveAs, &QAction::triggered, this, [this, view, dataName] { SaveAsClicked(view, dataName); });
    connect(copy, &QAction::triggered, this,
            [view] { QGuiApplication::clipboard()->setImage(PlotImage(view)); });
    connect(saveData, &QAction::triggered, this, [this, data, dataName] { SaveDataClicked(data(), dataName); });
}

// Without a histogram the CSV is made from an empty list of bins.
std::string TLabPlots::HistogramData() const
{
    return vantorel::HistogramCsv(histogram_ ? histogram_->bins : std::vector<vantorel::HistogramBin>{});
}

std::string TLabPlots::CurveData() const
{
    // The points of vantorel-batch's curve= alone, so that the file is the
    // one it writes for this plane; the steps drawn between them are left out.
    std::vector<vantorel::CurvePoint> points;
    // The rows follow the order of the standard keeps, not that of the curve.
    for (const std::string& keep : vantorel::StandardKeeps()) {
        // Parsing the text gives the number to compare with. The comparison is exact, so a
        // standard keep without an equal point on the curve adds no row; with no curve there are
        // no rows at all.
        const double percent = vantorel::Threshold::Parse(vantorel::ThresholdRule::Keep, keep).amount.value;
        for (const vantorel::CurvePoint& p : curve_)
            if (p.keepPercent == percent)
                points.push_back(p);
    }
    return vantorel::CurveCsv(points);
}

void TLabPlots::ShowHistogram(const vantorel::BandHistogram& histogram)
{
    // Stored first, because TitleHistogram reads the band's name from the stored copy.
    histogram_ = histogram;
    const QString band = QString::fromStdString(histogram.band);
    HistogramView->setAccessibleName(QStringLiteral("Histogram of %1").arg(band));
    TitleHistogram(false);
    const auto& bins = histogram.bins;
    QList<QPointF> tops;
    // These starting values give valid axes even without bins: values from 0 to 1, and a highest
    // count of 1, whose logarithm is 0.
    double lo = 0, hi = 1;
    std::uint64_t most = 1;
    if (!bins.empty()) {
        lo = bins.front().low;
        hi = bins.back().high;
    }
    // One value alone (a band of zeros, say) is one bin without width: it
    // is drawn one unit wide about the value.
    const bool oneValue = bins.size() == 1 && !(bins[0].high > bins[0].low);
    // A band of zeros alone, for example, gets a bar from -0.5 to 0.5; without this the bar and
    // the axis would have no width.
    if (oneValue) {
        lo -= 0.5;
        hi += 0.5;
    }
    for (const vantorel::HistogramBin& b : bins) {
        if (b.count == 0)
            continue;
        const double left = oneValue ? lo : b.low, right = oneValue ? hi : b.high;
        const double count = double(b.count);
        // Four points trace a bar up, across and down. A bin from 2 to 4 with 7 values gives (2,
        // 0.5), (2, 7), (4, 7), (4, 0.5). Across skipped empty bins the outline runs along the
        // base, so nothing is filled there.
        tops << QPointF(left, kBarBase) << QPointF(left, count) << QPointF(right, count) << QPointF(right, kBarBase);
        // Sets the top of the count axis: 1.5 times this, rounded up to a power of 10. A highest
        // count of 700 gives 1050 and so 10000, while 1 gives 10.
        most = std::max(most, b.count);
    }
    barTops_->replace(tops);
    barBase_->replace(QList<QPointF>{{lo, kBarBase}, {hi, kBarBase}});
    const double margin = (hi - lo) * 0.02;
    auto* values = static_cast<QValueAxis*>(valueAxis_);
    values->setRange(lo - margin, hi + margin);
    // Round numbers at the ticks.
    values->applyNiceNumbers();
    // Room above the tallest bar: a power of 10 above it.
    static_cast<QLogValueAxis*>(countAxis_)->setRange(kBarBase, std::pow(10.0, std::ceil(std::log10(double(most) * 1.5))));
    bars_->setName(QStringLiteral("Values (%1 bins)").arg(bins.size()));
    RelayoutLegend(histogramChart_);
    // The threshold lines reach to the top of the count axis, which has just changed, so they are
    // drawn again under the name they have.
    ShowThreshold(threshold_, below_->name());
}

// Puts the reason in the title. With the stored histogram gone, SetSubject and HistogramComputing
// leave that title alone.
void TLabPlots::NoHistogram(const QString& why)
{
    histogram_.reset();
    histogramChart_->setTitle(why.toHtmlEscaped());
    HistogramView->setAccessibleName(QStringLiteral("Histogram"));
    barTops_->clear();
    barBase_->clear();
}

// The old bars stay in view while new ones are computed, and the title says so until ShowHistogram
// sets it anew.
void TLabPlots::HistogramComputing()
{
    if (histogram_)
        TitleHistogram(true);
}

void TLabPlots::ShowThreshold(std::optional<double> t, const QString& what)
{
    // An infinite or undefined T has no place on the axis and counts as none. The value is
    // remembered even without a histogram, so that ShowHistogram can use it.
    threshold_ = t && std::isfinite(*t) ? t : std::nullopt;
    const bool shown = threshold_.has_value() && histogram_.has_value();
    below_->setVisible(shown);
    above_->setVisible(false);
    if (!shown) {
        below_->clear();
        above_->clear();
        return;
    }
    const double top = static_cast<QLogValueAxis*>(countAxis_)->max();
    // Details are thresholded by magnitude, hence two lines: T = 12 gives upright lines at -12 and
    // 12, each from the foot of the bars to the top of the axis.
    below_->replace(QList<QPointF>{{-*threshold_, kBarBase}, {-*threshold_, top}});
    above_->replace(QList<QPointF>{{*threshold_, kBarBase}, {*threshold_, top}});
    below_->setName(what);
    above_->setVisible(true);
    // Making the series visible brings its legend entry back, so it has to be hidden again here.
    HideMarker(histogramChart_, above_);
    RelayoutLegend(histogramChart_);
}

// The histogram's title is rebuilt only if there is a histogram, since TitleHistogram needs one
// and a reason shown in its place must stay. The curve's title has no such condition.
void TLabPlots::SetSubject(const QString& subject)
{
    subject_ = subject;
    if (histogram_)
        TitleHistogram(false);
    TitleCurve();
}

// Two lines, so that neither is cut at the lab's default size: what is
// drawn, then of what.
static QString TwoLines(const QString& what, const QString& of)
{
    // Chart titles are read as HTML. Each part is escaped by itself, so that the line break is the
    // one piece of markup and a "<" or "&" in a name shows as typed.
    return of.isEmpty() ? what.toHtmlEscaped() : what.toHtmlEscaped() + QStringLiteral("<br>") + of.toHtmlEscaped();
}

// Requires histogram_ to be set; it is read without a check, so callers make sure of it.
void TLabPlots::TitleHistogram(bool computing)
{
    QString what = QStringLiteral("Histogram of %1 (listed values)").arg(QString::fromStdString(histogram_->band));
    if (computing)
        what += QStringLiteral(", computing…");
    histogramChart_->setTitle(TwoLines(what, subject_));
}

// Uses presentText_, which ShowPresentPoint writes, so on a redraw it has to come after that call.
void TLabPlots::TitleCurve()
{
    // The present point on a line of its own: beside the subject it would
    // be cut at the lab's default size.
    QString title = TwoLines(QStringLiteral("PSNR against coefficients kept"), subject_);
    if (!presentText_.isEmpty())
        title += QStringLiteral("<br>") + presentText_.toHtmlEscaped();
    curveChart_->setTitle(title);
}

// The title comes back as the chart holds it, with escaped characters and <br> between its lines.
QString TLabPlots::HistogramTitle() const
{
    return histogramChart_->title();
}

QString TLabPlots::CurveTitle() const
{
    return curveChart_->title();
}

// Replaces any running job, since the new ticket makes the older one's results unwelcome. The
// present point is left as it is and stays drawn while the curve is computed.
void TLabPlots::StartCurve(std::shared_ptr<const vantorel::PlaneCopy> plane,
                           std::shared_ptr<const std::vector<std::uint8_t>> reference)
{
    vantorel::CurveJob job;
    job.ticket = ++curveTicket_;
    job.plane = std::move(plane);
    job.reference = std::move(reference);
    job.keeps = vantorel::CurveKeeps();
    // Read before the job is moved into Submit, after which its list of keeps can no longer be
    // relied on.
    const int total = int(job.keeps.size());
    curve_.clear();
    if (!curveWorker_->Submit(std::move(job))) {
        // Computed here it would hold every click up for seconds.
        NoCurve(QStringLiteral("No curve: no thread could be started to compute it."));
        return;
    }
    curveComputing_ = true;
    // Draws the chart without its old points, so that a former plane's curve is not taken for the
    // new one's.
    DrawCurve();
    CurvePlace->setCurrentWidget(CurveView);
    CurveProgress->setRange(0, total);
    CurveProgress->setValue(0);
    CurveProgress->show();
}

// Drops the curve and the present point and shows the reason instead of the plot. Both are cleared
// before DrawCurve, which draws from them.
void TLabPlots::NoCurve(const QString& why)
{
    // A result may already be on its way when the job is cancelled; with a new ticket CurveArrived
    // ignores it.
    ++curveTicket_;
    curveWorker_->Cancel();
    curveComputing_ = false;
    curve_.clear();
    presentPoint_.reset();
    DrawCurve();
    CurveNote->setText(why);
    CurvePlace->setCurrentWidget(CurveNote);
    CurveProgress->hide();
}

// Unlike NoCurve, this ends the computing but leaves the points, the present point and the page
// shown as they are.
void TLabPlots::StopCurve()
{
    ++curveTicket_;
    curveWorker_->Cancel();
    curveComputing_ = false;
    CurveProgress->hide();
}

void TLabPlots::CurveProgressArrived(std::uint64_t ticket, std::size_t done, std::size_t total)
{
    // Late progress from a replaced or stopped job must not move the bar of the current one.
    if (ticket != curveTicket_)
        return;
    CurveProgress->setRange(0, int(total));
    CurveProgress->setValue(int(done));
}

// Takes a result in, or turns its failure into the note of NoCurve, which also clears the chart.
void TLabPlots::CurveArrived(vantorel::CurveResult result)
{
    if (result.ticket != curveTicket_)
        return;
    curveComputing_ = false;
    CurveProgress->hide();
    if (!result.failure.empty()) {
        NoCurve(QStringLiteral("No curve: ") + QString::fromStdString(result.failure));
        return;
    }
    curve_ = std::move(result.points);
    DrawCurve();
    // The callback is optional, and runs after the redraw so that it finds the new curve in place.
    if (OnCurveShown)
        OnCurveShown();
}

// The pair holds the kept share in percent and then the PSNR, which may be infinite; nullopt takes
// the point away.
void TLabPlots::ShowPresent(std::optional<std::pair<double, double>> keptAndPsnr)
{
    presentPoint_ = keptAndPsnr;
    DrawCurve();
}

// Redraws everything on the curve side. The vertical range is settled first, because the height of
// points without error depends on it.
void TLabPlots::DrawCurve()
{
    // The PSNR axis: from the lowest finite PSNR to the highest, in steps of
    // 5 dB, with a row above them for the points without error.
    double lo = INFINITY, hi = -INFINITY;
    bool infinite = false;
    const auto take = [&](double psnr) {
        if (std::isfinite(psnr)) {
            lo = std::min(lo, psnr);
            hi = std::max(hi, psnr);
        } else {
            infinite = true;
        }
    };
    for (const vantorel::CurvePoint& p : curve_)
        take(p.error.psnr);
    if (presentPoint_)
        take(presentPoint_->second);
    // No finite PSNR at all, as with an empty curve: 20 and 50 stand in, which gives an axis from
    // 15 to 55, or to 60 with the extra row.
    if (!std::isfinite(lo)) {
        lo = 20;
        hi = 50;
    }
    // Keeps at least 1 dB free at each end before rounding to 5. PSNRs from 31.2 to 44 give 30 and
    // 45; with a point without error the top becomes 50 and that point is drawn at 47.5.
    const double bottom = std::floor((lo - 1) / 5) * 5;
    const double top = std::ceil((hi + 1) / 5) * 5 + (infinite ? 5 : 0);
    auto* axis = static_cast<QValueAxis*>(psnrAxis_);
    // A PSNR below 1 dB would round down to -5, so the lower end is held at 0.
    axis->setRange(std::max(0.0, std::min(bottom, top - 5)), top);
    // Ticks stand 5 dB apart up to a span of 40 dB, and 10 dB apart beyond it, so the labels do
    // not crowd.
    axis->setTickInterval(axis->max() - axis->min() > 40 ? 10 : 5);
    // A point without error is drawn in the middle of the row above the
    // finite ones, inside the plot area (at the edge half of it would not be).
    const double clampedY = infinite ? top - 2.5 : top;
    psnrAxis_->setTitleText(infinite ? psnrTitle_ + QStringLiteral("; top row: no error (∞)") : psnrTitle_);

    QList<QPointF> line, none;
    for (const vantorel::CurvePoint& p : curve_) {
        // An infinite PSNR cannot be plotted, so such points go to a series of their own, and the
        // line joins the finite points alone.
        if (std::isfinite(p.error.psnr))
            line << QPointF(p.keepPercent, p.error.psnr);
        else
            none << QPointF(p.keepPercent, clampedY);
    }
    curveLine_->replace(line);
    curveDots_->replace(line);
    noError_->replace(none);
    noError_->setVisible(!none.isEmpty());
    ShowMarker(curveChart_, noError_, !none.isEmpty());
    // Depends on the whole curve, not on the finite points, so the entry stays even when each
    // point is without error.
    ShowMarker(curveChart_, curveLine_, !curve_.empty());
    // Repeated at each redraw, so that the dots do not gain an entry beside that of the line.
    HideMarker(curveChart_, curveDots_);
    // Comes before TitleCurve because it writes the text the title ends with, and before the
    // legend is laid out because it shows or hides an entry there.
    ShowPresentPoint(clampedY);
    TitleCurve();
    RelayoutLegend(curveChart_);
}

// Places the point and writes presentText_, which serves both the title and the tooltip. Without a
// present point both are cleared.
void TLabPlots::ShowPresentPoint(double clampedY)
{
    present_->clear();
    if (presentPoint_) {
        const double kept = presentPoint_->first, psnr = presentPoint_->second;
        // A plane with nothing kept has 0 %, which a logarithmic axis cannot show. A share of 0.02
        // % is drawn at 0.07, while the text still says 0.02 % and adds that the point is at the
        // left edge.
        const double x = std::clamp(kept, kKeptMin, kKeptMax);
        const double y = std::isfinite(psnr) ? psnr : clampedY;
        QString name = QStringLiteral("this plane: %1% kept").arg(QString::number(kept, 'g', 3));
        name += std::isfinite(psnr) ? QStringLiteral(", PSNR %1 dB").arg(psnr, 0, 'f', 2)
                                    : QStringLiteral(", no error (PSNR ∞), drawn in the top row");
        if (kept < kKeptMin)
            name += QStringLiteral(", at the left edge");
        presentText_ = name;
        present_->append(x, y);
    } else {
        presentText_.clear();
    }
    present_->setVisible(presentPoint_.has_value());
    ShowMarker(curveChart_, present_, presentPoint_.has_value());
}
