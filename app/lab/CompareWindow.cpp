/*
 * Compares the transforms on the opened picture and shows their curves, a PSNR table and small
 * pictures. Control runs through Follow, which builds a key of reference version, level count and
 * rate, and calls Start when that key differs from the last one asked. Start numbers a job with a
 * ticket and submits it to the worker; Arrived takes back a result with the current ticket, keeps
 * it in shown_ and has ShowResult draw from it. ShowNothing empties the same controls and shown_
 * whenever there is nothing to show. Connect has to come before the rest, since Follow does
 * nothing without a workbench.
 */
#include "app/lab/CompareWindow.h"

#include "app/PictureActions.h"
#include "app/lab/LabForm.h"
#include "base/Basics.h"

#include <QAction>
#include <QBoxLayout>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace vantorel {

namespace {

// Room for the plot over the table, and four transforms' pictures of about
// 200 pixels side by side under them.
const TFormSpec CompareLayout{
    340, 80, 960, 820, "Compare transforms", TSysColor::BtnFace,
    {
        {"ComparePanel", TControlClass::Panel, nullptr, 0, 0, 960, 820, nullptr, -1, {}, alClient},
    }};

// The side the pictures are shown at, at most; saved, they are whole.
constexpr int PictureSide = 200;

QString Name(lab::Transform t)
{
    // The size goes along with the data, so the name need not end in a null character.
    return QString::fromLatin1(lab::TransformName(t).data(), qsizetype(lab::TransformName(t).size()));
}

// An infinite PSNR, which means no error at all, becomes "∞"; a finite one gets two decimals, so
// 41.256 reads "41.26".
QString Psnr(double psnr)
{
    return std::isinf(psnr) ? QStringLiteral("∞") : QString::number(psnr, 'f', 2);
}

} // namespace

// Both the table's headers and its cells are made from this list, which keeps the columns in step.
// The table's accessible name spells the rates out by hand, so it has to change together with
// them.
const std::vector<double>& CompareWindow::TableRates()
{
    static const std::vector<double> rates{0.25, 0.5, 1, 2};
    return rates;
}

CompareWindow::CompareWindow(QWidget* owner) : TForm(CompareLayout, owner)
{
    setObjectName(QStringLiteral("CompareTransforms"));
    // The controls are made before the worker because its progress callback writes to Progress.
    MakeControls();
    AddStatusBar();
    worker_ = std::make_unique<CompareWorker>(
        this,
        [this](std::uint64_t ticket, std::size_t done) {
            // Progress of a job that was replaced or cancelled is dropped here, so it cannot
            // overwrite the message of the present one.
            if (ticket == ticket_ && computing_)
                Progress->setText(QStringLiteral("Computing the curves of \"%1\"… %2 points done.").arg(pictureName_).arg(done));
        },
        [this](CompareResult r) { Arrived(std::move(r)); });
}

CompareWindow::~CompareWindow() = default;

void CompareWindow::MakeControls()
{
    auto* p = FindComponent<TPanel>("ComparePanel");
    p->setFrameStyle(QFrame::NoFrame);
    QLayout* row = MakeFields(*p);
    MakePlotAndTable(*p);
    QWidget* pictures = MakePictures();
    auto* scroll = new QScrollArea(p);
    // The scroll area takes ownership of the grid, which was made without a parent.
    scroll->setWidget(pictures);
    scroll->setWidgetResizable(true);
    saveDialog_ = MakeSaveDialog(*this);

    auto* split = new QSplitter(Qt::Vertical, p);
    split->setChildrenCollapsible(false);
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(Plot, 1);
    topLayout->addWidget(Table);
    topLayout->addWidget(TableNote);
    split->addWidget(top);
    split->addWidget(scroll);
    // Height gained by enlarging the window is shared 3 to 2 between the plot with its table and
    // the pictures.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(p);
    layout->addLayout(row);
    layout->addWidget(split, 1);
    // This comes last because ShowNothing touches the progress line, the chart, the table and the
    // picture labels, all of which must exist by now.
    ShowNothing(QStringLiteral("No comparison: no picture open."));
}

QLayout* CompareWindow::MakeFields(QWidget& panel)
{
    QWidget* p = &panel;
    const auto label = [p](const char* name, const QString& caption) {
        auto* l = new TLabel(caption, p);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    LevelsLabel = label("LevelsLabel", QStringLiteral("&Levels:"));
    Levels = new QLineEdit(p);
    Levels->setObjectName(QStringLiteral("Levels"));
    Levels->setAccessibleName(QStringLiteral("Levels:"));
    Levels->setPlaceholderText(QStringLiteral("the plane's"));
    Levels->setToolTip(QStringLiteral("The wavelets' levels; empty: the plane's, or 3 before any level"));
    // The width is measured from the placeholder in the field's own font, so the text fits
    // whatever the font; 16 pixels are left for the frame and margins.
    Levels->setMaximumWidth(Levels->fontMetrics().horizontalAdvance(QStringLiteral("the plane's")) + 16);
    // The buddy makes the label's Alt+L move the focus into the field.
    LevelsLabel->setBuddy(Levels);
    RateLabel = label("RateLabel", QStringLiteral("&Pictures at (bpp):"));
    PictureRate = new QLineEdit(QStringLiteral("1"), p);
    PictureRate->setObjectName(QStringLiteral("PictureRate"));
    PictureRate->setAccessibleName(QStringLiteral("Pictures at (bpp):"));
    PictureRate->setMaximumWidth(PictureRate->fontMetrics().horizontalAdvance(QStringLiteral("0000.00")) + 12);
    RateLabel->setBuddy(PictureRate);
    CompareNow = new TButton(p);
    CompareNow->setObjectName(QStringLiteral("CompareNow"));
    CompareNow->setText(QStringLiteral("&Compare"));
    CompareNow->setMinimumWidth(CompareNow->sizeHint().width() + 16);
    CompareNow->OnClick = [this](TObject* s) { CompareClick(s); };
    // Enter goes through the button's click, so typing and clicking share one path and its checks.
    connect(Levels, &QLineEdit::returnPressed, CompareNow, &QPushButton::click);
    connect(PictureRate, &QLineEdit::returnPressed, CompareNow, &QPushButton::click);
    Progress = label("Progress", QString());
    Progress->setWordWrap(true);
    auto* row = new QHBoxLayout;
    row->addWidget(LevelsLabel);
    row->addWidget(Levels);
    row->addWidget(RateLabel);
    row->addWidget(PictureRate);
    row->addWidget(CompareNow);
    row->addWidget(Progress, 1);
    return row;
}

void CompareWindow::MakePlotAndTable(QWidget& panel)
{
    QWidget* p = &panel;
    chart_ = new QChart;
    chart_->setTitle(QStringLiteral("Rate against distortion"));
    Plot = new QChartView(chart_, p);
    Plot->setObjectName(QStringLiteral("ComparePlot"));
    Plot->setRenderHint(QPainter::Antialiasing);
    Plot->setMinimumHeight(260);

    Table = new QTableWidget(0, 1 + int(TableRates().size()), p);
    Table->setObjectName(QStringLiteral("PsnrTable"));
    QStringList headers{QStringLiteral("Transform")};
    for (const double r : TableRates())
        headers << QStringLiteral("PSNR at %1 bpp (dB)").arg(r);
    Table->setHorizontalHeaderLabels(headers);
    Table->setAccessibleName(QStringLiteral("PSNR at 0.25, 0.5, 1 and 2 bits per pixel"));
    Table->verticalHeader()->hide();
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The four rows and the header whole, with no scroll bar.
    const int rowHeight = Table->fontMetrics().height() + 8;
    Table->verticalHeader()->setDefaultSectionSize(rowHeight);
    Table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Built from the same row height as set above: with a font 17 pixels high a row takes 25, so
    // four rows take 100, and the header, both frame edges and 2 spare pixels are added. The
    // header's labels must be set before this, as its size hint is part of the sum.
    Table->setFixedHeight(rowHeight * int(lab::AllTransforms().size()) + Table->horizontalHeader()->sizeHint().height()
                          + 2 * Table->frameWidth() + 2);
    TableNote = new TLabel(QStringLiteral("The PSNR (exact, against the reference) at each rate is interpolated "
                                                  "linearly in bits per pixel between the two nearest steps of the "
                                                  "curve; — where the curve does not reach that rate."), p);
    TableNote->setObjectName(QStringLiteral("TableNote"));
    TableNote->setWordWrap(true);
}

QWidget* CompareWindow::MakePictures()
{
    auto* pictures = new QWidget;
    auto* grid = new QGridLayout(pictures);
    const std::vector<lab::Transform> all = lab::AllTransforms();
    // Column i of the grid belongs to transform i: caption in row 0, reconstruction in row 1,
    // difference in row 2. The three vectors are filled in the same order, and ShowNothing and
    // ShowPictures rely on one index fitting them all.
    for (std::size_t i = 0; i < all.size(); ++i) {
        auto* caption = new QLabel(Name(all[i]), pictures);
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        caption->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(caption, 0, int(i));
        Captions.push_back(caption);
        for (const bool difference : {false, true}) {
            auto* picture = new QLabel(pictures);
            picture->setObjectName(Name(all[i]) + (difference ? QStringLiteral("Difference") : QStringLiteral("Reconstruction")));
            picture->setAlignment(Qt::AlignCenter);
            picture->setMinimumSize(PictureSide / 2, PictureSide / 2);
            picture->setContextMenuPolicy(Qt::ActionsContextMenu);
            auto* save = new QAction(QStringLiteral("Save picture as…"), picture);
            save->setObjectName(QStringLiteral("SavePicture"));
            picture->addAction(save);
            // The index and the flag are captured by value, because the loop is long over when the
            // action is triggered.
            connect(save, &QAction::triggered, this, [this, i, difference] {
                Application->Dispatch([&] { SaveClicked(i, difference); });
            });
            grid->addWidget(picture, difference ? 2 : 1, int(i));
            (difference ? Differences : Reconstructions).push_back(picture);
        }
    }
    return pictures;
}

// Only the addresses are kept, so both objects must live as long as this window uses them. Until
// this call, Follow returns at once and both click handlers refuse.
void CompareWindow::Connect(const Workbench& bench, TLabForm& lab)
{
    bench_ = &bench;
    lab_ = &lab;
}

// Reads bench_ without a check, so callers test it first. With 5 typed at the last "Compare" the
// answer is 5, whatever the plane has; with nothing typed, a stack of 2 gives 2 and an empty stack
// gives 3.
std::int32_t CompareWindow::LevelsNow() const
{
    if (levelsChosen_)
        return *levelsChosen_;
    return bench_->Stack.Count() > 0 ? bench_->Stack.Count() : 3;
}

void CompareWindow::OpenClick(TObject*)
{
    if (!bench_ || !bench_->HasPlanes())
        throw Refusal("There is no picture to compare the transforms on yet: open one first.");
    // If the window was hidden, showing it leads to showEvent, and Follow starts the comparison
    // from there.
    ShowInFront();
}

void CompareWindow::CompareClick(TObject*)
{
    if (!bench_ || !bench_->HasPlanes())
        throw Refusal("There is no picture to compare the transforms on yet: open one first.");
    // Both checked before either is taken: a refusal changes nothing.
    std::optional<std::int32_t> levels;
    const std::string typed = Levels->text().trimmed().toStdString();
    if (!typed.empty()) {
        // Text that is no level count, or a count the picture's size does not allow, is refused by
        // an exception here, before any member is written.
        levels = lab::ParseLevels(typed);
        const std::vector<lab::Transform> all = lab::AllTransforms();
        lab::CheckLevels(all, *levels, bench_->ImageHeight, bench_->ImageWidth);
    }
    bool ok = false;
    const double rate = PictureRate->text().trimmed().toDouble(&ok);
    if (!ok || !(rate > 0) || !std::isfinite(rate))
        throw Refusal("The rate of the pictures must be a positive decimal number of bits per pixel such as 1 or 0.5: \""
                      + PictureRate->text().toStdString() + "\" is not one.");
    // An empty field stores no value, which puts the window back to following the plane's levels.
    levelsChosen_ = levels;
    rate_ = rate;
    // Work starts only if the key changed: pressing "Compare" twice with the same fields leaves
    // the running or finished comparison alone.
    Follow();
}

void CompareWindow::Follow()
{
    if (!bench_)
        return;
    // Exceptions end here as a message in the window, so that a failing comparison does not
    // disturb the click that led to this call.
    try {
        const Asked now{lab_->ReferenceVersion(), LevelsNow(), rate_};
        // A finished result whose key still holds is kept while hidden and is there at once on
        // reopening. If the key changed, asked_ is emptied, so the next show finds a difference
        // and starts anew.
        if (!isVisible()) {
            // Nothing is computed for a closed window; it starts again when shown.
            if (asked_ && *asked_ != now) {
                worker_->Cancel();
                computing_ = false;
                asked_.reset();
            }
            return;
        }
        // An empty asked_ equals no key, so the first call with the window visible always goes on
        // to Start.
        if (asked_ == now)
            return;
        Start(now);
    } catch (const std::exception& e) {
        computing_ = false;
        ShowNothing(QStringLiteral("No comparison: ") + QString::fromStdString(e.what()));
    }
}

void CompareWindow::Start(const Asked& now)
{
    // Stored before any of the checks below, so that a request which ends in a message is not
    // tried again at each later click, but only once the key changes.
    asked_ = now;
    // Whatever is on its way is of another picture, reference or level count.
    ++ticket_;
    // The ticket is raised before cancelling: if job 4 still delivers after this, Arrived finds 5
    // in ticket_ and drops it.
    worker_->Cancel();
    computing_ = false;
    if (!bench_->HasPlanes()) {
        ShowNothing(QStringLiteral("No comparison: no picture open."));
        return;
    }
    CompareJob job;
    job.ticket = ticket_;
    job.height = bench_->ImageHeight;
    job.width = bench_->ImageWidth;
    job.picture = lab_->OpenedGrays();
    job.reference = lab_->CurrentReference();
    // Either may be null even with planes present, and then no job is submitted.
    if (!job.picture || !job.reference) {
        ShowNothing(QStringLiteral("No comparison: no picture of the plane's size."));
        return;
    }
    job.transforms = lab::AllTransforms();
    job.levels = now.levels;
    job.rate = now.rate;
    try {
        // CompareClick checked only typed levels, and against the picture of that moment. The
        // plane's own count, or a typed one after another picture was opened, is checked here. The
        // refusal is caught on the spot to add the hint about typing fewer.
        lab::CheckLevels(job.transforms, job.levels, job.height, job.width);
    } catch (const Refusal& e) {
        ShowNothing(QStringLiteral("No comparison at the plane's levels: ") + QString::fromStdString(e.what())
                    + QStringLiteral(" Type fewer in \"Levels:\"."));
        return;
    }
    pictureName_ = lab_->OpenedName();
    // The old curves and pictures are cleared before the new work begins, so they never stand
    // under the new picture's name.
    ShowNothing(QStringLiteral("Computing the curves of \"%1\"…").arg(pictureName_));
    computing_ = true;
    if (StatusBar())
        StatusBar()->SetPanelText(1, QStringLiteral("computing…"));
    // When the worker does not take the job, it is computed right here, and the window waits for
    // it. Arrived accepts the result because ticket_ and computing_ were set beforehand.
    if (!worker_->Submit(job))
        Arrived(ComputeComparison(job));
}

// Both tests are needed: hiding the window cancels without raising the ticket, so a late result
// could still match it, and only computing_ tells that it is no longer wanted.
void CompareWindow::Arrived(CompareResult result)
{
    // A comparison of another picture, reference or level count is never shown.
    if (result.ticket != ticket_ || !computing_)
        return;
    computing_ = false;
    if (StatusBar())
        StatusBar()->SetPanelText(1, QString());
    if (!result.failure.empty() || result.curves.empty()) {
        ShowNothing(QStringLiteral("No comparison: ") + QString::fromStdString(result.failure));
        return;
    }
    // Moved into the member first, because the drawing methods below take no argument and read
    // shown_.
    shown_ = std::move(result);
    shownVersion_ = asked_ ? asked_->version : 0;
    ShowResult();
    if (OnShown)
        OnShown();
}

void CompareWindow::ShowNothing(const QString& why)
{
    // Emptying the result also makes PictureHeld return a null image, so saving is refused while
    // nothing is shown.
    shown_ = CompareResult{};
    Progress->setText(why);
    // The chart deletes its series itself, but removeAxis hands the axis back to the caller, hence
    // the delete. axes() returns a list of its own, so the loop is not upset by the removals.
    chart_->removeAllSeries();
    for (QAbstractAxis* a : chart_->axes())
        chart_->removeAxis(a), delete a;
    Table->setRowCount(0);
    for (std::size_t i = 0; i < Captions.size(); ++i) {
        Captions[i]->setText(Name(lab::AllTransforms()[i]));
        Reconstructions[i]->clear();
        Differences[i]->clear();
    }
}

void CompareWindow::ShowResult()
{
    // The count comes from the request, not from LevelsNow(), which may have moved on. It also
    // picks the plural: "1 level", but "3 levels".
    const std::int32_t levels = asked_ ? asked_->levels : 0;
    Progress->setText(QStringLiteral("\"%1\", the wavelets at %2 level%3; errors against %4.")
                          .arg(pictureName_)
                          .arg(levels)
                          .arg(levels == 1 ? QString() : QStringLiteral("s"))
                          .arg(lab_->ReferenceShownName()));
    ShowCurves();
    ShowTable();
    ShowPictures();
}

void CompareWindow::ShowCurves()
{
    const CompareResult& r = shown_;
    chart_->removeAllSeries();
    for (QAbstractAxis* a : chart_->axes())
        chart_->removeAxis(a), delete a;
    chart_->setTitle(QStringLiteral("Rate against distortion: \"%1\"").arg(pictureName_));
    auto* x = new QValueAxis;
    x->setTitleText(QStringLiteral("bits per pixel (zeroth-order entropy per band)"));
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("PSNR (dB, exact)"));
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);
    // low and high start the wrong way round, so the first finite PSNR replaces both. most starts
    // at the picture's entropy, so the dashed mark lies within the axis even when the curves end
    // before it.
    double most = r.pictureEntropy, low = 1e300, high = -1e300;
    for (const lab::TransformCurve& c : r.curves) {
        auto* s = new QLineSeries;
        s->setName(Name(c.transform));
        for (const lab::RdPoint& p : c.points)
            // The lossless point has no PSNR to draw.
            if (std::isfinite(p.error.exact.psnr)) {
                s->append(p.bitsPerPixel, p.error.exact.psnr);
                most = std::max(most, p.bitsPerPixel);
                low = std::min(low, p.error.exact.psnr);
                high = std::max(high, p.error.exact.psnr);
            }
        // A series must belong to the chart before an axis can be attached to it.
        chart_->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    }
    // Still reversed means that no finite point was drawn; 0 to 60 dB then gives the axis a usable
    // range.
    if (low > high)
        low = 0, high = 60;
    // Two points with the same x make a vertical line over the full height of the plot; the
    // heights are rounded as the y axis is below.
    auto* mark = new QLineSeries;
    mark->setName(QStringLiteral("the pixels' own entropy, %1 bpp").arg(QString::number(r.pictureEntropy, 'f', 2)));
    mark->append(r.pictureEntropy, std::floor(low));
    mark->append(r.pictureEntropy, std::ceil(high));
    QPen dashed = mark->pen();
    dashed.setStyle(Qt::DashLine);
    mark->setPen(dashed);
    chart_->addSeries(mark);
    mark->attachAxis(x);
    mark->attachAxis(y);
    // Rounded outwards to whole units: a greatest rate of 7.2 gives 0 to 8, and PSNRs from 28.4 to
    // 51.3 give 28 to 52.
    x->setRange(0, std::ceil(most));
    y->setRange(std::floor(low), std::ceil(high));
}

void CompareWindow::ShowTable()
{
    const CompareResult& r = shown_;
    Table->setRowCount(int(r.curves.size()));
    for (std::size_t i = 0; i < r.curves.size(); ++i) {
        Table->setItem(int(i), 0, new QTableWidgetItem(Name(r.curves[i].transform)));
        for (std::size_t k = 0; k < TableRates().size(); ++k) {
            // No value means the curve does not reach the rate and gives "—", while an infinite
            // value gives "∞". Column 0 holds the name, so rate k goes to column k + 1: 0.5 bpp, k
            // = 1, to column 2.
            const std::optional<double> psnr = lab::PsnrAtRate(r.curves[i].points, TableRates()[k]);
            auto* item = new QTableWidgetItem(psnr ? Psnr(*psnr) : QStringLiteral("—"));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            Table->setItem(int(i), int(k + 1), item);
        }
    }
}

void CompareWindow::ShowPictures()
{
    const CompareResult& r = shown_;    for (std::size_t i = 0; i < r.curves.size() && i < Captions.size(); ++i) {
        // Picture i must be of the same transform as curve i; the loop is bounded by the curves
        // and captions, not by the pictures.
        const ComparePicture& p = r.pictures[i];
        Captions[i]->setText(QStringLiteral("%1 at %2 bpp (step %3%4): PSNR %5 dB exact, %6 dB 8-bit; the "
                                            "difference ±%7 around mid-gray")
                                 .arg(Name(r.curves[i].transform), QString::number(p.point.bitsPerPixel, 'f', 3),
                                      QString::number(p.point.step, 'g', 4),
                                      p.point.lossless ? QStringLiteral(", lossless") : QString(),
                                      Psnr(p.point.error.exact.psnr), Psnr(p.point.error.eightBit.psnr),
                                      QString::number(p.differenceMagnitude, 'g', 4)));
        // Scaled for the screen alone, keeping the proportions: 512 x 256 is shown as 200 x 100,
        // and a 64 x 64 picture is enlarged to 200 x 200. The fast transformation does not blend
        // neighbouring pixels. shown_ keeps the full size for saving.
        const auto shown = [](const QImage& image) {
            return QPixmap::fromImage(image.scaled(QSize(PictureSide, PictureSide), Qt::KeepAspectRatio,
                                                   Qt::FastTransformation));
        };
        Reconstructions[i]->setPixmap(shown(p.reconstruction));
        Differences[i]->setPixmap(shown(p.difference));
    }
}

// Gives a null image for an index beyond the result, which covers the time before any result;
// SaveClicked turns that into a refusal.
QImage CompareWindow::PictureHeld(std::size_t transform, bool difference) const
{
    if (transform >= shown_.pictures.size())
        return {};
    return difference ? shown_.pictures[transform].difference : shown_.pictures[transform].reconstruction;
}

void CompareWindow::SaveClicked(std::size_t transform, bool difference)
{
    const QImage picture = PictureHeld(transform, difference);
    if (picture.isNull())
        throw Refusal("There is no picture here to save yet: the comparison has not ended.");
    // Reached only with a picture at hand, so the result is not empty. For a transform named N the
    // file proposed is "compare-N.png", or "compare-N-diff.png" for the difference.
    const QString name = Name(shown_.curves[transform].transform);
    // The viewers' save: in the current folder (the opened picture's).
    SaveThroughDialog(*saveDialog_, picture,
                      QStringLiteral("compare-%1%2.png").arg(name, difference ? QStringLiteral("-diff") : QString()));
}

void CompareWindow::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    // Qt already reports the widget as visible while it delivers this event, so Follow gets past
    // its test for a hidden window.
    Follow();
}

void CompareWindow::hideEvent(QHideEvent* e)
{
    TForm::hideEvent(e);
    // Only unfinished work is given up. Emptying asked_ makes the next show start it again,
    // whereas a finished comparison keeps its key and is not computed twice.
    if (computing_) {
        worker_->Cancel();
        computing_ = false;
        asked_.reset();
    }
}

} // namespace vantorel
