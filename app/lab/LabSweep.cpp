/*
 * Measures how well a picture survives hard and soft thresholding over a range of T, away from the
 * widget's thread, and draws the result as two PSNR curves with marker points. TLabSweep hands a
 * job to SweepWorker, whose thread runs ComputeSweep and posts progress and the finished result
 * back. A ticket ties the steps together: the widget raises its own at a start or a stop, the
 * worker compares the job's with the wanted one before a row is computed, and the widget compares
 * again when mail arrives. Draw then rebuilds the whole plot from shown_.
 */
#include "app/lab/LabSweep.h"

#include "app/lab/LabPlots.h"
#include "base/Basics.h"

#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QProgressBar>
#include <QScatterSeries>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace vantorel {

namespace {

// One rule applied to a copy of the plane, and its reconstruction's error.
ReconstructionError ErrorAfter(const PlaneCopy& plane, std::span<const std::uint8_t> reference,
                               const std::vector<BandThreshold>& thresholds, bool soft)
{
    // Thresholding changes the coefficients in place, while the job's plane is shared and
    // read-only. Working on a copy also lets the four rule points start from the same untouched
    // coefficients. The copy is then moved into the reconstruction, which saves a second one.
    PlaneCopy copy = plane;
    ApplyBandThresholds(copy, thresholds, soft);
    return ErrorOf(Reconstruction(std::move(copy)), reference);
}

} // namespace

// Runs in two stages: the sweep's rows first, since they can be interrupted, then the four points
// of the universal and BayesShrink rules. Three outcomes are possible: a full result; fewer rows
// than thresholds with an empty failure, when goOn stopped it; or no rows and a failure text. A
// caller has to compare the number of rows to tell the first two apart.
SweepResult ComputeSweep(const SweepJob& job, const std::function<bool(std::size_t done)>& goOn)
{
    SweepResult result;
    result.ticket = job.ticket;
    const PlaneCopy& plane = *job.plane;
    try {
        result.sigma = job.sigma ? *job.sigma : lab::EstimatedSigma(plane);
        const std::vector<double> ts = lab::SweepThresholds(result.sigma);
        result.rows = lab::ThresholdSweep(plane, *job.reference, ts, goOn);
        // Fewer rows than thresholds means that goOn answered false. The rule points cost four
        // more reconstructions, so they are left out for a result that Run discards anyway.
        if (result.rows.size() != ts.size())
            return result;
        const std::vector<lab::NoiseRow> noise = lab::NoiseRowsOf(plane, result.sigma);
        const std::vector<BandThreshold> universal = lab::UniversalThresholds(noise);
        const std::vector<BandThreshold> bayes = lab::BayesThresholds(noise);
        const double uT = noise.empty() ? 0 : noise.front().universal;
        // BayesShrink has a T per band: its point stands at HH1's, the
        // finest band's (at the sweep's end when HH1 is zeroed whole).
        double bT = ts.back();
        // Only a finite T can be placed on the axis, so a band whose BayesShrink T is infinite
        // keeps the fallback, the last T of the sweep.
        for (const lab::NoiseRow& row : noise)
            if (row.band.kind == BandKind::Diagonal && row.band.level == 1 && std::isfinite(row.bayes))
                bT = row.bayes;
        // Hard and soft share their rule's T and differ in the error alone. Draw relies on this
        // when it takes the hard points' T for the axis and the summary.
        result.universalHard = {uT, ErrorAfter(plane, *job.reference, universal, false)};
        result.universalSoft = {uT, ErrorAfter(plane, *job.reference, universal, true)};
        result.bayesHard = {bT, ErrorAfter(plane, *job.reference, bayes, false)};
        result.bayesSoft = {bT, ErrorAfter(plane, *job.reference, bayes, true)};
    } catch (const Refusal& r) {
        // Whatever was filled in before the exception is discarded, so a failure never comes with
        // rows. The reset clears the ticket too, and it must be put back: Arrived would otherwise
        // take the failure for an outdated one and leave the progress bar standing.
        result = SweepResult{};
        result.ticket = job.ticket;
        result.failure = r.what();
    } catch (const std::bad_alloc&) {
        // The reset also gives back the memory of the rows before the message is put together.
        result = SweepResult{};
        result.ticket = job.ticket;
        result.failure = NotEnoughMemory("for the sweep of this " + std::to_string(plane.width) + " × "
                                         + std::to_string(plane.height) + " picture.");
    }
    return result;
}

// The callbacks are set before thread_ is built, as Run, which the thread calls, reads them. Jobs
// go through Run one by one on that thread.
SweepWorker::SweepWorker(QObject* receiver,
                         std::function<void(std::uint64_t ticket, std::size_t done, std::size_t total)> progress,
                         std::function<void(SweepResult)> deliver)
    : mail_(receiver), progress_(std::move(progress)), deliver_(std::move(deliver)),
      thread_([this](SweepJob&& job) { Run(std::move(job)); })
{
}

// Ticket 0 stands for no job: TLabSweep raises its counter before using it, so its tickets start
// at 1. Clearing wanted_ here, before the members are destroyed, makes a running sweep stop at its
// next row, so that ending the thread does not wait for the whole sweep.
SweepWorker::~SweepWorker()
{
    wanted_ = 0;
}

bool SweepWorker::Submit(SweepJob job)
{
    // The new ticket has to be in place before the job is handed over. The thread may start on it
    // at once, and with the old ticket still wanted it would give up at its first row. The
    // exchange also tells the sweep now running that it is outdated.
    const std::uint64_t before = wanted_.exchange(job.ticket);
    if (thread_.Submit(job))
        return true;
    // No thread took the job, so the former ticket counts again.
    wanted_ = before;
    return false;
}

// Covers both places a job can be: the one being computed stops at its next row because no ticket
// matches 0, and one still waiting is dropped before it starts.
void SweepWorker::Cancel()
{
    wanted_ = 0;
    thread_.DropWaiting();
}

void SweepWorker::Run(SweepJob&& job)
{
    // Work in the background, as the curve's: the windows go first.
    setpriority(PRIO_PROCESS, id_t(gettid()), 10);
    // Captured by reference below, so goOn reports the value set once σ is known. It stays 0 when
    // σ cannot be estimated, which ProgressArrived takes as "no total yet".
    std::size_t total = 0;
    const auto goOn = [this, &job, &total](std::size_t done) {
        // The hook comes before the ticket check, so a test that holds the thread here and cancels
        // meanwhile sees the sweep stop at this very row.
        if (BeforeEachRow)
            BeforeEachRow(job.ticket, done);
        if (wanted_.load() != job.ticket)
            return false;
        // The posted closure carries its own copies of the callback and the numbers. It runs later
        // on the receiver's thread, when job and total may be gone.
        mail_.Post([progress = progress_, ticket = job.ticket, done, total] { progress(ticket, done, total); });
        return true;
    };
    // The count of rows is known once σ is: the thresholds are σ's alone.
    // A plane without HH1 is told by ComputeSweep.
    try {
        // Storing the estimate in the job spares ComputeSweep a second one. If the estimate is
        // refused, sigma stays empty, ComputeSweep meets the same refusal and turns it into the
        // failure text.
        if (!job.sigma)
            job.sigma = lab::EstimatedSigma(*job.plane);
        total = lab::SweepThresholds(*job.sigma).size();
    } catch (const Refusal&) {
    }
    SweepResult result = ComputeSweep(job, goOn);
    // A failure counts as whole, since the user must be told of it. Otherwise the rows must match
    // the thresholds of the result's σ: with 20 thresholds and 12 rows the sweep was stopped and
    // is not delivered.
    const bool whole = !result.failure.empty() || (!result.rows.empty() && result.rows.size()
                                                        == lab::SweepThresholds(result.sigma).size());
    // Lets go of the plane and the reference now, so that this thread does not keep a large
    // picture alive while it waits for its next job. From here on the ticket is read from the
    // result.
    job = SweepJob{};
    // A sweep stopped half-way is of no use to anyone.
    if (whole && wanted_.load() == result.ticket)
        mail_.Post([deliver = deliver_, result = std::move(result)]() mutable { deliver(std::move(result)); });
}

} // namespace vantorel

namespace {

QString Number(double v)
{
    return QString::number(v, 'g', 6);
}

// A PSNR as the error line writes it: two decimals, ∞ for no error.
QString Decibels(double psnr)
{
    return std::isinf(psnr) ? QStringLiteral("∞") : QString::number(psnr, 'f', 2);
}

// A PSNR on the plot: ∞ (no error) drawn at the top of the axis.
double Drawn(double psnr, double top)
{
    return std::isfinite(psnr) ? psnr : top;
}

} // namespace

// The order matters towards the end: NoSweep, the last call, draws the series, sets the note and
// cancels through worker_, so the chart, the widgets and the worker must exist by then.
TLabSweep::TLabSweep(QWidget* parent) : QWidget(parent)
{
    chart_ = new QChart;
    chart_->setTitle(QStringLiteral("PSNR against T (orthonormal)"));
    TLabPlots::StyleChart(chart_);
    hard_ = new QLineSeries;
    hard_->setName(QStringLiteral("Hard"));
    soft_ = new QLineSeries;
    soft_->setName(QStringLiteral("Soft"));
    bestHard_ = new QScatterSeries;
    bestHard_->setName(QStringLiteral("Best hard"));
    bestHard_->setMarkerSize(11);
    bestSoft_ = new QScatterSeries;
    bestSoft_->setName(QStringLiteral("Best soft"));
    bestSoft_->setMarkerSize(11);
    universal_ = new QScatterSeries;
    universal_->setName(QStringLiteral("Universal"));
    universal_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    universal_->setMarkerSize(10);
    bayes_ = new QScatterSeries;
    bayes_->setName(QStringLiteral("BayesShrink"));
    bayes_->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    bayes_->setMarkerSize(10);
    tAxis_ = new QValueAxis;
    tAxis_->setTitleText(QStringLiteral("T, orthonormal (gray levels)"));
    tAxis_->setLabelFormat(QStringLiteral("%g"));
    psnrAxis_ = new QValueAxis;
    psnrAxis_->setTitleText(QStringLiteral("PSNR (dB)"));
    psnrAxis_->setLabelFormat(QStringLiteral("%g"));
    chart_->addAxis(tAxis_, Qt::AlignBottom);
    chart_->addAxis(psnrAxis_, Qt::AlignLeft);
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(hard_), static_cast<QAbstractSeries*>(soft_),
                               static_cast<QAbstractSeries*>(bestHard_), static_cast<QAbstractSeries*>(bestSoft_),
                               static_cast<QAbstractSeries*>(universal_), static_cast<QAbstractSeries*>(bayes_)}) {
        // A series can be attached to an axis only once it belongs to the chart. Adding it also
        // gives it its theme colour and its legend marker, which is why the colours are copied and
        // the markers hidden after this loop.
        chart_->addSeries(s);
        s->attachAxis(tAxis_);
        s->attachAxis(psnrAxis_);
    }
    // Each best T a large dot of its rule's colour, named in the summary
    // under the plot: the legend has room for the four series alone.
    bestHard_->setColor(hard_->color());
    bestSoft_->setColor(soft_->color());
    universal_->setColor(QColor(0xd0, 0x40, 0x20));
    bayes_->setColor(QColor(0x60, 0x30, 0x90));
    for (QAbstractSeries* s : {static_cast<QAbstractSeries*>(bestHard_), static_cast<QAbstractSeries*>(bestSoft_)})
        for (QLegendMarker* m : chart_->legend()->markers(s))
            m->setVisible(false);
    // The view takes ownership of the chart, and the chart of its series and axes, so the plain
    // pointers kept in the class are not deleted by hand.
    SweepView = new QChartView(chart_, this);
    SweepView->setObjectName(QStringLiteral("SweepView"));
    SweepView->setAccessibleName(QStringLiteral("PSNR against T"));
    SweepView->setRenderHint(QPainter::Antialiasing);
    SweepView->setMinimumSize(240, 220);
    SweepNote = new QLabel(this);
    SweepNote->setObjectName(QStringLiteral("SweepNote"));
    SweepNote->setAlignment(Qt::AlignCenter);
    SweepNote->setWordWrap(true);
    SweepNote->setMargin(16);
    SweepPlace = new QStackedWidget(this);
    SweepPlace->setObjectName(QStringLiteral("SweepPlace"));
    SweepPlace->addWidget(SweepView);
    SweepPlace->addWidget(SweepNote);
    SweepSummary = new QLabel(this);
    SweepSummary->setObjectName(QStringLiteral("SweepSummary"));
    SweepSummary->setWordWrap(true);
    SweepSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SweepProgress = new QProgressBar(this);
    SweepProgress->setObjectName(QStringLiteral("SweepProgress"));
    SweepProgress->setAccessibleName(QStringLiteral("Computing the sweep"));
    SweepProgress->setFormat(QStringLiteral("Computing the sweep: %v of %m thresholds"));
    SweepProgress->hide();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(SweepPlace, 1);
    column->addWidget(SweepSummary);
    column->addWidget(SweepProgress);
    worker_ = std::make_unique<vantorel::SweepWorker>(
        this, [this](std::uint64_t t, std::size_t done, std::size_t total) { ProgressArrived(t, done, total); },
        [this](vantorel::SweepResult r) { Arrived(std::move(r)); });
    NoSweep(QStringLiteral("No sweep: no picture open."));
}

// Members are destroyed in reverse order, so worker_, the last one, goes first. Its thread ends
// while the widget that receives its mail still exists.
TLabSweep::~TLabSweep() = default;

// Raising the ticket outdates any mail still on its way from an earlier sweep, and the old plot is
// dropped at once, so no curve of another plane stands beside the new progress bar. If no thread
// can be started, the note takes the plot's place and nothing counts as computing.
void TLabSweep::StartSweep(std::shared_ptr<const vantorel::PlaneCopy> plane,
                           std::shared_ptr<const std::vector<std::uint8_t>> reference, std::optional<double> sigma)
{
    vantorel::SweepJob job;
    job.ticket = ++ticket_;
    job.plane = std::move(plane);
    job.reference = std::move(reference);
    job.sigma = sigma;
    shown_.reset();
    if (!worker_->Submit(std::move(job))) {
        NoSweep(QStringLiteral("No sweep: no thread could be started to compute it."));
        return;
    }
    computing_ = true;
    Draw();
    SweepPlace->setCurrentWidget(SweepView);
    // An empty range makes Qt show a busy bar without a percentage, until the first progress with
    // a known total sets the real one.
    SweepProgress->setRange(0, 0);
    SweepProgress->setValue(0);
    SweepProgress->show();
}

void TLabSweep::NoSweep(const QString& why)
{
    StopSweep();
    shown_.reset();
    Draw();
    SweepNote->setText(why);
    SweepPlace->setCurrentWidget(SweepNote);
}

// Cancelling the worker is not enough: a result or progress report may already be posted. Raising
// the ticket makes such mail fail the comparison when it arrives. A sweep already shown stays on
// the plot; NoSweep is the one that clears it.
void TLabSweep::StopSweep()
{
    ++ticket_;
    worker_->Cancel();
    computing_ = false;
    SweepProgress->hide();
}

void TLabSweep::ProgressArrived(std::uint64_t ticket, std::size_t done, std::size_t total)
{
    if (ticket != ticket_)
        return;
    if (total > 0)
        SweepProgress->setRange(0, int(total));
    SweepProgress->setValue(int(done));
}

void TLabSweep::Arrived(vantorel::SweepResult result)
{
    // A sweep of an older plane, or of another σ, is never drawn.
    if (result.ticket != ticket_)
        return;
    computing_ = false;
    SweepProgress->hide();
    if (!result.failure.empty()) {
        NoSweep(QStringLiteral("No sweep: ") + QString::fromStdString(result.failure));
        return;
    }
    // Stored before drawing, because Draw reads shown_, and before the hook, so that a listener
    // finds the new sweep in ShownSweep.
    shown_ = std::move(result);
    Draw();
    if (OnSweepShown)
        OnSweepShown();
}

// Starts from empty series on every call, so it may be called at any time. Without a sweep it
// leaves bare axes of 0 to 1 and 0 to 60 dB; past that check there is at least one row, which the
// best-row lookups and rows.back() need.
void TLabSweep::Draw()
{
    for (QXYSeries* s : {static_cast<QXYSeries*>(hard_), static_cast<QXYSeries*>(soft_),
                         static_cast<QXYSeries*>(bestHard_), static_cast<QXYSeries*>(bestSoft_),
                         static_cast<QXYSeries*>(universal_), static_cast<QXYSeries*>(bayes_)})
        s->clear();
    if (!shown_ || shown_->rows.empty()) {
        tAxis_->setRange(0, 1);
        psnrAxis_->setRange(0, 60);
        SweepSummary->clear();
        return;
    }
    const vantorel::SweepResult& s = *shown_;
    // Start values that any ordinary PSNR replaces. If no value was finite, low stays above high,
    // and the fallback of 0 to 60 dB applies. The rule points are counted too, so that they do not
    // fall outside the axis.
    double low = 1e300, high = 0;
    const auto seen = [&](double psnr) {
        if (std::isfinite(psnr))
            low = std::min(low, psnr), high = std::max(high, psnr);
    };
    for (const vantorel::lab::SweepRow& r : s.rows)
        seen(r.hard.psnr), seen(r.soft.psnr);
    for (const vantorel::SweepPoint* p : {&s.universalHard, &s.universalSoft, &s.bayesHard, &s.bayesSoft})
        seen(p->error.psnr);
    if (low > high)
        low = 0, high = 60;
    // Room above the highest finite PSNR, whose top is where ∞ stands.
    psnrAxis_->setRange(std::floor(std::max(0.0, low - 2)), std::ceil(high + 2));
    // Rounding to nice ticks can widen the range, so the top is read afterwards. Finite values
    // from 28.3 to 41.2 dB give 26 to 44 before the rounding.
    psnrAxis_->applyNiceNumbers();
    const double top = psnrAxis_->max();
    bool infinite = false;
    for (const vantorel::lab::SweepRow& r : s.rows) {
        hard_->append(r.threshold, Drawn(r.hard.psnr, top));
        soft_->append(r.threshold, Drawn(r.soft.psnr, top));
        infinite = infinite || std::isinf(r.hard.psnr) || std::isinf(r.soft.psnr);
    }
    const QString infinities = infinite ? QStringLiteral(" A T that loses nothing (PSNR ∞) is drawn at the top.") : QString();
    const vantorel::lab::SweepRow& h = s.rows[vantorel::lab::BestHardRow(s.rows)];
    const vantorel::lab::SweepRow& o = s.rows[vantorel::lab::BestSoftRow(s.rows)];
    bestHard_->append(h.threshold, Drawn(h.hard.psnr, top));
    bestSoft_->append(o.threshold, Drawn(o.soft.psnr, top));
    universal_->append(s.universalHard.threshold, Drawn(s.universalHard.error.psnr, top));
    universal_->append(s.universalSoft.threshold, Drawn(s.universalSoft.error.psnr, top));
    bayes_->append(s.bayesHard.threshold, Drawn(s.bayesHard.error.psnr, top));
    bayes_->append(s.bayesSoft.threshold, Drawn(s.bayesSoft.error.psnr, top));
    // The numbers under the plot, where the legend's short names have no room for them.
    SweepSummary->setText(
        QStringLiteral("σ = %1 (orthonormal). The large dots: best hard T = %2 (%3 dB), best soft T = %4 (%5 dB). Universal T = %6: "
                       "hard %7 dB, soft %8 dB. BayesShrink (drawn at HH1's T, %9): hard %10 dB, soft %11 dB.%12")
            .arg(Number(s.sigma), Number(h.threshold), Decibels(h.hard.psnr), Number(o.threshold), Decibels(o.soft.psnr),
                 Number(s.universalHard.threshold), Decibels(s.universalHard.error.psnr),
                 Decibels(s.universalSoft.error.psnr), Number(s.bayesHard.threshold))
            .arg(Decibels(s.bayesHard.error.psnr), Decibels(s.bayesSoft.error.psnr), infinities));
    // The rule points may lie to the right of the last swept T, so the axis covers whichever is
    // farthest, plus 5 %: a farthest T of 40 asks for 42 before the rounding to nice ticks.
    const double right = std::max({s.rows.back().threshold, s.universalHard.threshold, s.bayesHard.threshold});
    tAxis_->setRange(0, right * 1.05);
    tAxis_->applyNiceNumbers();
}
