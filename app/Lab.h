// The wavelet lab's window "Wavelet lab": a threshold or a drop of detail
// bands applied to the working plane, each one click of the workbench as
// "HAAR" is (TForm1::ApplyClick, TForm1::DropBandsClick); what the last one
// did; the band statistics; and the error of the picture that undoing the
// levels gives against a reference. Ctrl+E in any window, or "Wavelet lab…"
// in the memo's and the viewers' context menus, brings it to the front;
// closing it hides it.
//
// It follows the workbench after every click of any window. The figures are
// computed from a copy of the plane on a thread of their own
// (app/LabWorker.h), and shown when they arrive if no later click has
// changed the plane meanwhile; while it is hidden nothing is computed.
#pragma once

#include "app/LabWorker.h"
#include "vcl/Vcl.h"
#include "lab/Details.h"
#include "lab/Statistics.h"
#include "lab/Thresholds.h"
#include "lab/TypedNumber.h"
#include "workbench/Reconstruction.h"
#include "workbench/Workbench.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QTableWidget;
class TForm1;
class TLabPlots;
class TForm2;
class TShowPho;

class TLabForm : public TForm {
    Q_OBJECT
public:
    TLabForm();
    ~TLabForm() override;

    // Everything lies on this panel, in Qt layouts that follow the window.
    TPanel* LabPanel;
    // The rule: "Hard threshold" (checked at first), "Soft threshold",
    // "Keep largest %".
    TRadioButton* HardThreshold;
    TRadioButton* SoftThreshold;
    TRadioButton* KeepLargest;
    // "T:" for hard and soft, "P (%):" for keep, and the number typed.
    TLabel* AmountLabel;
    QLineEdit* Amount;
    TButton* Apply;
    // "Bands to drop:", filled from the table's chosen detail rows.
    TLabel* DropLabel;
    QLineEdit* BandsToDrop;
    TButton* DropBands;
    // What the last threshold or drop did.
    TLabel* Counts;
    // The error of the reconstruction, naming its reference.
    TLabel* ErrorLine;
    TButton* Reference;     // "Reference…": another BMP of the same size
    TButton* OpenedPicture; // "Opened picture": back to the opened one
    // "Band statistics", and the table, one row per block.
    TLabel* StatisticsLabel;
    QTableWidget* Statistics;
    QAction* CopyAction; // "Copy" (Ctrl+C): the chosen rows as TSV
    // Room beside the table for plots, empty and hidden for now.
    QWidget* Plots;
    TOpenDialog* ReferenceDialog;
    // "Wavelet lab…" (Ctrl+E) in the three windows.
    QAction* OpenFromMain;
    QAction* OpenFromSource;
    QAction* OpenFromResult;

    // Binds Apply and Drop bands to the main window's handlers, puts
    // "Wavelet lab…" into the windows, and starts following `bench`.
    void Connect(const vantorel::Workbench& bench, TForm1& main, TForm2& source, TShowPho& result);

    // What the handlers of the main window read: the rule and its number
    // as typed, and the bands to drop as typed.
    vantorel::ThresholdRule Rule() const;
    std::string AmountText() const;
    std::string BandsToDropText() const;
    // The threshold the controls ask for; Refusal for a number that is not
    // one (lab/Thresholds.h's Threshold::Parse).
    vantorel::Threshold ChosenThreshold() const;
    // The bands "Bands to drop:" names in the plane of the workbench;
    // Refusal for none, or for a name the plane has no band of.
    vantorel::BandSelection ChosenBands() const;
    // What the handlers tell when their click has changed the plane.
    void ThresholdApplied(const vantorel::Threshold& threshold, const vantorel::DetailCounts& counts);
    void BandsDropped(const vantorel::BandSelection& selection, const vantorel::DetailCounts& counts);

    // After every click of any window: the status line, the counts marked
    // as older once the plane has changed since, the reference, and while
    // the window is shown the figures. Never throws.
    void FollowWorkbench();

    void ReferenceClick(TObject* Sender);
    // What "Reference…" does once its dialog has answered with `path`.
    void UseReference(const std::string& path);
    void OpenedPictureClick(TObject* Sender);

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
    // The plots under the table (app/LabPlots.h), in `Plots`: the histogram
    // of the band chosen in the table, and the curve of quality against
    // coefficients kept.
    TLabPlots* LabPlots = nullptr;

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
    void RuleChosen();
    void RowsChosen();
    void CopyRows() const;
    // The opened picture changed: its name, and a chosen reference of
    // another size given up.
    void NoteOpenedPicture();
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
    std::shared_ptr<const std::vector<std::uint8_t>> ReferenceGrays();
    // "ref.bmp" or the opened picture "p.bmp", quoted as the lines show it.
    QString ReferenceName() const;

    const vantorel::Workbench* bench_ = nullptr;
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
    std::optional<vantorel::TypedNumber> KeepShareAsked() const;
    // A job with the tickets, the band and the keep share asked for now.
    vantorel::LabJob JobAsked() const;
    // Starts the curve of the plane, from `plane` (a copy of it) when given;
    // or says why there is none. Returns the copy it computes from.
    std::shared_ptr<const vantorel::PlaneCopy> StartCurve(std::shared_ptr<const vantorel::PlaneCopy> plane = nullptr);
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
