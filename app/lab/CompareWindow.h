// The window "Compare transforms" of the wavelet lab ("Compare
// transforms…", Alt+C): the opened picture coded by the workbench's Haar
// levels, JPEG 2000's 5/3 and 9/7 and JPEG's 8 x 8 DCT, each on a copy
// (lab/Compare.h), none touching the workbench. One plot of their
// rate-distortion curves (bits per pixel against the exact PSNR) with the
// picture's own entropy marked, a table of PSNR at 0.25, 0.5, 1 and 2 bits
// per pixel (interpolated), and each transform's reconstruction at one rate
// beside its difference picture, each savable as the viewers' pictures are.
//
// Computed on a thread of its own (app/lab/CompareWorker.h) while the window
// is shown; a click that changes the picture, the reference or the levels
// stops it and starts it again, and a result is shown only for what it was
// asked for.
#pragma once

#include "app/lab/CompareWorker.h"
#include "vcl/Vcl.h"
#include "workbench/Workbench.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QChart;
class QChartView;
class QLabel;
class QLayout;
class QLineEdit;
class QTableWidget;
class TLabForm;

namespace vantorel {

class CompareWindow : public TForm {
    Q_OBJECT
public:
    explicit CompareWindow(QWidget* owner);
    ~CompareWindow() override;

    // "Levels:" (Alt+L; empty: the plane's, or 3 before any level),
    // "Pictures at (bpp):" (Alt+P), "Compare" (Alt+C; Enter in either).
    TLabel* LevelsLabel;
    QLineEdit* Levels;
    TLabel* RateLabel;
    QLineEdit* PictureRate;
    TButton* CompareNow;
    TLabel* Progress;
    QChartView* Plot;
    QTableWidget* Table;
    TLabel* TableNote;
    // Per transform, in AllTransforms()'s order: the caption, the
    // reconstruction and the difference picture.
    std::vector<QLabel*> Captions, Reconstructions, Differences;

    // Follows `bench` and the lab's picture and reference.
    void Connect(const Workbench& bench, TLabForm& lab);
    // "Compare transforms…" of the lab: refused before any picture.
    void OpenClick(TObject* Sender);
    // "Compare": the levels and the rate typed, checked; refused, with
    // nothing changed, for levels that are not a whole number from 1 or
    // that the picture's size does not allow, and for a rate that is not a
    // positive decimal.
    void CompareClick(TObject* Sender);
    // After every click of any window: the comparison started again when
    // the picture, the reference or the levels changed. Never throws.
    void Follow();

    bool Computing() const { return computing_; }
    // The result shown (empty curves while none is), and the picture's
    // key (the lab's reference version) it is of.
    const CompareResult& Shown() const { return shown_; }
    std::uint64_t ShownVersion() const { return shownVersion_; }
    // The table's rates, bits per pixel.
    static const std::vector<double>& TableRates();
    // The pictures as they would be saved: 2 per transform, reconstruction first.
    QImage PictureHeld(std::size_t transform, bool difference) const;
    // Called each time a result is shown (tests).
    std::function<void()> OnShown;
    CompareWorker& Worker() { return *worker_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    struct Asked {
        std::uint64_t version = 0;
        std::int32_t levels = 0;
        double rate = 0;
        friend bool operator==(const Asked&, const Asked&) = default;
    };
    void MakeControls();
    // The row of fields (returned, for the window's layout), the plot with
    // the table and its note, the grid of pictures (returned).
    QLayout* MakeFields(QWidget& panel);
    void MakePlotAndTable(QWidget& panel);
    QWidget* MakePictures();
    // The levels the comparison uses now: the ones typed at the last
    // "Compare", else the plane's, else 3.
    std::int32_t LevelsNow() const;
    void Start(const Asked& now);
    void Arrived(CompareResult result);
    void ShowNothing(const QString& why);
    void ShowResult();
    void ShowCurves();
    void ShowTable();
    void ShowPictures();
    void SaveClicked(std::size_t transform, bool difference);

    const Workbench* bench_ = nullptr;
    TLabForm* lab_ = nullptr;
    std::optional<std::int32_t> levelsChosen_;
    double rate_ = 1;
    std::optional<Asked> asked_;
    std::uint64_t ticket_ = 0;
    bool computing_ = false;
    CompareResult shown_;
    std::uint64_t shownVersion_ = 0;
    QString pictureName_;
    QChart* chart_ = nullptr;
    TSaveDialog* saveDialog_ = nullptr;
    std::unique_ptr<CompareWorker> worker_; // last: its thread ends first
};

} // namespace vantorel
