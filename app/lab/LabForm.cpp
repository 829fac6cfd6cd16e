#include "app/lab/LabForm.h"

#include "app/ClickRunner.h"
#include "app/MainWindow.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "app/lab/CompareWindow.h"
#include "app/lab/LabPlots.h"
#include "app/lab/LabSweep.h"
#include "app/lab/LabWords.h"
#include "app/lab/RatePanel.h"
#include "base/Basics.h"
#include "lab/PerBand.h"
#include "lab/Quantizer.h"
#include "lab/Scales.h"
#include "lab/Steps.h"
#include "picture/PictureFile.h"
#include "workbench/FileNames.h"
#include "workbench/Status.h"

#include <QAction>
#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLineEdit>
#include <QSplitter>
#include <QTableWidget>

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

TLabForm* LabForm = nullptr;

namespace {

// Wide enough for the table's eleven columns and the two plots side by
// side under it, tall enough for the controls, the two lines, about six
// rows of the table and plots whose titles and labels can be read.
const TFormSpec LabLayout{
    300, 60, 900, 760, "Wavelet lab", TSysColor::BtnFace,
    {
        // name        class                 parent   left top width height caption tab font flags
        {"LabPanel", TControlClass::Panel, nullptr, 0, 0, 900, 760, nullptr, -1, {}, alClient},
    }};

// Whether the plane has a curve: details to keep, and a reference.
bool CurveWanted(const vantorel::Workbench& bench, const void* reference)
{
    return reference && bench.Stack.HoldsDetails();
}

} // namespace

TLabForm::TLabForm() : TForm(LabLayout)
{
    LabPanel = FindComponent<TPanel>("LabPanel");
    LabPanel->setFrameStyle(QFrame::NoFrame);
    MakeControls();
    AddStatusBar();
    worker_ = std::make_unique<vantorel::LabWorker>(this, [this](vantorel::LabFigures f) { FiguresArrived(std::move(f)); });
}

TLabForm::~TLabForm()
{
    delete Compare;
}

void TLabForm::Connect(vantorel::ClickRunner& runner, TForm1& main, TForm2& source, TShowPho& result)
{
    runner_ = &runner;
    bench_ = &runner.Bench();
    source_ = &source;
    Apply->OnClick = [this](TObject* s) { ApplyClick(s); };
    DropBands->OnClick = [this](TObject* s) { DropBandsClick(s); };
    Rates->Quantize->OnClick = [this](TObject* s) { QuantizeClick(s); };
    // A window of its own, not the lab's child: its keys are its own.
    Compare = new vantorel::CompareWindow(nullptr);
    Compare->Connect(*bench_, *this);
    Rates->CompareButton->OnClick = [this](TObject* s) { Compare->OpenClick(s); };
    Universal->OnClick = [this](TObject* s) { UniversalClick(s); };
    Bayes->OnClick = [this](TObject* s) { BayesClick(s); };
    ApplyPerBand->OnClick = [this](TObject* s) { PerBandClick(s); };
    // The same click as Ctrl+U in the main window, and its handler.
    UndoAllLevels->OnClick = [&main](TObject* s) { main.UndoAllLevelsClick(s); };
    const auto opener = [this](TForm& window) {
        auto* a = new QAction(QStringLiteral("Wavelet lab…"), &window);
        a->setObjectName(QStringLiteral("WaveletLab"));
        a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
        window.addAction(a);
        connect(a, &QAction::triggered, this, [this] { ShowInFront(); });
        return a;
    };
    OpenFromMain = opener(main);
    main.Memo1->AddContextAction(OpenFromMain);
    OpenFromSource = opener(source);
    source.ScrollBox1->AddContextAction(OpenFromSource);
    OpenFromResult = opener(result);
    result.ScrollBox2->AddContextAction(OpenFromResult);
    openedKey_ = source.Image1->Picture()->Image().cacheKey();
    FollowWorkbench();
}

void TLabForm::ApplyClick(TObject*)
{
    runner_->Run([this](vantorel::Workbench& bench, const vantorel::SourcePicture& source, vantorel::Base base,
                        vantorel::ListingSink& listing) {
        vantorel::RequireDetails(bench);
        const vantorel::Threshold threshold = ChosenThreshold();
        ThresholdApplied(threshold, vantorel::ThresholdStep(bench, source, threshold, base, listing));
    });
}

void TLabForm::DropBandsClick(TObject*)
{
    runner_->Run([this](vantorel::Workbench& bench, const vantorel::SourcePicture& source, vantorel::Base base,
                        vantorel::ListingSink& listing) {
        vantorel::RequireDetails(bench);
        const vantorel::BandSelection bands = ChosenBands();
        BandsDropped(bands, vantorel::DropStep(bench, source, bands, base, listing));
    });
}

void TLabForm::QuantizeClick(TObject*)
{
    runner_->Run([this](vantorel::Workbench& bench, const vantorel::SourcePicture& source, vantorel::Base base,
                        vantorel::ListingSink& listing) {
        vantorel::RequirePlanes(bench);
        const double step = Rates->ChosenStep();
        vantorel::QuantizeStep(bench, source, vantorel::lab::PlaneQuantizer(step), base, listing);
    });
}

vantorel::ThresholdRule TLabForm::Rule() const
{
    if (KeepLargest->isChecked() || KeepListed->isChecked())
        return vantorel::ThresholdRule::Keep;
    return SoftThreshold->isChecked() ? vantorel::ThresholdRule::Soft : vantorel::ThresholdRule::Hard;
}

std::string TLabForm::AmountText() const
{
    return Amount->text().toStdString();
}

std::string TLabForm::BandsToDropText() const
{
    return BandsToDrop->text().toStdString();
}

vantorel::ValueScale TLabForm::ChosenScale() const
{
    if (Rule() == vantorel::ThresholdRule::Keep)
        return KeepListed->isChecked() ? vantorel::ValueScale::Listed : vantorel::ValueScale::Orthonormal;
    return OrthonormalScale->isChecked() ? vantorel::ValueScale::Orthonormal : vantorel::ValueScale::Listed;
}

bool TLabForm::SoftChosen() const
{
    return SoftThreshold->isChecked();
}

vantorel::Threshold TLabForm::ChosenThreshold() const
{
    return vantorel::Threshold::Parse(Rule(), AmountText(), ChosenScale());
}

vantorel::BandSelection TLabForm::ChosenBands() const
{
    const std::string names = BandsToDropText();
    if (names.find_first_not_of(' ') == std::string::npos)
        throw vantorel::Refusal("Name the bands to drop in \"Bands to drop:\" (HH1,HL2; HH for every HH band; 1 for "
                                "every band of level 1), or choose their rows in the band statistics.");
    return vantorel::BandSelection::Parse(names, bench_->ImageHeight, bench_->ImageWidth, bench_->Stack);
}

void TLabForm::RuleChosen()
{
    // T is one number for hard and soft, P another for keep: each keeps
    // what was typed for it.
    const bool keep = Rule() == vantorel::ThresholdRule::Keep;
    for (QWidget* w : {static_cast<QWidget*>(ScaleLabel), static_cast<QWidget*>(ListedScale),
                       static_cast<QWidget*>(OrthonormalScale)})
        w->setEnabled(!keep);
    if (keep == keepShown_) {
        ShowThresholdLines();
        // The other keep ranks on another scale: its threshold is another.
        if (keep)
            AskHistogram();
        return;
    }
    (keepShown_ ? keepText_ : thresholdText_) = Amount->text();
    keepShown_ = keep;
    Amount->setText(keep ? keepText_ : thresholdText_);
    AmountLabel->setText(keep ? QStringLiteral("&P (%):") : QStringLiteral("&T:"));
    Amount->setAccessibleName(vcl::WithoutMnemonic(AmountLabel->text()));
    ShowThresholdLines();
    if (keep)
        AskHistogram();
}

void TLabForm::ThresholdApplied(const vantorel::Threshold& threshold, const vantorel::DetailCounts& counts)
{
    countsText_ = vantorel::ThresholdCountsText(threshold, counts, Levels());
    countsGeneration_ = bench_->Generation;
    appliedRule_ = threshold;
    appliedGeneration_ = bench_->Generation;
    ShowCounts(countsText_);
}

void TLabForm::BandsDropped(const vantorel::BandSelection& selection, const vantorel::DetailCounts& counts)
{
    countsText_ = vantorel::DropCountsText(selection, counts);
    countsGeneration_ = bench_->Generation;
    appliedRule_.reset();
    ShowCounts(countsText_);
}

void TLabForm::ShowCounts(const QString& text)
{
    Counts->setText(text);
    Counts->setEnabled(true);
}

void TLabForm::FollowWorkbench()
{
    if (!bench_)
        return;
    try {
        NoteOpenedPicture();
        // A later click changed the plane in another way: the counts are of
        // an earlier plane, and say so.
        if (!countsText_.isEmpty() && countsGeneration_ != bench_->Generation && Counts->isEnabled()) {
            Counts->setText(QStringLiteral("Earlier, before the plane changed again: ") + countsText_);
            Counts->setEnabled(false);
        }
        if (isVisible()) {
            Refresh();
        } else if (asked_ != Asked{bench_->Generation, referenceVersion_, bench_->HasPlanes()}) {
            // Figures on their way are of an older plane; new ones are
            // asked for when the window is shown.
            ++ticket_;
            asked_.reset();
            computing_ = false;
            shown_.clear();
            Statistics->setRowCount(0);
            LabPlots->StopCurve();
            curveStopped_ = false;
            SweepPlot->StopSweep();
            sweepStopped_ = false;
            planeCopy_.reset();
            Rates->NoPlane(QStringLiteral("Rate: computed when the lab is shown."));
        }
        UpdateStatusLine();
        Compare->Follow();
    } catch (const std::exception& e) {
        // Nothing of the lab may fail a click: it says what went wrong.
        computing_ = false;
        ShowErrorLine(QStringLiteral("Error of the reconstruction: ") + QString::fromStdString(e.what()));
    } catch (...) {
        computing_ = false;
    }
}

void TLabForm::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    FollowWorkbench();
}

void TLabForm::hideEvent(QHideEvent* e)
{
    TForm::hideEvent(e);
    // Nothing is computed for a closed lab; the curve starts again when it
    // opens. Nor is the plane's copy kept.
    if (LabPlots->CurveComputing()) {
        LabPlots->StopCurve();
        curveStopped_ = true;
    }
    if (SweepPlot->SweepComputing()) {
        SweepPlot->StopSweep();
        sweepStopped_ = true;
    }
    planeCopy_.reset();
}

vantorel::LabJob TLabForm::JobAsked() const
{
    vantorel::LabJob job;
    job.ticket = ticket_;
    job.histogramTicket = histogramTicket_;
    job.band = histogramBand_;
    job.keepShare = KeepShareAsked();
    // The scale the keep applied ranked on.
    if (const std::optional<vantorel::Threshold> rule = RuleOfThisPlane())
        job.keepScale = rule->scale;
    return job;
}

void TLabForm::Refresh()
{
    const Asked now{bench_->Generation, referenceVersion_, bench_->HasPlanes()};
    if (asked_ == now) {
        if (curveStopped_)
            planeCopy_ = StartCurve(planeCopy_);
        if (sweepStopped_)
            StartSweep(planeCopy_);
        return;
    }
    asked_ = now;
    // Whatever is on its way is of an older plane or reference.
    ++ticket_;
    ++histogramTicket_;
    if (!now.planes) {
        computing_ = false;
        shown_.clear();
        Statistics->setRowCount(0);
        ShowErrorLine(QStringLiteral("Error of the reconstruction: no picture open."));
        Rates->NoPlane(QStringLiteral("Rate: no picture open."));
        planeCopy_.reset();
        LabPlots->NoHistogram(QStringLiteral("Histogram: no picture open"));
        LabPlots->NoCurve(QStringLiteral("No curve: no picture open."));
        SweepPlot->NoSweep(QStringLiteral("No sweep: no picture open."));
        sigma_.reset();
        sigmaWhy_ = QStringLiteral("no picture open");
        ShowNoiseLine();
        return;
    }
    vantorel::LabJob job = JobAsked();
    try {
        // One copy of the plane for the figures, the curve and the
        // histograms of other bands asked for until the plane changes.
        planeCopy_.reset();
        planeCopy_ = std::make_shared<const vantorel::PlaneCopy>(vantorel::CopyPlane(*bench_));
        job.shared = planeCopy_;
        job.reference = ReferenceGrays();
        StartCurve(CurveWanted(*bench_, job.reference.get()) ? planeCopy_ : nullptr);
        Rates->PlaneChanged(planeCopy_, OpenedGrays(), job.reference, ReferenceName());
        StartSweep(CurveWanted(*bench_, job.reference.get()) ? planeCopy_ : nullptr);
    } catch (const std::bad_alloc&) {
        planeCopy_.reset();
        Rates->NoPlane(QStringLiteral("Rate: ")
                       + QString::fromStdString(vantorel::NotEnoughMemory("for a copy of the plane to compute on.")));
        computing_ = false;
        shown_.clear();
        Statistics->setRowCount(0);
        ShowErrorLine(QStringLiteral("Error of the reconstruction: ")
                      + QString::fromStdString(vantorel::NotEnoughMemory("for a copy of the plane to compute on.")));
        LabPlots->NoHistogram(QStringLiteral("Histogram: not enough memory"));
        LabPlots->NoCurve(QStringLiteral("No curve: not enough memory for a copy of the plane."));
        SweepPlot->NoSweep(QStringLiteral("No sweep: not enough memory for a copy of the plane."));
        return;
    }
    ShowComputing();
    if (!worker_->Submit(job))
        FiguresArrived(vantorel::ComputeLabFigures(std::move(job)));
}

void TLabForm::ShowComputing()
{
    if (!shown_.empty())
        chosenNames_ = ChosenNames();
    computing_ = true;
    shown_.clear();
    shownError_.reset();
    shownEightBitError_.reset();
    const QSignalBlocker quiet(Statistics);
    Statistics->clearContents();
    Statistics->setRowCount(1);
    Statistics->setSpan(0, 0, 1, Statistics->columnCount());
    auto* item = new QTableWidgetItem(QStringLiteral("computing…"));
    item->setFlags(Qt::ItemIsEnabled);
    Statistics->setItem(0, 0, item);
    ShowErrorLine(QStringLiteral("Error of the reconstruction: computing…"));
    sigma_.reset();
    sigmaWhy_ = QStringLiteral("computing…");
    ShowNoiseLine();
    LabPlots->HistogramComputing();
    UpdateStatusLine();
}

void TLabForm::FiguresArrived(vantorel::LabFigures figures)
{
    // Figures of a plane that a later click has changed are never shown.
    if (figures.ticket != ticket_)
        return;
    if (figures.histogramOnly) {
        if (figures.histogramTicket == histogramTicket_ && figures.histogram) {
            LabPlots->ShowHistogram(*figures.histogram);
            ShowThresholdLines();
        }
        return;
    }
    computing_ = false;
    ShowFigures(figures);
    sigma_ = figures.sigma;
    sigmaWhy_ = QString::fromStdString(figures.sigmaRefusal);
    ShowNoiseLine();
    if (figures.histogram)
        LabPlots->ShowHistogram(*figures.histogram);
    else
        LabPlots->NoHistogram(QStringLiteral("Histogram: ") + QString::fromStdString(figures.failure));
    ShowThresholdLines();
    // The present plane on the curve: the share of its detail cells that
    // are not 0, and the PSNR of its reconstruction.
    std::uint64_t details = 0, zeros = 0;
    for (const vantorel::BandStatistics& row : figures.statistics)
        if (vantorel::lab::IsDetailBand(row.block.band))
            details += std::uint64_t(row.block.rows) * std::uint64_t(row.block.columns), zeros += row.zeros;
    if (figures.error && details > 0)
        LabPlots->ShowPresent(std::pair(100.0 * double(details - zeros) / double(details), figures.error->psnr));
    else
        LabPlots->ShowPresent(std::nullopt);
    UpdateStatusLine();
    // The band or the share was chosen again while these were computed.
    if (figures.histogramTicket != histogramTicket_)
        AskHistogram();
    if (OnFiguresShown)
        OnFiguresShown();
}

void TLabForm::ShowFigures(const vantorel::LabFigures& figures)
{
    shown_ = figures.statistics;
    const QSignalBlocker quiet(Statistics);
    Statistics->clearSpans();
    Statistics->clearContents();
    Statistics->setRowCount(int(shown_.size()));
    for (int r = 0; r < int(shown_.size()); ++r) {
        const QStringList cells = vantorel::StatisticsCells(shown_[std::size_t(r)]);
        for (int c = 0; c < int(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Names to the left, numbers to the right.
            item->setTextAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            Statistics->setItem(r, c, item);
        }
        // The rows chosen before stay chosen where the new figures have them.
        if (chosenNames_.contains(QString::fromStdString(shown_[std::size_t(r)].name)))
            Statistics->selectionModel()->select(Statistics->model()->index(r, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    shownError_ = figures.failure.empty() ? figures.error : std::nullopt;
    shownEightBitError_ = figures.failure.empty() ? figures.eightBitError : std::nullopt;
    if (!figures.failure.empty())
        ShowErrorLine(QStringLiteral("Error of the reconstruction: ") + QString::fromStdString(figures.failure));
    else if (figures.error)
        ShowErrorLine(QStringLiteral("Error of the reconstruction against %1: %2")
                          .arg(ReferenceName(), vantorel::ErrorText(*figures.error))
                      + (figures.eightBitError ? vantorel::EightBitErrorText(*figures.eightBitError) : QString()));
    else
        ShowErrorLine(QStringLiteral("Error of the reconstruction: no reference of this picture's size."));
}

void TLabForm::ShowErrorLine(const QString& text)
{
    // Two sentences: the figures end in a number ("largest error 0"), which
    // takes the full stop before the note.
    const QString ended = text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
    ErrorLine->setText(referenceNote_.isEmpty() ? text : ended + QLatin1Char(' ') + referenceNote_);
}

QStringList TLabForm::ChosenNames() const
{
    QStringList names;
    for (const QModelIndex& i : Statistics->selectionModel()->selectedRows())
        if (std::size_t(i.row()) < shown_.size())
            names << QString::fromStdString(shown_[std::size_t(i.row())].name);
    return names;
}

void TLabForm::UpdateStatusLine()
{
    if (TStatusBar* bar = StatusBar()) {
        bar->SetText(bench_ ? QString::fromStdString(vantorel::StatusLine(*bench_)) : QString());
        bar->SetPanelText(1, computing_ ? QStringLiteral("computing…") : QString());
    }
    // What -HAAR would do, in words beside the click that does better.
    const QString warning = bench_ ? QString::fromStdString(vantorel::InverseWarning(*bench_)) : QString();
    InverseNote->setText(warning.isEmpty() ? QString() : warning.left(1).toUpper() + warning.mid(1) + QLatin1Char('.'));
}

void TLabForm::RowsChosen()
{
    // The chosen detail rows name the bands to drop; other rows (the means,
    // the picture) cannot be dropped and are left out.
    std::vector<int> rows;
    for (const QModelIndex& i : Statistics->selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    QStringList names;
    for (const int r : rows)
        if (std::size_t(r) < shown_.size() && vantorel::lab::IsDetailBand(shown_[std::size_t(r)].block.band))
            names << QString::fromStdString(shown_[std::size_t(r)].name);
    if (!names.isEmpty())
        BandsToDrop->setText(names.join(QLatin1Char(',')));
    HistogramChoiceChanged();
}

void TLabForm::HistogramChoiceChanged()
{
    // The row chosen last (the current one, when it is chosen), else the
    // first chosen; none chosen: the default.
    const QModelIndexList chosen = Statistics->selectionModel()->selectedRows();
    int row = -1;
    const QModelIndex current = Statistics->currentIndex();
    if (current.isValid() && Statistics->selectionModel()->isRowSelected(current.row()))
        row = current.row();
    else if (!chosen.isEmpty())
        row = std::min_element(chosen.begin(), chosen.end(), [](const QModelIndex& a, const QModelIndex& b) {
                  return a.row() < b.row();
              })->row();
    const std::string band = row >= 0 && std::size_t(row) < shown_.size() ? shown_[std::size_t(row)].name : std::string();
    if (band == histogramBand_)
        return;
    histogramBand_ = band;
    AskHistogram();
}

std::optional<vantorel::TypedNumber> TLabForm::KeepShareAsked() const
{
    // The share of the keep applied to the plane: where its lines go.
    const std::optional<vantorel::Threshold> rule = RuleOfThisPlane();
    if (!rule || rule->rule != vantorel::ThresholdRule::Keep)
        return std::nullopt;
    return rule->amount;
}

void TLabForm::AskHistogram()
{
    ++histogramTicket_;
    // Figures on their way ask again when they come (FiguresArrived), and a
    // closed lab asks when it opens.
    if (!bench_ || !isVisible() || computing_ || shown_.empty() || !bench_->HasPlanes())
        return;
    vantorel::LabJob job = JobAsked();
    job.histogramOnly = true;
    const auto named = [this](const std::string& band) {
        return vantorel::BlocksOfBand(shown_, band);
    };
    job.blocks = named(job.band);
    if (job.blocks.empty()) {
        job.band = vantorel::DefaultHistogramBand(shown_);
        job.blocks = named(job.band);
    }
    try {
        if (!planeCopy_)
            planeCopy_ = std::make_shared<const vantorel::PlaneCopy>(vantorel::CopyPlane(*bench_));
    } catch (const std::bad_alloc&) {
        LabPlots->NoHistogram(QStringLiteral("Histogram: not enough memory for a copy of the plane"));
        return;
    }
    job.shared = planeCopy_;
    LabPlots->HistogramComputing();
    if (!worker_->Submit(job))
        FiguresArrived(vantorel::ComputeLabFigures(std::move(job)));
}

std::optional<vantorel::Threshold> TLabForm::RuleOfThisPlane() const
{
    if (appliedRule_ && bench_ && appliedGeneration_ == bench_->Generation)
        return appliedRule_;
    return std::nullopt;
}

void TLabForm::ShowThresholdLines()
{
    // Lines only where a threshold applies: on a detail band (the means are
    // never touched), at the rule applied to the plane as it is.
    const auto& shown = LabPlots->ShownHistogram();
    const std::optional<vantorel::Threshold> rule = RuleOfThisPlane();
    const bool detail = shown && std::any_of(shown_.begin(), shown_.end(), [&](const vantorel::BandStatistics& row) {
        return row.name == shown->band && vantorel::lab::IsDetailBand(row.block.band);
    });
    if (!rule || !detail) {
        LabPlots->ShowThreshold(std::nullopt, {});
        UpdateSubject();
        return;
    }
    // The bins are in the band's listed values: an orthonormal threshold of
    // level j stands at T / 2^j there.
    const vantorel::ValueScale scale = rule->scale;
    const double listed = scale == vantorel::ValueScale::Orthonormal ? shown->listedPerOrthonormal : 1.0;
    const auto where = [&](double t) {
        return scale == vantorel::ValueScale::Orthonormal
                   ? QStringLiteral("%1 on the orthonormal scale, %2 in this band's listed values")
                         .arg(QString::number(t, 'g', 8), QString::number(t * listed, 'g', 8))
                   : QStringLiteral("%1 in listed values").arg(QString::number(t, 'g', 8));
    };
    if (rule->rule != vantorel::ThresholdRule::Keep) {
        LabPlots->ShowThreshold(rule->amount.value * listed, QStringLiteral("±T, ") + vantorel::RuleText(*rule)
                                                                 + QLatin1Char(' ') + vantorel::ScaleWords(scale));
    } else if (shown->keepShare && shown->keepThreshold && shown->keepShare->digits == rule->amount.digits
               && shown->keepShare->scale == rule->amount.scale && shown->keepScale == scale) {
        // Keep: the K-th largest magnitude, once the histogram's figures
        // have it for the share applied, on the scale it ranked.
        LabPlots->ShowThreshold(*shown->keepThreshold * listed,
                                QStringLiteral("±t = %1, keep %2%")
                                    .arg(where(*shown->keepThreshold), QString::number(rule->amount.value, 'g', 8)));
    } else {
        LabPlots->ShowThreshold(std::nullopt, {});
    }
    UpdateSubject();
}

void TLabForm::UpdateSubject()
{
    if (!bench_ || !bench_->HasPlanes()) {
        LabPlots->SetSubject({});
        return;
    }
    const std::size_t levels = bench_->Stack.levels.size();
    QString subject = QStringLiteral("%1 · %2 level%3").arg(openedName_).arg(levels).arg(levels == 1 ? "" : "s");
    if (const std::optional<vantorel::Threshold> rule = RuleOfThisPlane())
        subject += QStringLiteral(" · ") + vantorel::RuleText(*rule) + QLatin1Char(' ') + vantorel::ScaleWords(rule->scale);
    LabPlots->SetSubject(subject);
}

std::shared_ptr<const vantorel::PlaneCopy> TLabForm::StartCurve(std::shared_ptr<const vantorel::PlaneCopy> plane)
{
    curveStopped_ = false;
    if (!bench_->Stack.pastInverses.empty()) {
        LabPlots->NoCurve(QStringLiteral("No curve: an inverse level that undid no level mixes the bands; click "
                                         "\"HAAR\" to undo it."));
        return nullptr;
    }
    if (bench_->Stack.levels.empty()) {
        LabPlots->NoCurve(QStringLiteral("No curve: the plane holds no Haar level, so no detail coefficients to "
                                         "keep. Click \"HAAR\" first."));
        return nullptr;
    }
    std::shared_ptr<const std::vector<std::uint8_t>> reference = ReferenceGrays();
    if (!reference) {
        LabPlots->NoCurve(QStringLiteral("No curve: no reference of this picture's size."));
        return nullptr;
    }
    try {
        if (!plane)
            plane = std::make_shared<const vantorel::PlaneCopy>(vantorel::CopyPlane(*bench_));
        LabPlots->StartCurve(plane, std::move(reference));
        return plane;
    } catch (const std::bad_alloc&) {
        LabPlots->NoCurve(QStringLiteral("No curve: ")
                          + QString::fromStdString(vantorel::NotEnoughMemory("for a copy of the plane to compute on.")));
        return nullptr;
    }
}

std::string TLabForm::CopyText() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : Statistics->selectionModel()->selectedRows())
        if (std::size_t(i.row()) < shown_.size())
            rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    if (rows.empty())
        return vantorel::StatisticsTsv(shown_);
    std::vector<vantorel::BandStatistics> chosen;
    for (const int r : rows)
        chosen.push_back(shown_[std::size_t(r)]);
    return vantorel::StatisticsTsv(chosen);
}

void TLabForm::CopyRows() const
{
    // While the figures are being computed there is nothing to copy.
    if (!shown_.empty())
        QGuiApplication::clipboard()->setText(QString::fromStdString(CopyText()));
}
