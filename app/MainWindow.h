// The main window: every command of the workbench is a click handler here;
// the status lines and the ways between the pictures and the numbers are
// app/Navigation.h's, which each click ends with.
#pragma once

#include "app/Navigation.h"
#include "vcl/Vcl.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <memory>
#include <optional>
#include <string>

class QAction;

namespace vantorel {
class MemoListing;
}

class TForm1 : public TForm {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    TOpenDialog* OpenDialog1;
    TPageControl* PageControl1;
    TTabSheet* TabSheet1;
    TLabel* OpenName_Label;
    TLabel* SaveName_Label;
    TLabel* Label1;
    TLabel* Label2;
    TButton* OpenFile;
    TMemo* Memo1;
    TButton* show;
    TButton* reset;
    TButton* HAAR;
    TRadioButton* Radio1;
    TRadioButton* Radio2;
    TButton* _HAAR;

    void OpenFileClick(TObject* Sender);
    void showClick(TObject* Sender);
    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void resetClick(TObject* Sender);
    void HAARClick(TObject* Sender);
    void _HAARClick(TObject* Sender);

    // The wavelet lab's clicks (app/lab/LabForm.h), each one click of the workbench
    // as "HAAR" is: "Apply" of its threshold, "Drop bands".
    void ApplyClick(TObject* Sender);
    void DropBandsClick(TObject* Sender);
    // "Quantize" (app/lab/RatePanel.h): every band at the step typed.
    void QuantizeClick(TObject* Sender);
    // The lab's thresholds on the orthonormal scale, band by band: the
    // universal threshold, BayesShrink's, and those typed per band.
    void UniversalClick(TObject* Sender);
    void BayesClick(TObject* Sender);
    void PerBandClick(TObject* Sender);
    // "Undo all levels" (Ctrl+U here and in the lab, and the lab's button):
    // every level undone on its own block, ending as "-HAAR" ends.
    void UndoAllLevelsClick(TObject* Sender);
    QAction* UndoAllLevelsAction;

    // What "Open image(O)" does once the dialog has answered (`chosenPath`,
    // nothing for Cancel) and made the chosen file's folder current: the two
    // labels, the open step, the box for a name that is not a BMP.
    void OpenChosen(const std::optional<std::string>& chosenPath);
    // The picture named on the command line, opened as a dialog choice of it
    // once the message loop runs (the main window shown): the memo cleared,
    // its folder made current, then OpenChosen. Its failures show in the
    // boxes a click's show in, and the program goes on.
    void OpenAtStart(const std::string& path);

    // Once the viewers exist: the main window's status line, the ways
    // between the pictures and the memo with every status line
    // (Navigation()), and the result painted again when its painting is
    // chosen, while it still shows the planes.
    void ConnectViewers();
    vantorel::Navigation& Navigation() { return *navigation_; }

private:
    // Universal (bayes false) or BayesShrink: the σ and the rows the lab
    // chooses, applied hard or soft.
    void NoiseClick(bool bayes);
    // The number base that Radio1 and Radio2 choose, read at each listing.
    vantorel::Base ListingBase() const;
    void OpenFromCommandLine(const std::string& path);
    // "show"'s painting into the result viewer, without bringing it forward.
    void PaintResult();
    // Updates every status line and the wavelet lab when a click's work
    // ends, whatever it threw.
    struct StatusAtEnd {
        TForm1* form;
        ~StatusAtEnd() { form->ClickEnded(); }
    };
    void ClickEnded();
    std::unique_ptr<vantorel::Navigation> navigation_;
    // What the workbench's operations see of this window: the source
    // viewer's picture, and "1.txt" with the memo.
    std::unique_ptr<vantorel::SourcePicture> source_;
    std::unique_ptr<vantorel::MemoListing> listing_;
};

extern TForm1* Form1;
// The workbench every handler works on.
extern vantorel::Workbench Bench;
