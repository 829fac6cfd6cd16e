// The result viewer "處理後": "show" paints the byte plane here, or the
// bands for the eye, as its context menu chooses.
#pragma once

#include "vcl/Vcl.h"
#include "workbench/Operations.h"

#include <functional>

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
    // "Stored bytes" (the default) or "Bands for the eye" (Ctrl+B switches
    // between them), and "Band outlines" (Ctrl+L) over either.
    vantorel::Painting Painting() const;
    void SetPainting(vantorel::Painting painting);
    // Called after the choice changed.
    std::function<void()> OnPaintingChanged;
    QAction* StoredBytesAction;
    QAction* ForTheEyeAction;
    QAction* OutlinesAction;

private:
    void PaintingChosen();
};

extern TShowPho* ShowPho;
