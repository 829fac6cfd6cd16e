// The source viewer "處理前": its picture is the source of every operation.
#pragma once

#include "vcl/Vcl.h"

#include <QRect>

#include <optional>

class QAction;

class TForm2 : public TForm {
    Q_OBJECT
public:
    TForm2();
    ~TForm2() override;
    TScrollBox* ScrollBox1;
    TImage* Image1;
    // Tells assistive technology what Image1 shows (and the block outlined);
    // after each new picture.
    void DescribePicture();
    // Outlines a block of source pixels over Image1 (x, y: its left column
    // and top row; width, height: its columns and rows), on the screen
    // only: the picture, and what Save and Copy give, stay as they are.
    // nullopt takes the outline off.
    void OutlineBlock(std::optional<QRect> pixels);
    // "Save picture as…" (Ctrl+S) and "Copy picture" (Ctrl+C): the opened
    // picture as shown, at 1:1 (app/PictureActions.h).
    QAction* SavePictureAction;
    QAction* CopyPictureAction;
};

extern TForm2* Form2;

// The picture Image1 holds until a file is opened: 512 x 512, 8 bits per
// pixel with a gray palette (entry i is red = green = blue = i).
QImage DesignTimePicture();
