#include "app/MainWindow.h"

#include "app/ClickRunner.h"
#include "app/MemoListing.h"
#include "app/ResultViewer.h"
#include "app/SourceViewer.h"
#include "base/Basics.h"
#include "lab/EightBit.h"
#include "picture/PictureFile.h"
#include "sys/Paths.h"
#include "workbench/FileNames.h"

#include <QAction>
#include <QKeySequence>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

TForm1* Form1 = nullptr;
vantorel::Workbench Bench;

namespace {

using C = TControlClass;
// "新細明體" maps to a Traditional Chinese serif, 10 pt (13 pixels).
constexpr TFontSpec ChineseSerif{"AR PL UMing TW", 13};

// The memo and the page control it sits in follow the window's size; the
// buttons along the bottom keep their distance to it, and "show" and "reset"
// to the right edge too. The rest stays at the top left, as laid out.
constexpr unsigned Stretch = akAll;
constexpr unsigned BottomLeft = akLeft | akBottom;
constexpr unsigned BottomRight = akRight | akBottom;
constexpr unsigned TopLeft = akLeft | akTop;

const TFormSpec Form1Layout{
    284, 78, 674, 639, "Vantorel", TSysColor::BtnFace,
    {
        // name            class           parent          left top  width height caption            tab font flags anchors hint
        {"PageControl1", C::PageControl, nullptr, 0, 0, 665, 609, nullptr, 0, {}, 0, Stretch},
        {"TabSheet1", C::TabSheet, "PageControl1", 0, 0, 0, 0, "影像處理", -1, {}, 0},
        {"OpenName_Label", C::Label, "TabSheet1", 80, 32, 86, 13, "OpenName_Label", -1, {}, AutoSize, TopLeft,
         "The name of the picture opened last"},
        {"SaveName_Label", C::Label, "TabSheet1", 248, 32, 85, 13, "SaveName_Label", -1, {}, AutoSize, TopLeft,
         "The opened picture's name with \"raw\" for its last three letters"},
        {"Label1", C::Label, "TabSheet1", 16, 32, 55, 13, "開啟圖檔:", -1, ChineseSerif, AutoSize, TopLeft,
         "Opened picture file: its name is to the right"},
        {"Label2", C::Label, "TabSheet1", 176, 32, 55, 13, "儲存圖檔:", -1, ChineseSerif, AutoSize, TopLeft,
         "Save name of the picture: it is to the right"},
        {"OpenFile", C::Button, "TabSheet1", 0, 524, 75, 25, "Open image(O)", 0, {}, 0, BottomLeft,
         "Open a BMP picture: show it in the source viewer and list its gray levels here (Tab to it, then Space)"},
        {"Memo1", C::Memo, "TabSheet1", 16, 52, 625, 461, nullptr, 1, {}, 0, Stretch},
        {"show", C::Button, "TabSheet1", 600, 556, 57, 25, "show", 2, {}, 0, BottomRight,
         "Paint the byte plane in the result viewer and bring both viewers to the front"},
        {"reset", C::Button, "TabSheet1", 600, 524, 57, 25, "reset", 3, {}, 0, BottomRight,
         "Read both planes again from the source picture and list its gray levels (the region stays as it is)"},
        {"HAAR", C::Button, "TabSheet1", 80, 524, 49, 25, "HAAR", 4, {}, 0, BottomLeft,
         "Apply one Haar level to the region, list the coefficients and halve the region"},
        {"Radio1", C::RadioButton, "TabSheet1", 360, 32, 57, 17, "10進制", 5, {}, Checked, TopLeft,
         "List the numbers in decimal from the next listing on (arrow keys choose)"},
        {"Radio2", C::RadioButton, "TabSheet1", 424, 32, 57, 17, "16進制", 6, {}, 0, TopLeft,
         "List the numbers in hexadecimal from the next listing on (arrow keys choose)"},
        {"_HAAR", C::Button, "TabSheet1", 80, 552, 49, 25, "-HAAR", 7, {}, 0, BottomLeft,
         "Undo one Haar level: double the region, rebuild it and list the coefficients"},
    },
    true};

// The source viewer's picture. A chosen file is read by its bare name, from
// the folder the dialog made current, into a picture aside; it replaces
// Image1's once the planes hold it.
class ViewerSource : public vantorel::SourcePicture {
public:
    vantorel::ColourRows Pixels() const override { return vantorel::ColourRowsOf(Form2->Image1->Picture()->Image()); }
    vantorel::ColourRows Load(const std::string& chosenPath) override
    {
        loaded_ = TPicture();
        loaded_.LoadFromFile(vantorel::OpenNameOf(chosenPath));
        return vantorel::ColourRowsOf(loaded_.Image());
    }
    void Adopt() override
    {
        // Another size than the last picture is seen whole, at 1:1; the
        // same size keeps the zoom and the place.
        if (loaded_.Image().size() != Form2->Image1->Picture()->Image().size())
            Form2->ScrollBox1->ResetZoom();
        Form2->Image1->Picture()->Assign(loaded_.Image());
        loaded_ = TPicture();
        Form2->Image1->PictureChanged();
        Form2->DescribePicture();
        Form2->ShowInFront();
    }

private:
    TPicture loaded_;
};

// The result picture's canvas, grown to hold the rendering when it asks for
// it (what lies beyond keeps its pixels); the picture is told of the change
// when the rendering is over, however it ends.
class CanvasTarget : public vantorel::RenderTarget {
public:
    explicit CanvasTarget(TCanvas& canvas) : canvas_(canvas) {}
    CanvasTarget(const CanvasTarget&) = delete;
    CanvasTarget& operator=(const CanvasTarget&) = delete;
    ~CanvasTarget() override
    {
        if (used_)
            canvas_.Changed();
    }
    std::uint32_t* Buffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& stride) override
    {
        used_ = true;
        return canvas_.Area(width, height, stride);
    }
    std::uint8_t* GrayBuffer(std::int32_t height, std::int32_t width, std::ptrdiff_t& stride) override
    {
        used_ = true;
        return canvas_.GrayArea(width, height, stride);
    }

private:
    TCanvas& canvas_;
    bool used_ = false;
};

// `path` as a full path, as the open dialog names a chosen file: a relative
// one is taken from the current folder, byte for byte.
std::string AbsolutePath(const std::string& path)
{
    if (path.starts_with('/'))
        return path;
    std::string folder(PATH_MAX, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return path; // no current folder to name: the path as given
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::strlen(folder.c_str()));
    return folder + (folder.ends_with('/') ? "" : "/") + path;
}

} // namespace

TForm1::TForm1()
    : TForm(Form1Layout), source_(std::make_unique<ViewerSource>())
{
    OpenDialog1 = new TOpenDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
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
    navigation_ = std::make_unique<vantorel::Navigation>(Bench, *this, *Memo1, [this] { return ListingBase(); });
    listing_ = std::make_unique<vantorel::MemoListing>(
        Memo1, [this](const vantorel::Listing& listing) { navigation_->Listed(ListingBase(), listing); });
    // The memo has no caption of its own in the layout; this names it.
    Memo1->setAccessibleName(QStringLiteral("Listing"));

    // Event bindings.
    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnActivate = [this](TObject* s) { FormActivate(s); };
    OpenFile->OnClick = [this](TObject* s) { OpenFileClick(s); };
    reset->OnClick = [this](TObject* s) { resetClick(s); };
    HAAR->OnClick = [this](TObject* s) { HAARClick(s); };
    _HAAR->OnClick = [this](TObject* s) { _HAARClick(s); };
    show->OnClick = [this](TObject* s) { showClick(s); };
    UndoAllLevelsAction = new QAction(QStringLiteral("Undo all levels"), this);
    UndoAllLevelsAction->setObjectName(QStringLiteral("UndoAllLevels"));
    UndoAllLevelsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    addAction(UndoAllLevelsAction);
    connect(UndoAllLevelsAction, &QAction::triggered, this,
            [this] { Application->Dispatch([this] { UndoAllLevelsClick(this); }); });
    // The keyboard starts on the first command, "Open image(O)".
    OpenFile->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::UseRunner(std::unique_ptr<vantorel::ClickRunner> runner)
{
    runner_ = std::move(runner);
}

vantorel::Base TForm1::ListingBase() const
{
    return Radio1->Checked() ? vantorel::Base::Decimal : vantorel::Base::Hexadecimal;
}

void TForm1::FormCreate(TObject*)
{
    Bench.ImageHeight = 512;
    Bench.ImageWidth = 512;
}

void TForm1::FormActivate(TObject*)
{
    Bench.GrayPlaneRows = 512;
    Bench.GrayPlaneCols = 512;
}

void TForm1::OpenFileClick(TObject*)
{
    // OpenChosen marks the memo unsaved itself: it is also the open of the
    // command line and of a shifted picture.
    runner_->RunUnlisted([this] {
        OpenDialog1->Filter = QStringLiteral("BMP|*.bmp|");
        Memo1->Clear();
        std::optional<std::string> chosen;
        if (OpenDialog1->Execute())
            chosen = OpenDialog1->FileName();
        OpenChosen(chosen);
    });
}

void TForm1::OpenChosen(const std::optional<std::string>& chosenPath)
{
    if (chosenPath) {
        const std::string bare = vantorel::OpenNameOf(*chosenPath);
        OpenName_Label->SetCaption(QString::fromStdString(bare));
        SaveName_Label->SetCaption(QString::fromStdString(vantorel::SaveNameOf(bare)));
    }
    // A name that is not a BMP changes the labels and lists the plane again;
    // the box says that nothing was opened.
    if (vantorel::OpenStep(Bench, chosenPath, *source_, ListingBase(), *listing_) == vantorel::OpenOutcome::NotBmp)
        vcl::ShowMessage(QStringLiteral("\"%1\" was not opened: only BMP pictures (.bmp) can be opened.")
                        .arg(OpenName_Label->Caption()));
    listing_->TellUnsaved();
}

void TForm1::OpenAtStart(const std::string& path)
{
    // Queued, so that it runs inside the message loop, after the main window
    // is shown, and its failures reach the boxes as a click's do.
    QMetaObject::invokeMethod(
        this, [this, path] { Application->Dispatch([this, &path] { OpenFromCommandLine(path); }); },
        Qt::QueuedConnection);
}

void TForm1::OpenFromCommandLine(const std::string& path)
{
    runner_->RunUnlisted([this, &path] { OpenCommandLinePicture(path); });
}

void TForm1::OpenCommandLinePicture(const std::string& path)
{
    // A click on "Open image(O)" always comes after the main window's first
    // activation, which the window manager may give only after this runs:
    // its work (the byte plane's capacity; doing it twice changes nothing)
    // is done first, so that the open finds the workbench as a click does.
    FormActivate(this);
    Memo1->Clear();
    // The dialog names the chosen file by its full path; so does this.
    const std::string chosen = AbsolutePath(path);
    const std::string folder = sys::FolderToOpen(chosen);
    // Entering the folder, as confirming the dialog does; a folder that
    // cannot be entered would make the bare name read from another folder.
    if (::chdir(folder.c_str()) != 0) {
        const int error = errno;
        throw vantorel::Failure(QStringLiteral("Cannot load \"%1\": its folder \"%2\" cannot be entered (%3).")
                                    .arg(QString::fromStdString(vantorel::OpenNameOf(chosen)),
                                         QString::fromStdString(folder), QString::fromLocal8Bit(std::strerror(error)))
                                    .toStdString());
    }
    OpenChosen(chosen);
}

void TForm1::resetClick(TObject*)
{
    runner_->Run(vantorel::ResetStep);
}

void TForm1::HAARClick(TObject*)
{
    runner_->Run(vantorel::ForwardStep);
}

void TForm1::_HAARClick(TObject*)
{
    runner_->Run(vantorel::InverseStep);
}

void TForm1::UndoAllLevelsClick(TObject*)
{
    runner_->Run(vantorel::UndoAllStep);
}

void TForm1::showClick(TObject*)
{
    runner_->RunUnlisted([this] {
        PaintResult();
        Form2->ShowInFront();
        ShowPho->ShowInFront();
    });
}

void TForm1::PaintResult()
{
    vantorel::RequirePlanes(Bench);
    // Painted straight into the result picture, over its top-left corner
    // (a larger earlier result keeps its pixels beyond): no second
    // picture's memory to fault in, no copy of it.
    const vantorel::Painting painting = ShowPho->Painting();
    // The difference picture is taken against the reference the start-up
    // named (the lab's).
    std::shared_ptr<const std::vector<std::uint8_t>> reference;
    if (painting.difference && DifferenceReference)
        reference = DifferenceReference();
    vantorel::ShownPainting painted;
    {
        CanvasTarget target(*ShowPho->Image2->Canvas());
        painted = vantorel::ShowStep(Bench, *source_, target, painting,
                                     reference ? std::span<const std::uint8_t>(*reference)
                                               : std::span<const std::uint8_t>(),
                                     vantorel::lab::EightBitPicture);
    }
    // A result of another size than the last is seen whole, at 1:1.
    const auto& shown = navigation_->Shown();
    if (shown && (shown->width != Bench.ImageWidth || shown->height != Bench.ImageHeight))
        ShowPho->ScrollBox2->ResetZoom();
    ShowPho->Image2->SetUnzoomedHeight(Bench.ImageHeight);
    ShowPho->Image2->SetUnzoomedWidth(Bench.ImageWidth);
    ShowPho->DescribePicture();
    navigation_->ResultPainted({Bench.Generation, Bench.ImageWidth, Bench.ImageHeight, painting},
                               std::move(painted));
}

void TForm1::ConnectViewers()
{
    AddStatusBar();
    // A result that still shows the planes is painted again at once in the
    // new way; an older one waits for "show", as its status line says.
    ShowPho->OnPaintingChanged = [this] {
        Application->Dispatch([this] {
            runner_->RunUnlisted([this] {
                const auto& shown = navigation_->Shown();
                if (shown && shown->generation == Bench.Generation)
                    PaintResult();
            });
        });
    };
    connect(Radio1, &QRadioButton::toggled, this, [this] { navigation_->UpdateMainStatus(); });
    navigation_->Connect(*Form2, *ShowPho);
}
