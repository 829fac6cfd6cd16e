// The wavelet lab's window "Wavelet lab": a threshold or a drop of detail
// bands applied to the working plane, each one click of the workbench as
// "HAAR" is (ApplyClick, DropBandsClick, run by app/ClickRunner.h); what the last one
// did; the band statistics; and the error of the picture that undoing the
// levels gives against a reference. Ctrl+E in any window, or "Wavelet lab…"
// in the memo's and the viewers' context menus, brings it to the front;
// closing it hides it.
//
// It follows the workbench after every click of any window. The figures are
// computed from a copy of the plane on a thread of their own
// (app/lab/LabWorker.h), and shown when they arrive if no later click has
// changed the plane meanwhile; while it is hidden nothing is computed.
#pragma once

#include "app/lab/LabWorker.h"
#include "lab/Noise.h"
#include "vcl/Vcl.h"
#include "lab/Details.h"
#include "lab/Statistics.h"
#include "lab/Thresholds.h"
#include "lab/TypedNumber.h"
#include "workbench/Reconstruction.h"
#include "workbench/Workbench.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QDir;
class QLineEdit;
class QTableWidget;
class TForm1;
class TLabPlots;
class TLabSweep;
class TForm2;
class TShowPho;
namespace vantorel {
class ClickRunner;
class CompareWindow;
class RatePanel;
} // namespace vantorel

class TLabForm : public TForm {
    Q_OBJECT
public:
    TLabForm();
    ~TLabForm() override;

    // Everything lies on this panel, in Qt layouts that follow the window.
    TPanel* LabPanel;
    // The rule: "Hard threshold" (checked at first), "Soft threshold",
    // "Keep largest %" (the best N-term keep, on the orthonormal scale),
    // "Keep largest listed values %" (ranking the values the listing shows).
    TRadioButton* HardThreshold;
    TRadioButton* SoftThreshold;
    TRadioButton* KeepLargest;
    TRadioButton* KeepListed;
    // "Scale of T:" for hard and soft: "Listed values" (checked at first)
    // or "Orthonormal"; disabled for the keeps, whose rule says their scale.
    TLabel* ScaleLabel;
    TRadioButton* ListedScale;
    TRadioButton* OrthonormalScale;
    // "T:" for hard and soft, "P (%):" for keep, and the number typed.
    TLabel* AmountLabel;
    QLineEdit* Amount;
    TButton* Apply;
    // "Bands to drop:", filled from the table's chosen detail rows.
    TLabel* DropLabel;
    QLineEdit* BandsToDrop;
    TButton* DropBands;
    // Thresholds from the noise: σ̂ (and σ̂ / 2^j per level in listed
    // values); "Known σ:", a σ that replaces the estimate (empty: σ̂);
    // "Universal" and "BayesShrink", each one click, soft when "Soft
    // threshold" is chosen, else hard; "Per-band T:" pairs "band=T" on the
    // orthonormal scale and "Apply per band" (Enter in the field too).
    TLabel* NoiseLine;
    TLabel* SigmaLabel;
    QLineEdit* Sigma;
    TButton* Universal;
    TButton* Bayes;
    TLabel* PerBandLabel;
    QLineEdit* PerBand;
    TButton* ApplyPerBand;
    // "Undo all levels" (Ctrl+U too), TForm1::UndoAllLevelsClick; beside it
    // why the next -HAAR will not give the picture back, when it will not.
    TButton* UndoAllLevels;
    QAction* UndoAllLevelsAction;
    TLabel* InverseNote;
    // What the last threshold or drop did.
    TLabel* Counts;
    // The error of the reconstruction, naming its reference.
    TLabel* ErrorLine;
    TButton* Reference;     // "Reference…": another BMP of the same size
    TButton* OpenedPicture; // "Opened picture": back to the opened one
    // "Band statistics", and the table, one row per block.
    TLabel* StatisticsLabel;
    // "Save the lab sheet as…", beside the label (app/lab/LabSheet.cpp).
    TButton* SaveSheetButton;
    QTableWidget* Statistics;
    QAction* CopyAction; // "Copy" (Ctrl+C): the chosen rows as TSV
    // The rate at a step, "Quantize" and "Compare transforms…"
    // (app/lab/RatePanel.h), and the comparison's window (app/lab/CompareWindow.h).
    vantorel::RatePanel* Rates = nullptr;
    vantorel::CompareWindow* Compare = nullptr;
    // Under the table: the histogram and the curve (LabPlots) above, the
    // threshold sweep (SweepPlot) under them.
    QWidget* Plots;
    TOpenDialog* ReferenceDialog;
    // "Wavelet lab…" (Ctrl+E) in the three windows.
    QAction* OpenFromMain;
    QAction* OpenFromSource;
    QAction* OpenFromResult;

    // Binds the lab's clicks to its handlers, each run through `runner`, and
    // Undo all levels to the main window's; puts "Wavelet lab…" into the
    // windows, and starts following the runner's workbench.
    void Connect(vantorel::ClickRunner& runner, TForm1& main, TForm2& source, TShowPho& result);

    // The lab's clicks, each one click of the workbench as "HAAR" is:
    // "Apply" of its threshold, "Drop bands".
    void ApplyClick(TObject* Sender);
    void DropBandsClick(TObject* Sender);
    // "Quantize" (app/lab/RatePanel.h): every band at the step typed.
    void QuantizeClick(TObject* Sender);
    // The thresholds on the orthonormal scale, band by band: the universal
    // threshold, BayesShrink's, and those typed per band.
    void UniversalClick(TObject* Sender);
    void BayesClick(TObject* Sender);
    void PerBandClick(TObject* Sender);

    // What the handlers read: the rule and its number as typed, and the
    // bands to drop as typed.
    vantorel::ThresholdRule Rule() const;
    // The scale the rule reads the details on.
    vantorel::ValueScale ChosenScale() const;
    // Whether the noise's rules and the per-band T shrink (soft) or cut.
    bool SoftChosen() const;
    std::string AmountText() const;
    std::string BandsToDropText() const;
    // The threshold the controls ask for; Refusal for a number that is not
    // one (lab/Thresholds.h's Threshold::Parse).
    vantorel::Threshold ChosenThreshold() const;
    // The bands "Bands to drop:" names in the plane of the workbench;
    // Refusal for none, or for a name the plane has no band of.
    vantorel::BandSelection ChosenBands() const;
    // The σ the noise's rules use, and the rows of lab/Noise.h from it: the
    // σ typed in "Known σ:", else σ̂ of the workbench's plane. Refusal for a
    // σ typed that is not a positive decimal, and (estimating) for a plane
    // without a level-1 HH cell that is not 0.
    struct NoiseChoice {
        double sigma = 0;
        bool typed = false;
        std::vector<vantorel::lab::NoiseRow> rows;
    };
    NoiseChoice ChosenNoise() const;
    // "Per-band T:" read against the workbench's plane (lab/PerBand.h);
    // Refusal for an empty field and for a band the plane lacks.
    std::vector<vantorel::BandThreshold> ChosenBandThresholds() const;
    // What the handlers tell when their click has changed the plane.
    void ThresholdApplied(const vantorel::Threshold& threshold, const vantorel::DetailCounts& counts);
    // Universal (bayes false) or BayesShrink, hard or soft, from `noise`.
    void NoiseThresholdApplied(bool bayes, bool soft, const NoiseChoice& noise, const vantorel::DetailCounts& counts);
    void BandThresholdsApplied(bool soft, const std::vector<vantorel::BandThreshold>& thresholds,
                               const vantorel::DetailCounts& counts);
    void BandsDropped(const vantorel::BandSelection& selection, const vantorel::DetailCounts& counts);

    // After every click of any window: the status line, the counts marked
    // as older once the plane has changed since, the reference, and while
    // the window is shown the figures. Never throws.
    void FollowWorkbench();

    void ReferenceClick(TObject* Sender);
    // What "Reference…" does once its dialog has answered with `path`.
    void UseReference(const std::string& path);
    void OpenedPictureClick(TObject* Sender);
    // "Save the lab sheet as…": asks for a folder, then SaveSheet. Refused
    // while the figures are being computed.
    void SaveSheetClick(TObject* Sender);
    // Writes the lab sheet into `folder` (made when it is not there) and
    // returns the names of the files written; throws Failure naming the
    // file that could not be written (those before it stay).
    QStringList SaveSheet(const QString& folder);

    // While figures are being computed ("computing…").
    bool Computing() const { return computing_; }
    // The rows the table shows.
    const std::vector<vantorel::BandStatistics>& ShownStatistics() const { return shown_; }
    // The chosen rows (all of them when none is chosen) as the copy has them.
    std::string CopyText() const;
    // Called each time new figures are shown (tests).
    std::function<void()> OnFiguresShown;
    vantorel::LabWorker& Worker() { return *worker_; }

    // The reference's gray levels, row by row, shared: the picture chosen
    // with "Reference…", else the opened picture's. Nothing while the opened
    // picture is not the planes' size. The result viewer's difference
    // picture is taken against it.
    std::shared_ptr<const std::vector<std::uint8_t>> CurrentReference();
    // The opened picture's gray levels and name; nothing while it is not the planes' size.
    std::shared_ptr<const std::vector<std::uint8_t>> OpenedGrays();
    const QString& OpenedName() const { return openedName_; }
    // Counts every change of the opened picture or the reference.
    std::uint64_t ReferenceVersion() const { return referenceVersion_; }
    QString ReferenceShownName() const { return ReferenceName(); }
    // The plots under the table (app/lab/LabPlots.h), in `Plots`: the histogram
    // of the band chosen in the table, and the curve of quality against
    // coefficients kept.
    TLabPlots* LabPlots = nullptr;
    // The threshold sweep (app/lab/LabSweep.h), under them.
    TLabSweep* SweepPlot = nullptr;
    // The band the histogram is asked for: the row chosen last in the table;
    // empty for the default (lab/Figures.h's DefaultHistogramBand).
    const std::string& HistogramBandAsked() const { return histogramBand_; }
    // σ̂ of the plane shown, orthonormal (none: no HH1 to estimate from).
    const std::optional<double>& ShownSigma() const { return sigma_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    struct ChosenReference {
        std::string path; // as the system names it
        QString name;     // as shown
        std::int32_t width = 0, height = 0;
        std::shared_ptr<const std::vector<std::uint8_t>> grays;
    };
    // What the figures shown, or being computed, were asked for.
    struct Asked {
        std::uint64_t generation = 0;
        std::uint64_t reference = 0;
        bool planes = false;
        friend bool operator==(const Asked&, const Asked&) = default;
    };

    void MakeControls();
    void MakeNoiseControls();
    // Universal (bayes false) or BayesShrink: the σ and the rows chosen,
    // applied hard or soft.
    void NoiseClick(bool bayes);
    void RuleChosen();
    void RowsChosen();
    void CopyRows() const;
    // The opened picture changed: its name, and a chosen reference of
    // another size given up.
    void NoteOpenedPicture();
    // A newly opened picture: the choices and counts of the one before go.
    void ForgetEarlierPicture();
    // Asks for the figures of the plane as it is, unless they are asked for.
    void Refresh();
    void FiguresArrived(vantorel::LabFigures figures);
    void ShowComputing();
    void ShowFigures(const vantorel::LabFigures& figures);
    void ShowCounts(const QString& text);
    // The error line's text, with the note on the reference after it.
    void ShowErrorLine(const QString& text);
    // The names of the rows chosen in the table.
    QStringList ChosenNames() const;
    void UpdateStatusLine();
    void SaveSheetPaintings(const QDir& folder, const std::function<void(const QString&, const QString&)>& add);
    QString SheetText(const QList<std::pair<QString, QString>>& files) const;
    // The error shown, for the sheet; none without one.
    std::optional<vantorel::ReconstructionError> shownError_;
    // The same error's 8-bit picture's (lab/EightBit.h), from the same figures.
    std::optional<vantorel::ReconstructionError> shownEightBitError_;
    std::shared_ptr<const std::vector<std::uint8_t>> ReferenceGrays();
    // "ref.bmp" or the opened picture "p.bmp", quoted as the lines show it.
    QString ReferenceName() const;

    const vantorel::Workbench* bench_ = nullptr;
    vantorel::ClickRunner* runner_ = nullptr;
    TForm2* source_ = nullptr;
    // The opened picture: its name, the picture it was read from, and its
    // gray levels once the error needed them.
    QString openedName_;
    qint64 openedKey_ = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> openedGrays_;
    std::optional<ChosenReference> chosen_;
    // Why the reference went back to the opened picture, until it changes again.
    QString referenceNote_;
    std::uint64_t referenceVersion_ = 0;
    // The rule's two numbers as typed: T (hard and soft) and P (keep).
    QString thresholdText_ = QStringLiteral("10"), keepText_ = QStringLiteral("5");
    bool keepShown_ = false;
    QString countsText_;
    std::uint64_t countsGeneration_ = 0;
    std::optional<Asked> asked_;
    std::uint64_t ticket_ = 0;
    bool computing_ = false;
    std::vector<vantorel::BandStatistics> shown_;
    // The rows chosen when new figures were asked for, chosen again in them.
    QStringList chosenNames_;
    // The plots' part: the histogram asked for, and the curve.
    void HistogramChoiceChanged();
    void AskHistogram();
    void ShowThresholdLines();
    // The plots' titles: the picture, its levels and the rule of the plane.
    void UpdateSubject();
    // The threshold applied last, while no other click has changed the
    // plane since; none otherwise.
    std::optional<vantorel::Threshold> RuleOfThisPlane() const;
    std::optional<vantorel::Threshold> appliedRule_;
    std::uint64_t appliedGeneration_ = 0;
    std::optional<vantorel::TypedNumber> KeepShareAsked() const;
    // A job with the tickets, the band and the keep share asked for now.
    vantorel::LabJob JobAsked() const;
    // Starts the curve of the plane, from `plane` (a copy of it) when given;
    // or says why there is none. Returns the copy it computes from.
    std::shared_ptr<const vantorel::PlaneCopy> StartCurve(std::shared_ptr<const vantorel::PlaneCopy> plane = nullptr);
    // The sweep of the plane, from `plane` when given, with the σ typed
    // (or none) and the reference; or why there is none.
    void StartSweep(std::shared_ptr<const vantorel::PlaneCopy> plane);
    // The σ typed, when it is one; none for an empty field or a bad one.
    std::optional<double> TypedSigma() const;
    void ShowNoiseLine();
    int Levels() const;
    class QHBoxLayout* noise_ = nullptr;
    std::optional<double> sigma_;
    QString sigmaWhy_;
    bool sweepStopped_ = false;
    // The band the histogram is asked for: the row chosen last in the table;
    // empty for the default (lab/Figures.h's DefaultHistogramBand).
    std::string histogramBand_;
    std::uint64_t histogramTicket_ = 0;
    // The copy of the plane the figures shown (or on their way) are of,
    // while the window is shown: the curve's, and the histograms'.
    std::shared_ptr<const vantorel::PlaneCopy> planeCopy_;
    // The curve was stopped when the window was hidden: it starts again when it is shown.
    bool curveStopped_ = false;

    // Last, so that its thread ends before anything it hands figures to.
    std::unique_ptr<vantorel::LabWorker> worker_;
};

extern TLabForm* LabForm;
