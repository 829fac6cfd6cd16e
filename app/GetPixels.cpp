/*
 * Carries out the main window's buttons on the one global Bench: opening a BMP, resetting, a Haar
 * step forward or back, and painting the gray plane. Opening fills the planes from the picture;
 * the other commands start from those planes, and each step that changes them ends by writing a
 * listing file and loading it into the memo. The picture's size is taken again from the source
 * viewer before it is used. The handlers reach the viewers through the global Form2 and ShowPho,
 * which must therefore exist before the first click.
 */
#include "app/GetPixels.h"

#include "app/Show.h"
#include "app/Unit2.h"
#include "output/Listing.h"
#include "output/Render.h"
#include "wavelet/Haar.h"
#include "workbench/FileNames.h"
#include "workbench/PictureFile.h"

TForm1* Form1 = nullptr;
vantorel::Workbench Bench;

namespace {

using C = TControlClass;
// "新細明體" maps to a Traditional Chinese serif, 10 pt (13 pixels).
constexpr TFontSpec ChineseSerif{"AR PL UMing TW", 13};

// A row's name is used twice more: as the parent of later rows and as the string the constructor
// passes to FindComponent. Renaming a control means changing all of these together.
const TFormSpec Form1Layout{
    284, 78, 674, 639, "Vantorel", TSysColor::BtnFace,
    {
        // name            class           parent          left top  width height caption            tab font flags
        {"PageControl1", C::PageControl, nullptr, 0, 0, 665, 609, nullptr, 0, {}, 0},
        {"TabSheet1", C::TabSheet, "PageControl1", 0, 0, 0, 0, "影像處理", -1, {}, 0},
        {"OpenName_Label", C::Label, "TabSheet1", 80, 32, 86, 13, "OpenName_Label", -1, {}, AutoSize},
        {"SaveName_Label", C::Label, "TabSheet1", 248, 32, 85, 13, "SaveName_Label", -1, {}, AutoSize},
        {"Label1", C::Label, "TabSheet1", 16, 32, 55, 13, "開啟圖檔:", -1, ChineseSerif, AutoSize},
        {"Label2", C::Label, "TabSheet1", 176, 32, 55, 13, "儲存圖檔:", -1, ChineseSerif, AutoSize},
        {"OpenFile", C::Button, "TabSheet1", 0, 524, 75, 25, "Open image(O)", 0, {}, 0},
        {"Memo1", C::Memo, "TabSheet1", 16, 52, 625, 461, nullptr, 1, {}, ScrollBoth},
        {"show", C::Button, "TabSheet1", 600, 556, 57, 25, "show", 2, {}, 0},
        {"reset", C::Button, "TabSheet1", 600, 524, 57, 25, "reset", 3, {}, 0},
        {"HAAR", C::Button, "TabSheet1", 80, 524, 49, 25, "HAAR", 4, {}, 0},
        {"Radio1", C::RadioButton, "TabSheet1", 360, 32, 57, 17, "10進制", 5, {}, Checked},
        {"Radio2", C::RadioButton, "TabSheet1", 424, 32, 57, 17, "16進制", 6, {}, 0},
        {"_HAAR", C::Button, "TabSheet1", 80, 552, 49, 25, "-HAAR", 7, {}, 0},
    }};

} // namespace

TForm1::TForm1() : TForm(Form1Layout)
{
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    // These lookups must come before the event bindings, which already go through the pointers
    // found here.
    PageControl1 = FindComponent<TPageControl>("PageControl1");
    TabSheet1 = FindComponent<TTabSheet>("TabSheet1");
    OpenName_Label = FindComponent<TLabel>("OpenName_Label");
    SaveName_Label = FindComponent<TLabel>("SaveName_Label");
    Label1 = FindComponent<TLabel>("Label1");
    Label2 = FindComponent<TLabel>("Label2");
    OpenFile = FindComponent<TButton>("OpenFile");
    Memo1 = FindComponent<TMemo>("Memo1");
    show = FindComponent<TButton>("show");
    reset = FindComponent<TButton>("reset");
    HAAR = FindComponent<TButton>("HAAR");
    Radio1 = FindComponent<TRadioButton>("Radio1");
    Radio2 = FindComponent<TRadioButton>("Radio2");
    _HAAR = FindComponent<TButton>("_HAAR");

    // Event bindings.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnActivate = [this](TObject* s) { FormActivate(s); };
    OpenFile->OnClick = [this](TObject* s) { OpenFileClick(s); };
    reset->OnClick = [this](TObject* s) { resetClick(s); };
    HAAR->OnClick = [this](TObject* s) { HAARClick(s); };
    _HAAR->OnClick = [this](TObject* s) { _HAARClick(s); };
    show->OnClick = [this](TObject* s) { showClick(s); };
    // The keyboard starts on the first command, "Open image(O)".
    OpenFile->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate(TObject*)
{
    Bench.ImageHeight = 512;
    Bench.ImageWidth = 512;
    ResultBitmap = std::make_unique<TBitmap>();
}

void TForm1::FormActivate(TObject*)
{
    Bench.GrayPlaneRows = 512;
    Bench.GrayPlaneCols = 512;
}

void TForm1::RefreshImageSize()
{
    // The picture in the source viewer decides the size, so the 512 set by FormCreate holds only
    // until the first call.
    Bench.ImageHeight = Form2->Image1->Picture()->Height();
    Bench.ImageWidth = Form2->Image1->Picture()->Width();
}

void TForm1::OpenFileClick(TObject*)
{
    OpenDialog1->Filter = QStringLiteral("BMP|*.bmp|");
    // Cleared before the dialog is answered, so Cancel empties the memo too; the listing at the
    // end of the handler fills it again.
    Memo1->Clear();
    if (OpenDialog1->Execute()) {
        Bench.ImagePath = OpenDialog1->FileName().toStdString();
        OpenName_Label->SetCaption(QString::fromStdString(vantorel::OpenNameOf(Bench.ImagePath)));
        SaveName_Label->SetCaption(QString::fromStdString(vantorel::SaveNameOf(OpenName_Label->Caption().toStdString())));
        if (vantorel::HasBmpExtension(OpenName_Label->Caption().toStdString())) {
            // The picture is read aside and the planes are replaced only once
            // they are filled, so a failure leaves the workbench as it was.
            TPicture picture;
            // The file is opened under the label's caption, not under ImagePath: changing what the
            // label shows also changes what is read.
            picture.LoadFromFile(OpenName_Label->Caption());
            // The planes come before the viewer. Later clicks take the image size from the viewer,
            // so a throw here must leave it with the old picture, to match the old planes.
            vantorel::OpenPicture(Bench, vantorel::ColourRowsOf(picture.Image()));
            Form2->Image1->Picture()->Assign(picture.Image());
            Form2->Image1->PictureChanged();
            Form2->Show();
        }
    }
    // Also reached after Cancel and after a name without the BMP extension, where it lists the
    // planes already there. Before a first picture there are none, and the memo stays empty.
    if (Bench.HasPlanes())
        ListGrayPlane(Bench.GrayPlane);
}

void TForm1::resetClick(TObject*)
{
    vantorel::RequirePlanes(Bench);
    RefreshImageSize();
    // Starts again from the picture held by the viewer, not from the file, so a BMP changed or
    // deleted on disk since then makes no difference.
    vantorel::ResetPlanes(Bench, vantorel::ColourRowsOf(Form2->Image1->Picture()->Image()));
    ListGrayPlane(Bench.GrayPlane);
}

void TForm1::HAARClick(TObject*)
{
    vantorel::RequirePlanes(Bench);
    RefreshImageSize();
    vantorel::HaarScratch work(Bench.RegionRows, Bench.RegionCols);
    HaarAnalyze({work.data(), work.size()}, Bench.RegionRows, Bench.RegionCols);
    vantorel::CoefPlaneToGray(Bench);
    ListCoefPlane(Bench.CoefPlane);
    // Comes last because the transform above needs the region at its full size: a step on 512 by
    // 512 leaves 256 by 256 for the next click.
    vantorel::HalveRegion(Bench);
}

void TForm1::_HAARClick(TObject*)
{
    vantorel::RequireRoomToDouble(Bench);
    // The scratch cells come first: running out of memory leaves the region as it was.
    vantorel::HaarScratch work(Bench.RegionRows * 2, Bench.RegionCols * 2);
    // The mirror of HAARClick: there the region shrinks after the step, here it grows before it,
    // since the block to rebuild is the larger one. A region of 128 by 128 gets scratch cells for
    // 256 by 256, becomes 256 by 256 and is synthesized at that size.
    Bench.RegionRows *= 2;
    Bench.RegionCols *= 2;
    HaarSynthesize({work.data(), work.size()}, Bench.RegionRows, Bench.RegionCols);
    vantorel::CoefPlaneToGray(Bench);
    ListCoefPlane(Bench.CoefPlane);
}

// Despite its name, `input` is scratch space. The coefficients themselves are in Bench.CoefPlane,
// where the step leaves its result for the listing.
void TForm1::HaarAnalyze(std::span<float> input, int rows, int cols)
{
    RefreshImageSize();
    // The block starts at the plane's first cell and may be narrower than the plane, so the stride
    // is passed apart from `cols`: a 256-column step in a plane with a stride of 512 still moves
    // 512 cells from row to row.
    vantorel::HaarAnalyzeBlock(Bench.CoefPlane.data(), Bench.CoefPlane.size(), Bench.CoefStride(), rows, cols,
                               input.data(), input.size());
}

// `rows` and `cols` are the size after doubling, and `input` is scratch space of that same size.
void TForm1::HaarSynthesize(std::span<float> input, int rows, int cols)
{
    RefreshImageSize();
    vantorel::HaarSynthesizeBlock(Bench.CoefPlane.data(), Bench.CoefPlane.size(), Bench.CoefStride(), rows, cols,
                                  input.data(), input.size());
}

void TForm1::ListGrayPlane(std::span<const std::uint8_t> plane)
{
    RefreshImageSize();
    // Read at each listing, so the radio buttons affect the next listing and not the text already
    // in the memo.
    const auto base = Radio1->Checked() ? vantorel::Base::Decimal : vantorel::Base::Hexadecimal;
    // The memo is filled from the file and not from the formatted text, so the file must be
    // complete before it is loaded; if writing throws, the memo keeps what it had.
    vantorel::WriteFileAtomically(vantorel::ListingFileName,
                                  vantorel::FormatGrayListing(plane.data(), plane.size(), Bench.ImageHeight,
                                                              Bench.ImageWidth, base));
    Memo1->Lines()->LoadFromFile(QString::fromLatin1(vantorel::ListingFileName));
}

void TForm1::ListCoefPlane(std::span<const float> plane)
{
    RefreshImageSize();
    const auto base = Radio1->Checked() ? vantorel::Base::Decimal : vantorel::Base::Hexadecimal;
    vantorel::WriteFileAtomically(vantorel::ListingFileName,
                                  vantorel::FormatCoefListing(plane.data(), plane.size(), Bench.ImageHeight,
                                                              Bench.ImageWidth, base));
    Memo1->Lines()->LoadFromFile(QString::fromLatin1(vantorel::ListingFileName));
}

void TForm1::showClick(TObject*)
{
    vantorel::RequirePlanes(Bench);
    ResultBitmap = std::make_unique<TBitmap>();
    RefreshImageSize();
    ResultBitmap->SetHeight(Bench.ImageHeight);
    ResultBitmap->SetWidth(Bench.ImageWidth);
    // An empty bitmap has no row 0 to point at, so rendering and drawing are skipped, while the
    // viewer still takes the size below.
    if (ResultBitmap->Height() > 0 && ResultBitmap->Width() > 0) {
        // The last argument is the row stride counted in four-byte pixels, not bytes: a row of
        // 2048 bytes gives 512.
        vantorel::RenderGray(Bench.GrayPlane.data(), Bench.GrayPlane.size(), Bench.ImageHeight, Bench.ImageWidth,
                             ResultBitmap->ScanLine(0), ResultBitmap->Image().bytesPerLine() / 4);
        ShowPho->Image2->Canvas()->Draw(0, 0, *ResultBitmap);
    }
    ResultBitmap.reset();
    ShowPho->Image2->SetHeight(Bench.ImageHeight);
    ShowPho->Image2->SetWidth(Bench.ImageWidth);
    Form2->Show();
    ShowPho->Show();
}
