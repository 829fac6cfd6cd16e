#include "app/Lab.h"

#include "app/GetPixels.h"
#include "app/LabPlots.h"
#include "app/LabWords.h"
#include "app/Show.h"
#include "app/Unit2.h"
#include "base/Basics.h"
#include "lab/Scales.h"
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

// A caption without its mnemonic's "&": what assistive technology reads.
QString Plain(QString caption)
{
    return caption.remove(QLatin1Char('&'));
}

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

TLabForm::~TLabForm() = default;

void TLabForm::MakeControls()
{
    QWidget* p = LabPanel;
    const auto button = [p](const char* name, const QString& caption) {
        auto* b = new TButton(p);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        // The layer draws buttons tight, for the fixed sizes of the layout
        // tables; in these rows there is room for a margin.
        b->setMinimumWidth(b->sizeHint().width() + 16);
        return b;
    };
    const auto label = [p](const char* name, const QString& caption) {
        auto* l = new TLabel(caption, p);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    const auto radio = [p](const char* name, const QString& caption) {
        auto* r = new TRadioButton(caption, p);
        r->setObjectName(QLatin1String(name));
        return r;
    };

    // The rule, its number and Apply (Enter in the number applies too).
    HardThreshold = radio("HardThreshold", QStringLiteral("&Hard threshold"));
    SoftThreshold = radio("SoftThreshold", QStringLiteral("&Soft threshold"));
    KeepLargest = radio("KeepLargest", QStringLiteral("&Keep largest %"));
    HardThreshold->setChecked(true);
    AmountLabel = label("AmountLabel", QStringLiteral("&T:"));
    Amount = new QLineEdit(thresholdText_, p);
    Amount->setObjectName(QStringLiteral("Amount"));
    Amount->setAccessibleName(Plain(AmountLabel->text()));
    Amount->setMaximumWidth(Amount->fontMetrics().horizontalAdvance(QStringLiteral("0000.0000")) + 12);
    AmountLabel->setBuddy(Amount);
    Apply = button("Apply", QStringLiteral("&Apply"));
    Apply->setToolTip(QStringLiteral("Apply the rule to the detail coefficients: one click of the workbench, "
                                     "listed in 1.txt and the memo (Enter in the number does the same)"));
    auto* rules = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(HardThreshold), static_cast<QWidget*>(SoftThreshold),
                       static_cast<QWidget*>(KeepLargest)})
        rules->addWidget(w);
    rules->addStretch(1);
    rules->addWidget(AmountLabel);
    rules->addWidget(Amount);
    rules->addWidget(Apply);
    for (TRadioButton* r : {HardThreshold, SoftThreshold, KeepLargest})
        connect(r, &QRadioButton::toggled, this, [this] { RuleChosen(); });
    // The histogram marks the threshold the number asks for as it is typed.
    connect(Amount, &QLineEdit::textChanged, this, [this] {
        ShowThresholdLines();
        if (Rule() == vantorel::ThresholdRule::Keep)
            AskHistogram();
    });
    connect(Amount, &QLineEdit::returnPressed, Apply, &QPushButton::click);

    // The bands to drop, typed or chosen in the table (Enter drops them).
    DropLabel = label("DropLabel", QStringLiteral("&Bands to drop:"));
    BandsToDrop = new QLineEdit(p);
    BandsToDrop->setObjectName(QStringLiteral("BandsToDrop"));
    BandsToDrop->setAccessibleName(Plain(DropLabel->text()));
    BandsToDrop->setPlaceholderText(QStringLiteral("HH1,HL2; HH for every HH band; 1 for every band of level 1"));
    DropLabel->setBuddy(BandsToDrop);
    DropBands = button("DropBands", QStringLiteral("&Drop bands"));
    DropBands->setToolTip(QStringLiteral("Set the named detail bands to 0: one click of the workbench"));
    auto* drop = new QHBoxLayout;
    drop->addWidget(DropLabel);
    drop->addWidget(BandsToDrop, 1);
    drop->addWidget(DropBands);
    connect(BandsToDrop, &QLineEdit::returnPressed, DropBands, &QPushButton::click);

    Counts = label("Counts", QStringLiteral("No threshold or drop yet."));
    Counts->setWordWrap(true);
    Counts->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The error, its reference and the two ways to choose it.
    ErrorLine = label("ErrorLine", QString());
    ErrorLine->setWordWrap(true);
    ErrorLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Reference = button("Reference", QStringLiteral("&Reference…"));
    Reference->setToolTip(QStringLiteral("Measure the error against another BMP picture of the same size"));
    OpenedPicture = button("OpenedPicture", QStringLiteral("&Opened picture"));
    OpenedPicture->setToolTip(QStringLiteral("Measure the error against the opened picture again"));
    OpenedPicture->setEnabled(false);
    Reference->OnClick = [this](TObject* s) { ReferenceClick(s); };
    OpenedPicture->OnClick = [this](TObject* s) { OpenedPictureClick(s); };
    ReferenceDialog = new TOpenDialog(this);
    ReferenceDialog->setObjectName(QStringLiteral("ReferenceDialog"));
    // The current folder is where "1.txt" goes: a reference elsewhere must not move it.
    ReferenceDialog->Options = ofNoChangeDir;
    auto* error = new QHBoxLayout;
    error->addWidget(ErrorLine, 1);
    error->addWidget(Reference);
    error->addWidget(OpenedPicture);

    // The statistics, with the room for plots beside them.
    StatisticsLabel = label("StatisticsLabel", QStringLiteral("Band statistics"));
    Statistics = new QTableWidget(0, int(vantorel::StatisticsHeaders().size()), p);
    Statistics->setObjectName(QStringLiteral("Statistics"));
    Statistics->setAccessibleName(StatisticsLabel->text());
    Statistics->setHorizontalHeaderLabels(vantorel::StatisticsHeaders());
    Statistics->verticalHeader()->hide();
    Statistics->verticalHeader()->setDefaultSectionSize(Statistics->fontMetrics().height() + 6);
    // The name and the counts as wide as they need, the values sharing the
    // rest of the width.
    for (int c = 0; c < Statistics->columnCount(); ++c)
        Statistics->horizontalHeader()->setSectionResizeMode(
            c, c == 0 || (c >= 1 && c <= 4) || c == 8 ? QHeaderView::ResizeToContents : QHeaderView::Stretch);
    Statistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Statistics->setSelectionBehavior(QAbstractItemView::SelectRows);
    Statistics->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Statistics->setWordWrap(false);
    StatisticsLabel->setBuddy(Statistics);
    CopyAction = new QAction(QStringLiteral("&Copy"), Statistics);
    CopyAction->setObjectName(QStringLiteral("CopyRows"));
    CopyAction->setShortcut(QKeySequence::Copy);
    CopyAction->setShortcutContext(Qt::WidgetShortcut);
    Statistics->addAction(CopyAction);
    Statistics->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(CopyAction, &QAction::triggered, this, [this] { CopyRows(); });
    connect(Statistics, &QTableWidget::itemSelectionChanged, this, [this] { RowsChosen(); });
    Plots = new QWidget(p);
    Plots->setObjectName(QStringLiteral("Plots"));
    LabPlots = new TLabPlots(Plots);
    auto* plots = new QVBoxLayout(Plots);
    plots->setContentsMargins(0, 0, 0, 0);
    plots->addWidget(LabPlots);
    // The table over the plots, which get the larger share of the height.
    auto* split = new QSplitter(Qt::Vertical, p);
    split->setObjectName(QStringLiteral("StatisticsSplitter"));
    split->setChildrenCollapsible(false);
    split->addWidget(Statistics);
    split->addWidget(Plots);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    auto* all = new QVBoxLayout(p);
    all->addLayout(rules);
    all->addLayout(drop);
    all->addWidget(Counts);
    all->addLayout(error);
    all->addWidget(StatisticsLabel);
    all->addWidget(split, 1);
    // The keyboard goes through the controls in the order they are seen.
    QWidget* order[] = {HardThreshold, SoftThreshold, KeepLargest, Amount,    Apply,    BandsToDrop,
                        DropBands,     Reference,     OpenedPicture, Statistics};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TLabForm::Connect(const vantorel::Workbench& bench, TForm1& main, TForm2& source, TShowPho& result)
{
    bench_ = &bench;
    source_ = &source;
    // The lab's clicks are the main window's, as its buttons' are.
    Apply->OnClick = [&main](TObject* s) { main.ApplyClick(s); };
    DropBands->OnClick = [&main](TObject* s) { main.DropBandsClick(s); };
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

vantorel::ThresholdRule TLabForm::Rule() const
{
    if (KeepLargest->isChecked())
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

vantorel::Threshold TLabForm::ChosenThreshold() const
{
    return vantorel::Threshold::Parse(Rule(), AmountText());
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
    if (keep == keepShown_) {
        ShowThresholdLines();
        return;
    }
    (keepShown_ ? keepText_ : thresholdText_) = Amount->text();
    keepShown_ = keep;
    Amount->setText(keep ? keepText_ : thresholdText_);
    AmountLabel->setText(keep ? QStringLiteral("&P (%):") : QStringLiteral("&T:"));
    Amount->setAccessibleName(Plain(AmountLabel->text()));
    ShowThresholdLines();
    if (keep)
        AskHistogram();
}

void TLabForm::ThresholdApplied(const vantorel::Threshold& threshold, const vantorel::DetailCounts& counts)
{
    countsText_ = vantorel::ThresholdCountsText(threshold, counts);
    countsGeneration_ = bench_->Generation;
    ShowCounts(countsText_);
}

void TLabForm::BandsDropped(const vantorel::BandSelection& selection, const vantorel::DetailCounts& counts)
{
    countsText_ = vantorel::DropCountsText(selection, counts);
    countsGeneration_ = bench_->Generation;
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
            planeCopy_.reset();
        }
        UpdateStatusLine();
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
    planeCopy_.reset();
}

vantorel::LabJob TLabForm::JobAsked() const
{
    vantorel::LabJob job;
    job.ticket = ticket_;
    job.histogramTicket = histogramTicket_;
    job.band = histogramBand_;
    job.keepShare = KeepShareAsked();
    return job;
}

void TLabForm::Refresh()
{
    const Asked now{bench_->Generation, referenceVersion_, bench_->HasPlanes()};
    if (asked_ == now) {
        if (curveStopped_)
            planeCopy_ = StartCurve(planeCopy_);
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
        planeCopy_.reset();
        LabPlots->NoHistogram(QStringLiteral("Histogram: no picture open"));
        LabPlots->NoCurve(QStringLiteral("No curve: no picture open."));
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
    } catch (const std::bad_alloc&) {
        planeCopy_.reset();
        computing_ = false;
        shown_.clear();
        Statistics->setRowCount(0);
        ShowErrorLine(QStringLiteral("Error of the reconstruction: ")
                      + QString::fromStdString(vantorel::NotEnoughMemory("for a copy of the plane to compute on.")));
        LabPlots->NoHistogram(QStringLiteral("Histogram: not enough memory"));
        LabPlots->NoCurve(QStringLiteral("No curve: not enough memory for a copy of the plane."));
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
    const QSignalBlocker quiet(Statistics);
    Statistics->clearContents();
    Statistics->setRowCount(1);
    Statistics->setSpan(0, 0, 1, Statistics->columnCount());
    auto* item = new QTableWidgetItem(QStringLiteral("computing…"));
    item->setFlags(Qt::ItemIsEnabled);
    Statistics->setItem(0, 0, item);
    ShowErrorLine(QStringLiteral("Error of the reconstruction: computing…"));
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
    if (!figures.failure.empty())
        ShowErrorLine(QStringLiteral("Error of the reconstruction: ") + QString::fromStdString(figures.failure));
    else if (figures.error)
        ShowErrorLine(QStringLiteral("Error of the reconstruction against %1: %2")
                          .arg(ReferenceName(), vantorel::ErrorText(*figures.error)));
    else
        ShowErrorLine(QStringLiteral("Error of the reconstruction: no reference of this picture's size."));
}

void TLabForm::ShowErrorLine(const QString& text)
{
    ErrorLine->setText(referenceNote_.isEmpty() ? text : text + QLatin1Char(' ') + referenceNote_);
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
        bar->SetText(bench_ ? QString::fromStdString(vantorel::PictureStatus(*bench_)) : QString());
        bar->SetPanelText(1, computing_ ? QStringLiteral("computing…") : QString());
    }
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
    if (Rule() != vantorel::ThresholdRule::Keep)
        return std::nullopt;
    try {
        return vantorel::Threshold::Parse(vantorel::ThresholdRule::Keep, AmountText()).amount;
    } catch (const vantorel::Refusal&) {
        return std::nullopt;
    }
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

void TLabForm::ShowThresholdLines()
{
    const vantorel::ThresholdRule rule = Rule();
    if (rule != vantorel::ThresholdRule::Keep) {
        try {
            const vantorel::Threshold t = vantorel::Threshold::Parse(rule, AmountText());
            LabPlots->ShowThreshold(t.amount.value,
                                    QStringLiteral("−T and +T, T = %1").arg(QString::number(t.amount.value, 'g', 8)));
        } catch (const vantorel::Refusal&) {
            LabPlots->ShowThreshold(std::nullopt, {});
        }
        return;
    }
    // Keep: the K-th largest magnitude, once the histogram's figures have
    // it for the share typed.
    const auto& shown = LabPlots->ShownHistogram();
    const std::optional<vantorel::TypedNumber> share = KeepShareAsked();
    if (share && shown && shown->keepShare && shown->keepThreshold && shown->keepShare->digits == share->digits
        && shown->keepShare->scale == share->scale)
        LabPlots->ShowThreshold(*shown->keepThreshold,
                                QStringLiteral("−t and +t, t = %1 (keep %2%)")
                                    .arg(QString::number(*shown->keepThreshold, 'g', 6), QString::number(share->value, 'g', 8)));
    else
        LabPlots->ShowThreshold(std::nullopt, {});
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
