/*
 * Asks for, computes and shows the rate of one plane at the step typed. PlaneChanged and each edit
 * of the step lead to Ask, which raises ticket_, puts it into a RateJob with the shared copies,
 * and hands the job to the thread or, where that is refused, computes it in place. Either way the
 * result ends in Arrived, which shows it only while its ticket is still the current one. Apart
 * from posting to mail_, the worker's code touches no member of the panel, so the ticket, the
 * shown rate and the widgets need no lock.
 */
#include "app/lab/RatePanel.h"

#include "app/lab/LabWords.h"
#include "base/Basics.h"
#include "lab/Quantizer.h"

#include <QBoxLayout>
#include <QLineEdit>

#include <cmath>
#include <new>
#include <span>
#include <utility>

namespace vantorel {

namespace {

// `digits` counts significant digits, not decimals: 51.1411 with 4 gives "51.14", and 16 with 8
// stays "16".
QString Number(double v, int digits)
{
    return QString::number(v, 'g', digits);
}

// An infinite PSNR is caught before Number, which would print it as "inf".
QString ErrorWords(const ReconstructionError& e)
{
    return QStringLiteral("MSE %1, PSNR %2").arg(Number(e.mse, 6), std::isinf(e.psnr) ? QStringLiteral("∞ dB")
                                                                                          : Number(e.psnr, 4) + QStringLiteral(" dB"));
}

} // namespace

// Needs all three pointers set, which Ask has checked. Ticket and step are copied before the work,
// so that a result without a rate can still be matched by Arrived.
RateResult ComputeRate(const RateJob& job)
{
    RateResult result;
    result.ticket = job.ticket;
    result.step = job.step;
    try {
        result.rate = lab::RateOfPlane(*job.plane, job.step, *job.picture, *job.reference);
    } catch (const std::bad_alloc&) {
        result.rate.reset();
        result.failure = NotEnoughMemory("for the rate of this " + std::to_string(job.plane->width) + " × "
                                         + std::to_string(job.plane->height) + " picture.");
    }
    return result;
}

QString RateText(const lab::PlaneRate& r, double step, const QString& referenceName)
{
    const lab::PictureRate& rate = r.rate;
    // May be infinite, which the text below puts in words; a finite 16 reads "16.00 : 1".
    const double ratio = rate.CompressionRatio();
    // All eight texts go in with one arg() call: chained calls would also replace a "%1" that
    // happens to stand in the reference's name.
    return QStringLiteral("Rate at Δ = %1 (on the orthonormal values): %2 bits per pixel, the bands' zeroth-order "
                          "entropy; the picture's own entropy %3 bpp, raw %4 bpp; compression ratio %5. At that "
                          "rate, against %6: exact %7; 8-bit %8.")
        .arg(Number(step, 8), QString::number(rate.bitsPerPixel, 'f', 4), QString::number(rate.pictureEntropy, 'f', 4),
             Number(rate.rawBitsPerPixel, 3),
             std::isinf(ratio) ? QStringLiteral("∞ (every symbol is 0)") : QString::number(ratio, 'f', 2) + QStringLiteral(" : 1"),
             referenceName, ErrorWords(r.error.exact), ErrorWords(r.error.eightBit));
}

RatePanel::RatePanel(QWidget* parent)
    : QWidget(parent), mail_(this), thread_([this](RateJob&& job) {
          RateResult result = ComputeRate(job);
          // The copies are let go here, not on the window's thread.
          job = RateJob{};
          // Arrived touches widgets, so it is posted to the window's thread and not called here.
          mail_.Post([this, result = std::move(result)]() mutable { Arrived(std::move(result)); });
      })
{
    setObjectName(QStringLiteral("RatePanel"));
    StepLabel = new TLabel(QStringLiteral("St&ep Δ:"), this);
    StepLabel->setObjectName(QStringLiteral("StepLabel"));
    Step = new QLineEdit(QStringLiteral("16"), this);
    Step->setObjectName(QStringLiteral("Step"));
    Step->setAccessibleName(QStringLiteral("Step Δ:"));
    Step->setToolTip(QStringLiteral("The dead-zone quantizer's step on the orthonormal values: a positive decimal"));
    Step->setMaximumWidth(Step->fontMetrics().horizontalAdvance(QStringLiteral("0000.0000")) + 12);
    StepLabel->setBuddy(Step);
    // The caption is set before sizeHint() is read, since the minimum width is derived from it.
    const auto button = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new TButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setMinimumWidth(b->sizeHint().width() + 16);
        b->setToolTip(tip);
        return b;
    };
    Quantize = button("Quantize", QStringLiteral("&Quantize"),
                      QStringLiteral("Quantize every band at the step and put the dequantized values back: one click "
                                     "of the workbench, listed in 1.txt and the memo (Enter in the step does the same)"));
    CompareButton = button("CompareTransforms", QStringLiteral("&Compare transforms…"),
                           QStringLiteral("Haar, JPEG 2000's 5/3 and 9/7 and JPEG's 8 × 8 DCT at the same rates, on "
                                          "the opened picture"));
    RateLine = new TLabel(QString(), this);
    RateLine->setObjectName(QStringLiteral("RateLine"));
    RateLine->setWordWrap(true);
    RateLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(StepLabel);
    row->addWidget(Step);
    row->addWidget(Quantize);
    row->addStretch(1);
    row->addWidget(CompareButton);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->addLayout(row);
    all->addWidget(RateLine);
    // Connected after the field got its "16", so building the panel asks for nothing; a later
    // setText from code asks just as typing does.
    connect(Step, &QLineEdit::textChanged, this, [this] { Ask(); });
    connect(Step, &QLineEdit::returnPressed, Quantize, &QPushButton::click);
    NoPlane(QStringLiteral("Rate: no picture open."));
}

RatePanel::~RatePanel() = default;

double RatePanel::ChosenStep() const
{
    return lab::ParseStep(Step->text().toStdString());
}

void RatePanel::PlaneChanged(std::shared_ptr<const PlaneCopy> plane,
                             std::shared_ptr<const std::vector<std::uint8_t>> picture,
                             std::shared_ptr<const std::vector<std::uint8_t>> reference, const QString& referenceName)
{
    // The name is not part of the job. Ask raises the ticket right after it changes, so a rate
    // measured against the former reference is never shown under the new name.
    plane_ = std::move(plane);
    picture_ = std::move(picture);
    reference_ = std::move(reference);
    referenceName_ = referenceName;
    Ask();
}

void RatePanel::NoPlane(const QString& why)
{
    // Raises the ticket first, so no late result can overwrite `why`. Forget itself leaves shown_
    // and the line as they were.
    Forget();
    shown_.reset();
    RateLine->setText(why);
}

void RatePanel::Forget()
{
    ++ticket_;
    // A job the thread has already begun is not stopped: it holds its own shared pointers until it
    // ends, and its ticket no longer fits.
    thread_.DropWaiting();
    plane_.reset();
    picture_.reset();
    reference_.reset();
    // Has to be cleared here, as Arrived returns on an old ticket before it would do so.
    computing_ = false;
}

// The ticket goes up even when the step turns out to be unreadable; otherwise the former step's
// rate could arrive and replace the message about it.
void RatePanel::Ask()
{
    // Whatever is on its way is of another plane or step.
    ++ticket_;
    shown_.reset();
    computing_ = false;
    if (!plane_)
        return;
    if (!picture_ || !reference_) {
        RateLine->setText(QStringLiteral("Rate: no picture of the plane's size to measure against."));
        return;
    }
    RateJob job;
    try {
        job.step = ChosenStep();
    } catch (const Refusal& e) {
        // A step being typed changes nothing: the line says what is wrong.
        RateLine->setText(QStringLiteral("Rate: ") + QString::fromStdString(e.what()));
        return;
    }
    job.ticket = ticket_;
    job.plane = plane_;
    job.picture = picture_;
    job.reference = reference_;
    // Set before the job is handed over: computed in place, Arrived clears it before Ask returns,
    // and setting it afterwards would leave it true.
    computing_ = true;
    RateLine->setText(QStringLiteral("Rate at Δ = %1: computing…").arg(Number(job.step, 8)));
    // A refused Submit leaves `job` as it was, so its copies are still there for ComputeRate.
    if (refuseThreads_ || !thread_.Submit(job))
        Arrived(ComputeRate(job));
}

void RatePanel::Arrived(RateResult result)
{
    // A rate of an older plane or step is never shown.
    if (result.ticket != ticket_)
        return;
    computing_ = false;
    if (!result.rate) {
        RateLine->setText(QStringLiteral("Rate: ") + QString::fromStdString(result.failure));
        return;
    }
    // Stored before OnRateShown is called, so the callback can read ShownRate and ShownStep.
    shown_ = std::move(result.rate);
    shownStep_ = result.step;
    RateLine->setText(RateText(*shown_, shownStep_, referenceName_));
    if (OnRateShown)
        OnRateShown();
}

} // namespace vantorel
