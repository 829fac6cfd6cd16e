// The main window: every command of the workbench is a click handler here.
#pragma once

#include "vcl/Vcl.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <QPoint>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

    // What "Open image(O)" does once the dialog has answered (`chosenPath`,
    // nothing for Cancel) and made the chosen file's folder current: the two
    // labels, the open step, the box for a name that is not a BMP.
    void OpenChosen(const std::optional<std::string>& chosenPath);
    // The picture named on the command line, opened as a dialog choice of it
    // once the message loop runs (the main window shown): the memo cleared,
    // its folder made current, then OpenChosen. Its failures show in the
    // boxes a click's show in, and the program goes on.
    void OpenAtStart(const std::string& path);

    // The status lines and the ways between the pictures and the memo
    // (app/Navigation.cpp). Made once the viewers exist.
    void ConnectViewers();
    // The memo's caret on the field of cell (row, column), which is
    // selected and scrolled into view; nothing when the memo has no such field.
    void GoToCell(int row, int column);
    // Ctrl+G in the memo: asks for a row and a column, then GoToCell.
    void AskGoTo();
    // Every status line as the workbench, the memo and the viewers now are.
    void UpdateStatus();
    // The cell whose field the memo's caret is on, as (column, row).
    std::optional<QPoint> CaretCell() const;

private:
    // The number base that Radio1 and Radio2 choose, read at each listing.
    vantorel::Base ListingBase() const;
    void OpenFromCommandLine(const std::string& path);
    // "show"'s painting into the result viewer, without bringing it forward.
    void PaintResult();
    void CaretMoved();
    void UpdateMainStatus() { UpdateMainStatus(CaretCell()); }
    // With the caret's cell already found: finding it reads the caret's line.
    void UpdateMainStatus(std::optional<QPoint> caretCell);
    void UpdateSourceStatus();
    void UpdateResultStatus();
    // The listing the memo shows: its base and its field width (0: none).
    std::optional<vantorel::Base> listedBase_;
    int listedFieldWidth_ = 0;
    // The cell the viewers mark, and those under the pointer, as (column, row).
    std::optional<QPoint> markedCell_, sourcePointer_, resultPointer_;
    // What the result viewer shows: the planes' generation it was painted
    // from and its size; nothing before the first "show".
    struct ShownResult {
        std::uint64_t generation = 0;
        int width = 0, height = 0;
    };
    std::optional<ShownResult> shown_;
    // Updates the status lines when a click's work ends, whatever it threw.
    struct StatusAtEnd {
        TForm1* form;
        ~StatusAtEnd() { form->UpdateStatus(); }
    };
    // What the workbench's operations see of this window: the source
    // viewer's picture, and "1.txt" with the memo.
    std::unique_ptr<vantorel::SourcePicture> source_;
    std::unique_ptr<vantorel::MemoListing> listing_;
};

extern TForm1* Form1;
// The workbench every handler works on.
extern vantorel::Workbench Bench;
