// A small component layer over Qt Widgets in the shape of a classic visual
// component library: forms built from a layout table, labels, buttons, a
// memo, radio buttons, an open dialog, scroll boxes, image controls with a
// picture and a canvas, bitmaps, the application object and Exception.
// Only what its application calls is here.
#pragma once

#include <QAbstractScrollArea>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>

#include "vcl/Memo.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using TObject = QObject;
// Colour value: red in bits 0-7, green 8-15, blue 16-23.
using TColor = std::uint32_t;
using TNotifyEvent = std::function<void(TObject* Sender)>;

// The error that handlers raise; its message goes to the standard error box.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// The information box of the application (its title, OK).
void ShowMessage(const QString& text);

class TBitmap;

// Reads a picture file (the name's bytes as the system takes them) into an
// image whose pixels read as colour values, or throws.
using TPictureLoader = std::function<QImage(const std::string& fileName)>;

// A picture: the pixels of a loaded file or of a drawing, held as
// Format_RGBX8888 so that a pixel reads as a colour value.
class TPicture {
public:
    // The program registers its picture loader at start-up; LoadFromFile
    // uses it.
    static void RegisterLoader(TPictureLoader loader);
    void LoadFromFile(const std::string& fileName); // throws
    void Assign(const QImage& image);
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool Empty() const { return image_.isNull(); }
    const QImage& Image() const { return image_; }
    QImage& Image() { return image_; }

private:
    QImage image_;
};

class TCanvas {
public:
    // `changed` is called after each drawing.
    explicit TCanvas(std::function<QImage&()> surface, std::function<void()> changed = {})
        : surface_(std::move(surface)), changed_(std::move(changed))
    {
    }
    TColor Pixel(int x, int y) const;
    // Copies every pixel of `bitmap` with its top-left corner at (x, y);
    // the surface grows to hold all of it.
    void Draw(int x, int y, const TBitmap& bitmap);

private:
    std::function<QImage&()> surface_;
    std::function<void()> changed_;
};

class TBitmap {
public:
    TBitmap();
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetSize(int width, int height); // throws when there is no memory
    void SetHeight(int height) { SetSize(Width(), height); }
    void SetWidth(int width) { SetSize(width, Height()); }
    TCanvas* Canvas() { return &canvas_; }
    // Row y as colour values (bits 24-31 are 0xFF: opaque).
    TColor* ScanLine(int y) { return reinterpret_cast<TColor*>(image_.scanLine(y)); }
    const QImage& Image() const { return image_; }

private:
    int width_ = 0, height_ = 0;
    QImage image_;
    TCanvas canvas_;
};

// What one control of a window's layout table says.
enum class TControlClass { PageControl, TabSheet, Label, Button, Memo, RadioButton, Panel, Image, ScrollBox };
struct TFontSpec {
    const char* family = nullptr; // null: the window font
    int pixelHeight = 0;
};
struct TControlSpec {
    const char* name;
    TControlClass cls;
    const char* parent; // null: the window itself
    int left, top, width, height;
    const char* caption;
    int tabOrder; // -1: no tab stop of its own
    TFontSpec font;
    unsigned flags;
};
enum TControlFlags : unsigned {
    alClient = 1u << 0,
    Checked = 1u << 1,
    ScrollBoth = 1u << 2,
    AutoSize = 1u << 3,
};
enum class TSysColor { BtnFace, Background };
struct TFormSpec {
    int left, top, width, height; // outer size, frame included
    const char* caption;
    TSysColor color;
    std::vector<TControlSpec> controls;
};

class TForm : public QWidget {
    Q_OBJECT
public:
    explicit TForm(const TFormSpec& layout, QWidget* owner = nullptr);
    ~TForm() override;
    QString Caption() const { return windowTitle(); }
    // Make visible and bring to the front.
    void Show();
    template <class T> T* FindComponent(const char* name) const
    {
        T* c = findChild<T*>(QString::fromLatin1(name));
        if (!c)
            throw Exception(QStringLiteral("Layout has no control %1").arg(QLatin1String(name)));
        return c;
    }
    TNotifyEvent OnCreate, OnActivate;
    // Called by the application once construction is complete.
    void DoCreate();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FitOuterSize();
    int outerWidth_, outerHeight_;
    bool fitted_ = false;
};

class TLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
};

class TButton : public QPushButton {
    Q_OBJECT
public:
    explicit TButton(QWidget* parent);
    TNotifyEvent OnClick;
};

class TRadioButton : public QRadioButton {
    Q_OBJECT
public:
    using QRadioButton::QRadioButton;
    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
};

class TMemo;
class TStrings {
public:
    explicit TStrings(TMemo* memo) : memo_(memo) {}
    // Replaces the memo's whole text with the file's lines; throws
    // Exception("Cannot open file <name>") when it cannot be read.
    void LoadFromFile(const QString& fileName);
    // Replaces the memo's whole text with these bytes (lines end in LF or
    // CR LF, UTF-8).
    void SetText(std::string text);
    QString Text() const;

private:
    TMemo* memo_;
};

// A multi-line editor with both scroll bars and no wrapping, in a
// fixed-pitch font so that the columns of a table of numbers line up. It
// holds texts of any size (see vcl/Memo.h).
class TMemo : public vcl::MemoView {
    Q_OBJECT
public:
    explicit TMemo(QWidget* parent);
    void Clear() { ClearText(); }
    TStrings* Lines() { return &lines_; }

private:
    TStrings lines_;
};

// Its tab tells assistive technology that it has the focus only when the
// tab bar has it.
class TPageControl : public QTabWidget {
    Q_OBJECT
public:
    explicit TPageControl(QWidget* parent);
};

class TTabSheet : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString caption_;
};

// A scroll box: when its controls reach past its client area it scrolls
// them, as a form's auto-scroll does, and it shows its images magnified or
// reduced. Its background is its parent's, so that what fits looks as it
// would without it. Controls of the layout placed in it live in
// ClientArea(); one with alClient fills the client area and, if it is an
// image, is at least as large as its picture as shown.
//
// The wheel scrolls down and up, Shift+wheel across; with the focus, the
// arrow keys, Page Up / Page Down, Home (top left) and End (bottom right).
// Ctrl+wheel, Ctrl++ and Ctrl+- zoom through 1/8, 1/4, 1/2, 1, 2, 4, 8 and
// 16, keeping the point under the pointer in place; Ctrl+0 goes back to 1:1.
class TScrollBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int MinZoomStep = -3; // 1/8
    static constexpr int MaxZoomStep = 4;  // 16
    explicit TScrollBox(QWidget* parent);
    QWidget* ClientArea() const { return client_; }
    // The zoom as a power of two: 0 is 1:1, -3 is 1/8, 4 is 16.
    int ZoomStep() const { return zoomStep_; }
    double Zoom() const;
    // Zooms so that `anchor` (a point of the viewport) keeps showing the
    // same point of the pictures.
    void SetZoomStep(int step, QPoint anchor);
    void SetZoomStep(int step) { SetZoomStep(step, ZoomAnchor()); }
    // The scrolled distance: the client area point at the viewport's top left.
    QPoint ScrollPosition() const;
    void ScrollTo(QPoint position);
    // Fits the scroll range to the controls; they call it when they change size.
    void Realign();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool event(QEvent* e) override;

private:
    QPoint ZoomAnchor() const;
    QWidget* client_;
    int zoomStep_ = 0;
    int wheelZoom_ = 0; // wheel angle not yet turned into a zoom step
    int realigning_ = 0;
};

// An image control: paints its picture from its top-left corner, clipped to
// its bounds, neither stretched nor centred. In a scroll box it is drawn at
// the box's zoom, a picture pixel as a square of pixels (or one pixel of
// each square when reduced); Width() and Height() stay its size at 1:1.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent);
    TPicture* Picture() { return &picture_; }
    // The first drawing gives the control a white picture of its size.
    TCanvas* Canvas() { return &canvas_; }
    void SetWidth(int w);
    void SetHeight(int h);
    int Width() const;
    int Height() const;
    void PictureChanged();
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    // The picture's size as drawn at the zoom.
    QSize ShownPictureSize() const;
    // What the image shows, in words, for assistive technology.
    void SetDescription(const QString& description);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage& Surface();
    QSize Scaled(QSize size) const;
    void Resized();
    TPicture picture_;
    TCanvas canvas_;
    double zoom_ = 1;
    QSize size_; // at 1:1, once the zoom has left 1:1
};

// The open-file dialog. Filter in the form "Name|*.ext|".
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QString Filter;
    // Runs the dialog; on OK the chosen file's folder becomes the current
    // folder and FileName() its full path.
    bool Execute();
    // The chosen path as the system names it (bytes), also when a name in it
    // is not UTF-8 and the dialog showed it with U+FFFD.
    std::string FileName() const { return fileName_; }

private:
    std::string fileName_;
};

class TApplication : public QObject {
    Q_OBJECT
public:
    TApplication();
    ~TApplication() override;
    void Initialize();
    // Creates a window owned by the application; the first is the main window.
    template <class T> void CreateForm(T*& reference)
    {
        auto form = std::make_unique<T>();
        reference = form.get();
        Adopt(std::move(form));
        reference->DoCreate();
    }
    void Run();
    // The standard error box: the message, an error icon, OK, the title.
    void ShowException(const std::exception& e);
    // Runs a handler as the message loop does: a busy cursor while it runs,
    // and whatever it throws goes to OnException, or without one to the
    // standard error box. What is not a std::exception becomes an Exception
    // with no message.
    void Dispatch(const std::function<void()>& handler);
    // The application-wide exception handler.
    std::function<void(TObject* Sender, const std::exception& E)> OnException;
    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
    void DestroyForms();
    // The caption of the application's message boxes; the program's name
    // (QCoreApplication::applicationName) while it is empty.
    QString Title;

private:
    // Qt's file dialog keeps its history in the user's settings; an
    // application of this layer keeps no settings, so that goes to a folder
    // of the run.
    std::unique_ptr<class QTemporaryDir> settings_;
    void Adopt(std::unique_ptr<TForm> form);
    std::vector<std::unique_ptr<TForm>> forms_;
};

extern TApplication* Application;

// Makes the window-font and the system colours of this layer.
QFont WindowFont();
