// The wavelet lab's thresholds from the noise: the noise line (σ̂ and the
// σ typed), Universal, BayesShrink and the thresholds typed per band, and
// the sweep of T they are read against. Part of TLabForm (app/lab/LabForm.h).
#include "app/lab/LabForm.h"

#include "app/ClickRunner.h"
#include "app/lab/LabSweep.h"
#include "app/lab/LabWords.h"
#include "base/Basics.h"
#include "lab/Noise.h"
#include "lab/PerBand.h"
#include "lab/Steps.h"

#include <QBoxLayout>
#include <QLineEdit>

#include <new>
#include <utility>

// Both noise buttons go through NoiseClick, and the flag alone decides which rule turns the noise
// rows into thresholds.
void TLabForm::UniversalClick(TObject*)
{
    NoiseClick(false);
}

void TLabForm::BayesClick(TObject*)
{
    NoiseClick(true);
}

// One route for both rules: the σ and the noise rows are taken from the plane, the rows become one
// threshold list, and BandThresholdStep applies that list. A σ that cannot be parsed makes
// ChosenNoise throw a Refusal, which leaves the lambda before the step is reached.
void TLabForm::NoiseClick(bool bayes)
{
    runner_->Run([this, bayes](vantorel::Workbench& bench, const vantorel::SourcePicture& source,
                               vantorel::Base base, vantorel::ListingSink& listing) {
        vantorel::RequireDetails(bench);
        // Taken before the step runs, because the thresholds must come from the plane as it stands
        // before they are applied to it. The same rows are then handed to the report, so the
        // numbers shown are the ones used.
        const NoiseChoice noise = ChosenNoise();
        const bool soft = SoftChosen();
        const std::vector<vantorel::BandThreshold> thresholds =
            bayes ? vantorel::lab::BayesThresholds(noise.rows) : vantorel::lab::UniversalThresholds(noise.rows);
        // The step is an argument of this call, so it has finished before the body of
        // NoiseThresholdApplied starts; if it throws, nothing is reported.
        NoiseThresholdApplied(bayes, soft, noise,
                              vantorel::BandThresholdStep(bench, source, thresholds, soft, base, listing));
    });
}

// Works as NoiseClick does, but with thresholds read from the field instead of derived from the
// noise.
void TLabForm::PerBandClick(TObject*)
{
    runner_->Run([this](vantorel::Workbench& bench, const vantorel::SourcePicture& source, vantorel::Base base,
                        vantorel::ListingSink& listing) {
        vantorel::RequireDetails(bench);
        // Throws for a blank field, so it stands before the step: a refused entry never reaches
        // BandThresholdStep.
        const std::vector<vantorel::BandThreshold> thresholds = ChosenBandThresholds();
        const bool soft = SoftChosen();
        BandThresholdsApplied(soft, thresholds,
                              vantorel::BandThresholdStep(bench, source, thresholds, soft, base, listing));
    });
}

// Makes the controls as children of LabPanel and puts them in the row noise_. NoiseLine is created
// here too but is not put in that row.
void TLabForm::MakeNoiseControls()
{
    QWidget* p = LabPanel;
    const auto button = [p](const char* name, const QString& caption, const QString& tip) {
        auto* b = new TButton(p);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolTip(tip);
        // Leaves 16 pixels beyond the size the caption asks for, so that a narrow panel cannot
        // squeeze the button below its text.
        b->setMinimumWidth(b->sizeHint().width() + 16);
        return b;
    };
    NoiseLine = new TLabel(QString(), p);
    NoiseLine->setObjectName(QStringLiteral("NoiseLine"));
    NoiseLine->setWordWrap(true);
    NoiseLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SigmaLabel = new TLabel(QStringLiteral("Kno&wn σ:"), p);
    SigmaLabel->setObjectName(QStringLiteral("SigmaLabel"));
    Sigma = new QLineEdit(p);
    Sigma->setObjectName(QStringLiteral("Sigma"));
    // A line edit has no text of its own to announce, so the label's words serve as its name,
    // without the & that marks the shortcut key.
    Sigma->setAccessibleName(vcl::WithoutMnemonic(SigmaLabel->text()));
    Sigma->setPlaceholderText(QStringLiteral("σ̂"));
    Sigma->setToolTip(QStringLiteral("The noise's σ in gray levels, on the orthonormal scale, when it is known: "
                                     "used in place of the estimate σ̂ (empty: σ̂)"));
    // Room for about nine characters such as "0000.0000". This bounds the width of the field, not
    // the length of what is typed.
    Sigma->setMaximumWidth(Sigma->fontMetrics().horizontalAdvance(QStringLiteral("0000.0000")) + 12);
    SigmaLabel->setBuddy(Sigma);
    // A common ending for the three tooltips below, so that they agree on the scale and on what
    // decides between soft and hard.
    const QString hardOrSoft = QStringLiteral(", on the orthonormal scale: soft when \"Soft threshold\" is chosen, "
                                              "else hard; one click of the workbench");
    Universal = button("Universal", QStringLiteral("&Universal"),
                       QStringLiteral("The universal threshold σ √(2 ln N) for every detail") + hardOrSoft);
    Bayes = button("Bayes", QStringLiteral("Ba&yesShrink"),
                   QStringLiteral("BayesShrink: each detail band its own T = σ² / σ_X") + hardOrSoft);
    PerBandLabel = new TLabel(QStringLiteral("Per-ba&nd T:"), p);
    PerBandLabel->setObjectName(QStringLiteral("PerBandLabel"));
    PerBand = new QLineEdit(p);
    PerBand->setObjectName(QStringLiteral("PerBand"));
    PerBand->setAccessibleName(vcl::WithoutMnemonic(PerBandLabel->text()));
    PerBand->setPlaceholderText(QStringLiteral("HH1=12, HL2=4.5 (orthonormal)"));
    PerBandLabel->setBuddy(PerBand);
    ApplyPerBand = button("ApplyPerBand", QStringLiteral("Apply per band"),
                          QStringLiteral("Each band named its own T") + hardOrSoft
                              + QStringLiteral(" (Enter in the field does the same)"));
    // Enter goes through the button itself, so it takes the same path as a mouse click and does
    // nothing while the button is disabled.
    connect(PerBand, &QLineEdit::returnPressed, ApplyPerBand, &QPushButton::click);
    // Runs at each change of the text, half-typed numbers included. The note is rewritten each
    // time; the sweep restarts just when the form is visible and a plane copy is at hand, and that
    // copy is reused because a new σ does not change the plane.
    connect(Sigma, &QLineEdit::textChanged, this, [this] {
        ShowNoiseLine();
        // The sweep is the σ's: it starts again with the σ typed.
        if (bench_ && isVisible() && bench_->HasPlanes() && planeCopy_)
            StartSweep(planeCopy_);
    });
    noise_ = new QHBoxLayout;
    noise_->addWidget(SigmaLabel);
    noise_->addWidget(Sigma);
    noise_->addWidget(Universal);
    noise_->addWidget(Bayes);
    noise_->addSpacing(16);
    noise_->addWidget(PerBandLabel);
    // The stretch of 1 gives this field the spare width of the row, since a list of bands can be
    // long.
    noise_->addWidget(PerBand, 1);
    noise_->addWidget(ApplyPerBand);
}

// Gives 0 while there is no bench, so the noise line can be written before a picture is there.
int TLabForm::Levels() const
{
    return bench_ ? int(bench_->Stack.levels.size()) : 0;
}

// An empty field and an unreadable one both give nullopt. Callers that must tell them apart,
// ShowNoiseLine and StartSweep, look at the field's text as well. ChosenNoise does not use this
// method, because there the Refusal has to reach the caller.
std::optional<double> TLabForm::TypedSigma() const
{
    if (Sigma->text().trimmed().isEmpty())
        return std::nullopt;
    try {
        return vantorel::lab::ParseSigma(Sigma->text().trimmed().toStdString());
    } catch (const vantorel::Refusal&) {
        return std::nullopt;
    }
}

// Built from the stored estimate sigma_ and its reason sigmaWhy_, so nothing is measured again
// while the user types. With "abc" in the field TypedSigma is empty, and the extra sentence is
// added.
void TLabForm::ShowNoiseLine()
{
    QString text = vantorel::NoiseText(sigma_, sigmaWhy_, TypedSigma(), Levels());
    if (!Sigma->text().trimmed().isEmpty() && !TypedSigma())
        text += QStringLiteral(" The σ typed is not a positive decimal number: σ̂ is used.");
    NoiseLine->setText(text);
}

// Gathers the σ, where it came from and the noise rows computed with it. It needs a bench, and
// throws a Refusal when the field holds text that is not a valid σ.
TLabForm::NoiseChoice TLabForm::ChosenNoise() const
{
    NoiseChoice noise;
    // The figures' copy while it is of the plane as it is (the lab shown);
    // otherwise a copy of its own.
    std::shared_ptr<const vantorel::PlaneCopy> copy = planeCopy_;
    // The shared copy serves while its generation matches the bench's. If the figures were asked
    // for at generation 7 and the bench is now at 8, the copy is out of date and a fresh one is
    // made.
    if (!copy || !asked_ || asked_->generation != bench_->Generation)
        copy = std::make_shared<const vantorel::PlaneCopy>(vantorel::CopyPlane(*bench_));
    // The local shared pointer keeps the plane alive for as long as this reference is used.
    const vantorel::PlaneCopy& plane = *copy;
    const QString typed = Sigma->text().trimmed();
    noise.typed = !typed.isEmpty();
    // Any text in the field, once trimmed, rules out the estimate: it is parsed or refused, and
    // not silently replaced by σ̂.
    noise.sigma = noise.typed ? vantorel::lab::ParseSigma(typed.toStdString()) : vantorel::lab::EstimatedSigma(plane);
    noise.rows = vantorel::lab::NoiseRowsOf(plane, noise.sigma);
    return noise;
}

// A field that is empty or holds nothing but spaces is refused here with an example of the format;
// other text goes to the parser together with the picture's size and the Haar stack.
std::vector<vantorel::BandThreshold> TLabForm::ChosenBandThresholds() const
{
    const std::string text = PerBand->text().toStdString();
    if (text.find_first_not_of(' ') == std::string::npos)
        throw vantorel::Refusal("Type a threshold for each band in \"Per-band T:\" as band=T pairs on the "
                                "orthonormal scale (HH1=12, HL2=4.5).");
    return vantorel::lab::ParseBandThresholds(text, bench_->ImageHeight, bench_->ImageWidth, bench_->Stack);
}

// Words the result for the counts line. It must run after the step, because it notes the bench's
// generation as the one the text belongs to.
void TLabForm::NoiseThresholdApplied(bool bayes, bool soft, const NoiseChoice& noise,
                                     const vantorel::DetailCounts& counts)
{
    const QString sigma = QStringLiteral("σ = %1, %2").arg(vantorel::NoiseNumber(noise.sigma),
                                                          noise.typed ? QStringLiteral("typed")
                                                                      : QStringLiteral("estimated from HH1"));
    const QString kind = soft ? QStringLiteral("soft") : QStringLiteral("hard");
    QString what;
    if (!bayes) {
        // The universal threshold is reported as one number, read from the first row; with no rows
        // it is shown as 0.
        const double t = noise.rows.empty() ? 0 : noise.rows.front().universal;
        what = QStringLiteral("Universal %1 threshold T = %2 on the orthonormal scale (%3; %4)")
                   .arg(kind, vantorel::NoiseNumber(t), sigma, vantorel::ListedPerLevel(t, Levels(), vantorel::NoiseNumber));
    } else {
        QStringList each;
        for (const vantorel::lab::NoiseRow& row : noise.rows)
            each << QStringLiteral("%1 %2").arg(QString::fromStdString(row.name), vantorel::NoiseNumber(row.bayes));
        what = QStringLiteral("BayesShrink %1 thresholds on the orthonormal scale (%2; ∞: the band zeroed whole): %3")
                   .arg(kind, sigma, each.join(QStringLiteral(", ")));
    }
    countsText_ = vantorel::BandThresholdCountsText(what, counts);
    // Ties the text to the plane as the step left it, so a later generation can be told from the
    // one these counts describe.
    countsGeneration_ = bench_->Generation;
    ShowCounts(countsText_);
}

// Lists the thresholds in the order they were parsed, then stores the text and its generation in
// the same way as NoiseThresholdApplied.
void TLabForm::BandThresholdsApplied(bool soft, const std::vector<vantorel::BandThreshold>& thresholds,
                                     const vantorel::DetailCounts& counts)
{
    QStringList each;
    for (const vantorel::BandThreshold& t : thresholds)
        each << QStringLiteral("%1 %2").arg(QString::fromStdString(vantorel::BandName(t.band)),
                                            vantorel::NoiseNumber(t.threshold));
    countsText_ = vantorel::BandThresholdCountsText(
        QStringLiteral("Per-band %1 thresholds on the orthonormal scale: %2")
            .arg(soft ? QStringLiteral("soft") : QStringLiteral("hard"), each.join(QStringLiteral(", "))),
        counts);
    countsGeneration_ = bench_->Generation;
    ShowCounts(countsText_);
}

// Checks what a sweep needs and, at the first thing lacking, shows the reason in the plot instead.
// A null plane is allowed: a copy is then made here, after the checks, so that a refused sweep
// costs no copy.
void TLabForm::StartSweep(std::shared_ptr<const vantorel::PlaneCopy> plane)
{
    sweepStopped_ = false;
    // Tested before the empty stack, so when both hold the user reads about the stray inverse and
    // not that a Haar level is lacking.
    if (!bench_->Stack.pastInverses.empty()) {
        SweepPlot->NoSweep(QStringLiteral("No sweep: an inverse level that undid no level mixes the bands; click "
                                          "\"HAAR\" to undo it."));
        return;
    }
    if (bench_->Stack.levels.empty()) {
        SweepPlot->NoSweep(QStringLiteral("No sweep: the plane holds no Haar level, so no detail coefficients to "
                                          "threshold. Click \"HAAR\" first."));
        return;
    }
    std::shared_ptr<const std::vector<std::uint8_t>> reference = ReferenceGrays();
    if (!reference) {
        SweepPlot->NoSweep(QStringLiteral("No sweep: no reference of this picture's size."));
        return;
    }
    const QString typed = Sigma->text().trimmed();
    // An empty field is fine and passes on no typed σ; text that does not parse stops the sweep.
    if (!typed.isEmpty() && !TypedSigma()) {
        SweepPlot->NoSweep(QStringLiteral("No sweep: the σ typed in \"Known σ:\" is not a positive decimal number."));
        return;
    }
    try {
        if (!plane)
            plane = std::make_shared<const vantorel::PlaneCopy>(vantorel::CopyPlane(*bench_));
        SweepPlot->StartSweep(std::move(plane), std::move(reference), TypedSigma());
    } catch (const std::bad_alloc&) {
        // A copy of the plane can be large, so running out of memory becomes a message in the plot
        // and does not leave this method as an exception.
        SweepPlot->NoSweep(QStringLiteral("No sweep: ")
                           + QString::fromStdString(vantorel::NotEnoughMemory("for a copy of the plane to compute on.")));
    }
}
