// The main window: the five clicks and "Undo all levels" are its handlers,
// each run through the click runner (app/ClickRunner.h) that the start-up
// gives it; the status lines and the ways between the pictures and the
// numbers are app/Navigation.h's, which each click ends with. It knows
// nothing of the wavelet lab: the start-up wires the lab to the runner.
#pragma once

#include "app/Navigation.h"
#include "vcl/Vcl.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAction;

namespace vantorel {
class ClickRunner;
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

    // What the click runner is made of: the source viewer's picture, the
    // memo's listing ("1.txt" with the memo), and the number base that
    // Radio1 and Radio2 choose, read at each listing.
    vantorel::SourcePicture& Source() { return *source_; }
    vantorel::MemoListing& Listing() { return *listing_; }
    vantorel::Base ListingBase() const;
    // The runner every click of this window goes through, kept for the
    // window's life; the start-up gives it before any click.
    void UseRunner(std::unique_ptr<vantorel::ClickRunner> runner);
    // The reference the difference picture is taken against (nothing for
    // none), set by the start-up: the lab's.
    std::function<std::shared_ptr<const std::vector<std::uint8_t>>()> DifferenceReference;

private:
    void OpenFromCommandLine(const std::string& path);
    // Its work, inside the click.
    void OpenCommandLinePicture(const std::string& path);
    // "show"'s painting into the result viewer, without bringing it forward.
    void PaintResult();
    std::unique_ptr<vantorel::Navigation> navigation_;
    // What the workbench's operations see of this window: the source
    // viewer's picture, and "1.txt" with the memo.
    std::unique_ptr<vantorel::SourcePicture> source_;
    std::unique_ptr<vantorel::MemoListing> listing_;
    std::unique_ptr<vantorel::ClickRunner> runner_;
};

extern TForm1* Form1;
// The workbench every handler works on.
extern vantorel::Workbench Bench;
