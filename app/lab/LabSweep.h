// The wavelet lab's threshold sweep, computed on a thread of its own and
// drawn beside the other plots: the PSNR of the picture that undoing the
// levels gives after a hard and after a soft threshold T on the orthonormal
// scale, for the T of lab/Sweep.h (0 to at least 4σ, at least 20 steps),
// the best T of each marked; the universal threshold and BayesShrink, hard
// and soft, drawn as points. At 4096 x 4096 it takes seconds, which no click
// may wait for.
//
// The protocol is the curve's (app/lab/LabCurve.h): a job holds its own copy of
// the plane and the reference, shared read-only; a new job stops the one
// being computed before its next point and takes its place; a result whose
// ticket is not the one wanted now is never drawn, so no older plane's
// sweep is shown.
#pragma once

#include "app/lab/JobThread.h"
#include "lab/Noise.h"
#include "lab/Sweep.h"
#include "workbench/Reconstruction.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QStackedWidget;

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QScatterSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace vantorel {

struct SweepJob {
    std::uint64_t ticket = 0;
    std::shared_ptr<const PlaneCopy> plane;
    // plane->height x plane->width gray levels.
    std::shared_ptr<const std::vector<std::uint8_t>> reference;
    // The σ typed; none: the estimate from HH1 (lab/Noise.h).
    std::optional<double> sigma;
};

// One rule's point beside the sweep: the T it stands at and its error.
struct SweepPoint {
    double threshold = 0; // orthonormal
    ReconstructionError error;
};

struct SweepResult {
    std::uint64_t ticket = 0;
    double sigma = 0;
    std::vector<lab::SweepRow> rows;
    // Universal stands at its one T; BayesShrink, a T per band, at HH1's.
    SweepPoint universalHard, universalSoft, bayesHard, bayesSoft;
    // Why there is no sweep (no HH1 to estimate σ from, a memory
    // shortage); empty when there is.
    std::string failure;
};

// The sweep of `job` on the calling thread; `goOn` as ThresholdSweep's.
SweepResult ComputeSweep(const SweepJob& job, const std::function<bool(std::size_t done)>& goOn = {});

class SweepWorker {
public:
    // On `receiver`'s thread: `progress` with the rows done of a job still
    // wanted, `deliver` with a whole sweep. `receiver` outlives the worker.
    SweepWorker(QObject* receiver, std::function<void(std::uint64_t ticket, std::size_t done, std::size_t total)> progress,
                std::function<void(SweepResult)> deliver);
    ~SweepWorker();
    SweepWorker(const SweepWorker&) = delete;
    SweepWorker& operator=(const SweepWorker&) = delete;

    // Hands `job` over; the one being computed stops. False when no thread
    // can be started.
    bool Submit(SweepJob job);
    void Cancel();
    // Called on the sweep's thread before each row with the ticket and the
    // rows done (tests: a latch). Set it before the first Submit.
    std::function<void(std::uint64_t ticket, std::size_t done)> BeforeEachRow;

private:
    void Run(SweepJob&& job);

    Mail mail_;
    std::function<void(std::uint64_t, std::size_t, std::size_t)> progress_;
    std::function<void(SweepResult)> deliver_;
    std::atomic<std::uint64_t> wanted_{0};
    JobThread<SweepJob> thread_; // last: it ends before anything it uses
};

} // namespace vantorel

// The plot "PSNR against T": in its place, why there is none; under it, how
// far its computation is.
class TLabSweep : public QWidget {
    Q_OBJECT
public:
    explicit TLabSweep(QWidget* parent);
    ~TLabSweep() override;

    QChartView* SweepView;
    QStackedWidget* SweepPlace;
    QLabel* SweepNote;
    // Under the plot: σ, the best T of each rule, universal and BayesShrink in numbers.
    QLabel* SweepSummary;
    QProgressBar* SweepProgress;

    // Computes the sweep of `plane` against `reference`, σ typed or (none)
    // estimated, in place of any sweep being computed.
    void StartSweep(std::shared_ptr<const vantorel::PlaneCopy> plane,
                    std::shared_ptr<const std::vector<std::uint8_t>> reference, std::optional<double> sigma);
    // No sweep, and why; any being computed stops.
    void NoSweep(const QString& why);
    void StopSweep();

    // What the plot shows (tests): the whole sweep, once it has come.
    const std::optional<vantorel::SweepResult>& ShownSweep() const { return shown_; }
    bool SweepComputing() const { return computing_; }
    vantorel::SweepWorker& Worker() { return *worker_; }
    std::function<void()> OnSweepShown;

private:
    void Draw();
    void ProgressArrived(std::uint64_t ticket, std::size_t done, std::size_t total);
    void Arrived(vantorel::SweepResult result);

    QChart* chart_;
    QLineSeries* hard_;
    QLineSeries* soft_;
    QScatterSeries* bestHard_;
    QScatterSeries* bestSoft_;
    QScatterSeries* universal_;
    QScatterSeries* bayes_;
    QValueAxis* tAxis_;
    QValueAxis* psnrAxis_;
    std::optional<vantorel::SweepResult> shown_;
    std::uint64_t ticket_ = 0;
    bool computing_ = false;
    std::unique_ptr<vantorel::SweepWorker> worker_;
};
