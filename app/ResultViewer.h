// The result viewer "處理後": "show" paints the byte plane here, the bands
// for the eye, the difference picture or the 8-bit reconstruction, as its
// context menu chooses.
#pragma once

#include "app/PictureActions.h"
#include "vcl/Vcl.h"
#include "workbench/Operations.h"

#include <functional>
#include <optional>

class QAction;

class TShowPho : public TForm {
    Q_OBJECT
public:
    TShowPho();
    ~TShowPho() override;
    TPanel* Panel2;
    TScrollBox* ScrollBox2;
    TImage* Image2;
    // Tells assistive technology what Image2 shows; after each "show".
    void DescribePicture();

    // How "show" paints, as chosen in the context menu (for the run):
    // "Stored bytes" (the default), "Bands for the eye" (Ctrl+B switches
    // between it and the stored bytes), "Difference picture" (Ctrl+D
    // likewise) or "Reconstruction" (Ctrl+R likewise: the 8-bit picture that
    // undoing the levels gives), and "Band outlines" (Ctrl+L) over any of them.
    vantorel::Painting Painting() const;
    void SetPainting(vantorel::Painting painting);
    // Called after the choice changed.
    std::function<void()> OnPaintingChanged;
    QAction* StoredBytesAction;
    QAction* ForTheEyeAction;
    QAction* OutlinesAction;
    QAction* DifferenceAction;
    QAction* ReconstructionAction;
    // "Save picture as…" (Ctrl+S) and "Copy picture" (Ctrl+C): the result
    // as painted, at 1:1 (app/PictureActions.h).
    QAction* SavePictureAction;
    QAction* CopyPictureAction;
    // The result picture at 1:1; a null picture before the first "show".
    QImage HeldPicture() const;
    // What painted the picture held, told by the main window's navigation
    // (app/Navigation.h): the painting and its figures; none before the first.
    struct HeldPainting {
        vantorel::Painting painting;
        const vantorel::ShownPainting* figures = nullptr;
    };
    std::function<std::optional<HeldPainting>()> PaintedBy;
    // The save's options (app/PictureActions.h): the scale strip, the range.
    vantorel::PictureActions SaveOptions;
    // The scale of the painting held, for its save; none for the stored bytes.
    std::optional<vantorel::PictureScale> HeldScale() const;

private:
    void PaintingChosen();
};

extern TShowPho* ShowPho;
