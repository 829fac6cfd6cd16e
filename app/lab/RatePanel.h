// The wavelet lab's "How many bits" row: the step Δ of the dead-zone
// quantizer as typed, the rate of the plane as it stands at that step (the
// bands' zeroth-order entropy in bits per pixel beside the picture's own
// entropy and the raw 8 bits, the compression ratio, the error of the
// reconstruction from the dequantized values), "Quantize" (the lab's
// click, TLabForm::QuantizeClick) and the way to the comparison of
// transforms (app/lab/CompareWindow.h).
//
// The rate is computed from the lab's shared copy of the plane on a thread
// of its own (app/lab/JobThread.h): at 4096 x 4096 it quantizes 16 M values and
// undoes the levels, which no keystroke should wait for. A rate is shown
// only for the plane and the step it was asked for; a later click or a
// newer step drops it on arrival.
#pragma once

#include "app/lab/JobThread.h"
#include "lab/RateDistortion.h"
#include "vcl/Vcl.h"
#include "workbench/Reconstruction.h"

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;

namespace vantorel {

struct RateJob {
    std::uint64_t ticket = 0;
    double step = 1;
    std::shared_ptr<const PlaneCopy> plane;
    // The opened picture's gray levels (its own entropy) and the
    // reference's, both plane->height x plane->width.
    std::shared_ptr<const std::vector<std::uint8_t>> picture, reference;
};

struct RateResult {
    std::uint64_t ticket = 0;
    double step = 1;
    std::optional<lab::PlaneRate> rate;
    // Why there is no rate (a memory shortage); empty when there is.
    std::string failure;
};

// The rate of `job`'s plane, on the calling thread; never throws.
RateResult ComputeRate(const RateJob& job);

class RatePanel : public QWidget {
    Q_OBJECT
public:
    explicit RatePanel(QWidget* parent);
    ~RatePanel() override;

    // "Step Δ:" (Alt+E; Enter quantizes), "Quantize" (Alt+Q), the rate's
    // line, and "Compare transforms…" (Alt+M).
    TLabel* StepLabel;
    QLineEdit* Step;
    TButton* Quantize;
    TButton* CompareButton;
    TLabel* RateLine;

    // The step typed; Refusal, naming the text, for anything but a positive
    // decimal (lab::ParseStep).
    double ChosenStep() const;

    // The lab's plane changed: its copy, the opened picture's and the
    // reference's gray levels (nothing when there is no picture of the
    // plane's size), and the reference's name as the lab's lines quote it.
    // The rate at the step typed is asked for at once.
    void PlaneChanged(std::shared_ptr<const PlaneCopy> plane, std::shared_ptr<const std::vector<std::uint8_t>> picture,
                      std::shared_ptr<const std::vector<std::uint8_t>> reference, const QString& referenceName);
    // No rate: `why`; what is on its way is dropped, the copy let go.
    void NoPlane(const QString& why);
    // The lab is hidden: the copy is let go; PlaneChanged asks again.
    void Forget();

    bool Computing() const { return computing_; }
    // The rate shown, and its step; nothing while none is.
    const std::optional<lab::PlaneRate>& ShownRate() const { return shown_; }
    double ShownStep() const { return shownStep_; }
    // Called each time a rate is shown (tests).
    std::function<void()> OnRateShown;
    // As where no thread can be started: the rate is computed on the
    // window's thread (tests).
    void RefuseThreads(bool refuse) { refuseThreads_ = refuse; }

private:
    void Ask();
    void Arrived(RateResult result);

    std::shared_ptr<const PlaneCopy> plane_;
    std::shared_ptr<const std::vector<std::uint8_t>> picture_, reference_;
    QString referenceName_;
    std::uint64_t ticket_ = 0;
    bool computing_ = false;
    bool refuseThreads_ = false;
    std::optional<lab::PlaneRate> shown_;
    double shownStep_ = 0;
    Mail mail_;
    JobThread<RateJob> thread_; // last: it ends before anything it uses
};

// "Rate at Δ = 16 (orthonormal values): 0.781 bit per pixel ..." as the
// line shows it.
QString RateText(const lab::PlaneRate& rate, double step, const QString& referenceName);

} // namespace vantorel
