// The main window: every command of the workbench is a click handler here.
#pragma once

#include "vcl/Vcl.h"
#include "workbench/Operations.h"
#include "workbench/Workbench.h"

#include <memory>
#include <optional>
#include <string>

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

private:
    // The number base that Radio1 and Radio2 choose, read at each listing.
    vantorel::Base ListingBase() const;
    void OpenFromCommandLine(const std::string& path);
    std::unique_ptr<TBitmap> ResultBitmap;
    // What the workbench's operations see of this window: the source
    // viewer's picture, "1.txt" with the memo, and the result bitmap.
    std::unique_ptr<vantorel::SourcePicture> source_;
    std::unique_ptr<vantorel::ListingSink> listing_;
};

extern TForm1* Form1;
// The workbench every handler works on.
extern vantorel::Workbench Bench;
